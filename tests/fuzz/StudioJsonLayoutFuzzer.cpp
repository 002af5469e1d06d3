// Feeds arbitrary text to the studio's JSON layout road as a layout file,
// through the loader games call (which also hands the text to the timeline
// cache).
#include "FuzzSupport.h"

#include "engine/editor-support/studio/loader/StudioLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started =
        (fuzz::startWithDirector("layout-json",
                                 {{"tree", R"({"engineVersion": "2.0", "nodeTree": {"classname": "Node", "options":
                                     {"x": 1, "visible": true}, "children": [{"classname": "Sprite", "options":
                                     {"fileName": "a.png", "flipX": true}}, {"classname": "SubGraph", "options":
                                     {"fileName": "b.json"}}]}})"}}),
         true);
    (void)started;
    fuzz::InputLoad load;
    ge::StudioLoader::createNode(fuzz::asFile("input.json", data, size));
    fuzz::releaseAutoreleased();
    return 0;
}
