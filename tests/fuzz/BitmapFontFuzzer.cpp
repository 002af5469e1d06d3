// Feeds arbitrary bytes to the bitmap-font description reader (text and
// binary forms) and asks the result what labels ask of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/text-particles-maps/FontFNT.h"

namespace {

void dropLine(const char*, std::size_t, void*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    ge::setLogSink(&dropLine, nullptr);
    ge::Director::getInstance();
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
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
