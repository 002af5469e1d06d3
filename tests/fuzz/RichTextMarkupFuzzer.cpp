// Feeds arbitrary text to the rich text markup reader: the first line is the
// font face default (defaults may come from server data as well), the rest
// the markup. Every element it makes is read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/widgets/RichText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector(
        "rich-text-markup",
        {{"tags", "Verdana\n<font size=\"20\" color=\"#f00\" face=\"f\"><b><i><u><del>t</del></u></i></b></font>"
                  "<small><big>s</big></small><a href=\"http://x\">l<img src=\"i.png\" width=\"3\"/></a><br/>"
                  "<outline color=\"#010203\" size=\"2\"><shadow offsetWidth=\"1\" offsetHeight=\"2\" "
                  "blurRadius=\"3\"><glow color=\"#fff\">e</glow></shadow></outline>&amp;&lt;"},
         {"quote", "a\"><b>\n<unknown>x</unknown>"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    ge::ValueMap defaults;
    if (split != std::string::npos)
        defaults[ge::ui::RichText::KEY_FONT_FACE] = ge::Value(input.substr(0, split));
    const std::string markup = split == std::string::npos ? input : input.substr(split + 1);
    if (ge::ui::RichText* rich = ge::ui::RichText::createWithXML(markup, defaults)) {
        std::size_t total = 0;
        for (ge::ui::RichElement* element : rich->getElements())
            if (element->equalType(ge::ui::RichElement::Type::TEXT))
                total += static_cast<ge::ui::RichElementText*>(element)->_text.size();
        (void)total;
    }
    fuzz::releaseAutoreleased();
    return 0;
}
