// Feeds arbitrary text to the JSON widget-layout reader as one layout file,
// read by name as games do, and lets go of the tree it builds.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started =
        (fuzz::startWithDirector("widget-json",
                                 {{"panel", R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{},
                                     "children":[{"classname":"Button","options":{"text":"x"}}]}})"},
                                  {"old", R"({"widgetTree":{"classname":"DragPanel","options":{"innerWidth":9}}})"}}),
         true);
    (void)started;
    fuzz::InputLoad load;
    ge::studio::GUIReader::getInstance()->widgetFromJsonFile(fuzz::asFile("input.json", data, size));
    ge::studio::ActionManagerEx::getInstance()->releaseActions();
    fuzz::releaseAutoreleased();
    return 0;
}
