// Feeds a layout of labels and text areas with any font, size and string:
// each line is "font size outline width height text", the font one of the
// system's TrueType faces ("sans", "cjk"), the system font ("system") or any
// other name (a file that is not there). Every label is laid out, as a
// layout's reader does, inside one load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"

namespace {

std::string fontFile(const std::string& name)
{
    if (name == "sans")
        return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (name == "cjk")
        return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("text-layout", {{"labels", "sans 20 0 0 0 Hello\ncjk 40 2 0 0 \xE4\xB8\x80\xE4\xB8\x81\n"
                                                       "system 24 0 2048 512 Notes\nsans 30000 0 0 0 \xE2\x96\x88\n"
                                                       "sans 400 0 0 0 WWWWWWWWWW\nsystem 30 0 8192 8192 x\n"},
                                            {"outline", "sans 12 65536 0 0 a\nsans 480 0 0 0 \xE2\x96\x88"
                                                        "a\n"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    {
        fuzz::InputLoad load;
        std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string font;
            float fontSize = 0, width = 0, height = 0;
            int outline = 0;
            if (!(fields >> font >> fontSize >> outline >> width >> height))
                continue;
            std::string text;
            std::getline(fields, text);
            ge::Label* label = font == "system"
                                   ? ge::Label::createWithSystemFont(text, "sans", fontSize, ge::Size(width, height))
                                   : ge::Label::createWithTTF(text, fontFile(font), fontSize, ge::Size(width, height));
            if (!label)
                continue;
            if (outline != 0)
                label->enableOutline(ge::Color4B::BLACK, outline);
            label->getContentSize();
        }
    }
    fuzz::releaseAutoreleased();
    ge::FontAtlasCache::purgeCachedData();
    return 0;
}
