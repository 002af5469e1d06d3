// An orthogonal map scrolled one tile per frame on a 256 x 256 window, drawn
// by the fast layer (256 x 256 tiles, culled to the view) and by the plain
// sprite-batch layer (every tile, unculled, on a 128 x 128 map: 16384 quads,
// what one of its draws reaches); ms per frame.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "tests/support/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ge;

constexpr int kTile = 16;

// The map text and a 4-tile tileset image in a temporary folder.
std::string mapText(int tiles, std::string* folder)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ge-bench-tilemap";
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> pixels(kTile * 4 * kTile * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const int x = static_cast<int>(i / 4) % (kTile * 4);
        pixels[i] = static_cast<unsigned char>(60 * (x / kTile));
        pixels[i + 1] = 128;
        pixels[i + 2] = 200;
        pixels[i + 3] = 255;
    }
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), kTile * 4, kTile, 8);
    image->saveToFile((dir / "tiles.png").string(), false);
    image->release();
    *folder = dir.string();
    std::string csv;
    for (int i = 0; i < tiles * tiles; ++i)
        csv += (i ? "," : "") + std::to_string(1 + i % 4);
    const std::string size = std::to_string(tiles), tile = std::to_string(kTile);
    return "<map orientation=\"orthogonal\" width=\"" + size + "\" height=\"" + size + "\" tilewidth=\"" + tile +
           "\" tileheight=\"" + tile + "\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"" + tile +
           "\" tileheight=\"" + tile + "\"><image source=\"tiles.png\"/></tileset><layer name=\"g\" width=\"" + size +
           "\" height=\"" + size + "\"><data encoding=\"csv\">" + csv + "</data></layer></map>";
}

template <typename Map, int kTiles>
void BM_ScrollMap(benchmark::State& state)
{
    if (!test::useGLContext(256, 256)) {
        state.SkipWithError("no EGL display");
        return;
    }
    Configuration::getInstance()->gatherGPUInfo();
    RenderState::initialize();
    GL::invalidateStateCache();
    Director* director = Director::getInstance();
    director->onDesignResolutionChanged(Size(256, 256));
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 256, 0, 256, -1024, 1024, &projection);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    Renderer* renderer = director->getRenderer();
    if (!renderer->isGLViewAttached())
        renderer->attachGLView();

    std::string folder;
    const std::string text = mapText(kTiles, &folder);
    Map* map = Map::createWithXML(text, folder);
    if (!map) {
        state.SkipWithError("map did not load");
        return;
    }
    map->retain();
    int frame = 0;
    for (auto _ : state) {
        // One tile further each frame, wrapping before the map's far edge.
        const int step = frame++ % (kTiles - 16);
        map->setPosition(-static_cast<float>(step * kTile), -static_cast<float>(step * kTile));
        map->visit(renderer, Mat4::IDENTITY, 1);
        renderer->render();
    }
    map->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK_TEMPLATE(BM_ScrollMap, experimental::TMXTiledMap, 256)
    ->Name("BM_ScrollMap/fast_layer_256")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScrollMap, TMXTiledMap, 128)->Name("BM_ScrollMap/plain_layer_128")->Unit(benchmark::kMillisecond);
