// Feeds arbitrary bytes to the bitmap-font description reader (text and
// binary forms) and asks the result what labels ask of it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/text/FontFNT.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("bitmap-font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ge::BMFontConfiguration* config = ge::BMFontConfiguration::createWithData(data, size, "fonts/fuzz.fnt");
    if (config) {
        for (const ge::BitmapCharDef& def : config->characters())
            config->findCharacter(def.code);
        config->kerningAmount(0x00410042u);
    }
    fuzz::releaseAutoreleased();
    return 0;
}
