// Feeds arbitrary bytes to the TMX map reader as map text: whatever the
// layers claim about their size and encoding, nothing may read or allocate
// beyond what the map can hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/text-particles-maps/TMXXMLParser.h"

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
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
