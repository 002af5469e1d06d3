// Feeds arbitrary bytes to the property-list reader, binary and XML: each
// must give a value or a clean refusal, within memory the file can justify.
#include "FuzzSupport.h"

#include "engine/foundation/Value.h"
#include "engine/platform/PropertyList.h"
#include "tests/engine/platform/PropertyListFixtures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ge::ValueMap map;
    map["name"] = ge::Value("frame_01.png");
    map["count"] = ge::Value(3);
    map["scale"] = ge::Value(1.5);
    map["rotated"] = ge::Value(true);
    map["list"] = ge::Value(ge::ValueVector{ge::Value(1), ge::Value("two"), ge::Value(ge::ValueMap{})});
    std::string xml;
    ge::PropertyList::writeXML(ge::Value(map), &xml);
    BinaryPlist shared;
    const int word = shared.ascii("shared");
    const int row = shared.array({word, word, word});
    fuzz::start("plist",
                {{"binary", sampleBinary()}, {"shared", shared.build(shared.array({row, row}))}, {"xml", xml}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ge::Value value;
    ge::PropertyList::parse(data, size, &value);
    return 0;
}
