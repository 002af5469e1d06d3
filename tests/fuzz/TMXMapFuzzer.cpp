// Feeds arbitrary bytes to the TMX map reader as map text: whatever the
// layers claim about their size and encoding, nothing may read or allocate
// beyond what the map can hold. With a GL context, maps of modest size are
// also built with both kinds of layer over a small tileset image, drawn, and
// their first and last tiles read and changed.
#include <cstddef>
#include <cstdint>
#include <stdlib.h>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "tests/support/GLTestContext.h"

namespace {

std::string s_folder = "fuzz-maps";
bool s_gl = false;

// Layers this large are read, not built: building them is a matter of memory.
constexpr float kMostCellsBuilt = 1 << 16;

bool writeTileset(const std::string& path)
{
    const unsigned char pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    auto* image = new ge::Image();
    const bool saved = image->initWithRawData(pixels, sizeof pixels, 3, 1, 8) && image->saveToFile(path, false);
    image->release();
    return saved;
}

template <class Layer>
void exercise(Layer* layer)
{
    const ge::Size size = layer->getLayerSize();
    for (const ge::Vec2& at : {ge::Vec2(0, 0), ge::Vec2(size.width - 1, size.height - 1)}) {
        const std::uint32_t gid = layer->getTileGIDAt(at);
        layer->getPositionAt(at);
        layer->setTileGID(gid + 1, at);
        layer->getTileAt(at);
        layer->setTileGID(gid + 2, at, ge::GID_FLIP_DIAGONAL);
        layer->removeTileAt(at);
        layer->setTileGID(gid + 1, at);
    }
}

template <class Map, class Layer>
void build(const std::string& text)
{
    Map* map = Map::createWithXML(text, s_folder);
    if (!map)
        return;
    for (ge::Node* child : map->getChildren())
        if (auto* layer = dynamic_cast<Layer*>(child))
            exercise(layer);
    ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
    map->visit(renderer, ge::Mat4::IDENTITY, ge::Node::TransformDirtyFlag);
    renderer->render();
    ge::test::finishFrame();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("tmx-map");
    char dir[] = "/tmp/ge-fuzz-tmx-XXXXXX";
    s_gl = mkdtemp(dir) && ge::test::useGLContext() && writeTileset(std::string(dir) + "/tiles.png");
    if (s_gl) {
        s_folder = dir;
        ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::InputLoad load;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge::TMXMapInfo* info = ge::TMXMapInfo::createWithXML(text, s_folder);
    bool modest = info != nullptr;
    if (info) {
        for (ge::TMXLayerInfo* layer : info->getLayers()) {
            std::uint32_t sum = 0;
            for (std::uint32_t gid : layer->tiles)
                sum += gid;
            (void)sum;
            const ge::Size cells = layer->layerSize;
            modest = modest && !(cells.width * cells.height > kMostCellsBuilt);
        }
        for (ge::TMXTilesetInfo* tileset : info->getTilesets())
            tileset->getRectForGID(static_cast<std::uint32_t>(size));
    }
    if (s_gl && modest) {
        build<ge::TMXTiledMap, ge::TMXLayer>(text);
        build<ge::experimental::TMXTiledMap, ge::experimental::TMXLayer>(text);
    }
    fuzz::releaseAutoreleased();
    return 0;
}
