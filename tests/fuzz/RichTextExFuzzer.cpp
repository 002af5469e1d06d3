// Feeds arbitrary bytes to the game's rich text as a list of elements (the
// shape server data reaches it in through scripts): text runs of any bytes,
// widths, font sizes, handlers and line breaks, laid out in both modes at
// any widget size. Whatever the elements claim, the layout must end and stay
// within its memory.
#include "FuzzSupport.h"

#include "engine/scene/Node.h"
#include "game/modules/RichElementEx.h"
#include "game/modules/RichTextEx.h"
#include "tests/support/GLTestContext.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads the input front to back; zeros once it runs out.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() { return size ? (--size, *data++) : 0; }
    std::string text()
    {
        const std::size_t n = std::min<std::size_t>(byte() % 48, size);
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Width, height, space, single-line flag, then elements: kind, colour
    // byte, text, font size, underline.
    fuzz::startWithDirector("rich_text_ex", {{"wrap", std::string("\x40\x40\x02\x00"
                                                                  "\x00\x10\x0bhello world\x0c\x01"
                                                                  "\x03\x00"
                                                                  "\x02\x00\x00\x10"
                                                                  "\x00\x20\x06\xe4\xbd\xa0\xe5\xa5\xbd\x30\x00",
                                                                  33)},
                                             {"narrow", std::string("\x01\x40\x00\x00\x00\x00\x05"
                                                                    "abcde\x0c\x01",
                                                                    13)}});
    ge::test::useGLContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    RichTextEx* rich = RichTextEx::create();
    const float width = in.byte(), height = in.byte();
    rich->setVerticalSpace(static_cast<std::int8_t>(in.byte()));
    rich->ignoreContentAdaptWithSize(in.byte() & 1);
    rich->setContentSize(ge::Size(width, height));
    for (int count = 0; in.size && count < 24; ++count) {
        const std::uint8_t kind = in.byte() % 5;
        const std::uint8_t shade = in.byte();
        const ge::Color3B color(shade, shade, shade);
        switch (kind) {
        case 0: {
            const std::string text = in.text();
            const float fontSize = in.byte() % 40;
            const bool underline = in.byte() & 1;
            rich->pushBackElement(RichElementTextEx::create(0, color, 255, text, "sans", fontSize, underline,
                                                            RichElementTextEx::NO_HANDLER));
            break;
        }
        case 1: rich->pushBackElement(RichElementImageEx::create(0, color, 255, in.text())); break;
        case 2: {
            ge::Node* node = ge::Node::create();
            node->setContentSize(ge::Size(in.byte(), in.byte()));
            rich->pushBackElement(RichElementCustomNodeEx::create(0, color, 255, node));
            break;
        }
        case 3: rich->pushBackElement(RichElementNewLineEx::create(0, color, 255)); break;
        default: rich->removeElement(static_cast<int>(in.byte() % 8)); break;
        }
    }
    rich->formatText();
    // A second layout over the first.
    rich->ignoreContentAdaptWithSize(!rich->isIgnoreContentAdaptWithSize());
    rich->formatText();
    fuzz::releaseAutoreleased();
    return 0;
}
