// Feeds arbitrary bytes to the TMX map reader as map text: whatever the
// layers claim about their size and encoding, nothing may read or allocate
// beyond what the map can hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/text-particles-maps/TMXXMLParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("tmx-map");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge::TMXMapInfo* info = ge::TMXMapInfo::createWithXML(text, "fuzz-maps");
    if (info) {
        for (ge::TMXLayerInfo* layer : info->getLayers()) {
            std::uint32_t sum = 0;
            for (std::uint32_t gid : layer->tiles)
                sum += gid;
            (void)sum;
        }
        for (ge::TMXTilesetInfo* tileset : info->getTilesets())
            tileset->getRectForGID(static_cast<std::uint32_t>(size));
    }
    fuzz::releaseAutoreleased();
    return 0;
}
