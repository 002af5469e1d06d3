// An orthogonal map scrolled one tile per frame on a 256 x 256 window, drawn
// by the fast layer (256 x 256 tiles) and by the plain sprite-batch layer
// (128 x 128 tiles); ms per frame.
//
// Looking up object groups by name on a map of 3,000 (group0000 to group2999),
// 20,000 lookups a row: "found" asks for each group in turn, "missing" for
// a name the map does not have, again and again (a per-frame check for an
// optional group, said once); ms per 20,000.
//
// A game's map under the director: 3 layers of 32 x 32 tiles (the ground
// full, a second layer on every other cell, a third on every fourth) of 64,
// 512 and 1024 tiles a side, scrolled 3 by 2 points a frame in a 960 x 640
// view under the director's own projection, drawn by each map node;
// "ms_per_frame" and the quads each frame drew, "quads_per_frame".
#include "benchmarks/SceneBench.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "tests/support/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    GLProgramCache::getInstance()->reloadDefaultGLPrograms();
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

namespace {

constexpr int kGameTile = 32;
constexpr int kGameFrames = 300;

// The map of a game whose side is `side` tiles, written once to a folder of
// its own with a 4 x 4 tileset of 32 x 32 tiles; its file name.
std::string gameMap(int side)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "ge-bench-game-map";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / ("town" + std::to_string(side) + ".tmx");
    if (std::filesystem::exists(file))
        return file.string();
    const int sheet = kGameTile * 4;
    std::vector<unsigned char> pixels(sheet * sheet * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const int x = static_cast<int>(i / 4) % sheet, y = static_cast<int>(i / 4) / sheet;
        pixels[i] = static_cast<unsigned char>(50 * (x / kGameTile) + (x % kGameTile));
        pixels[i + 1] = static_cast<unsigned char>(50 * (y / kGameTile) + (y % kGameTile));
        pixels[i + 2] = 120;
        pixels[i + 3] = (x / kGameTile + y / kGameTile) % 2 ? 255 : 160;
    }
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), sheet, sheet, 8);
    image->saveToFile((dir / "town.png").string(), false);
    image->release();
    const std::string size = std::to_string(side), tile = std::to_string(kGameTile);
    std::ofstream out(file, std::ios::binary);
    out << "<map orientation=\"orthogonal\" width=\"" << size << "\" height=\"" << size << "\" tilewidth=\"" << tile
        << "\" tileheight=\"" << tile << "\"><tileset firstgid=\"1\" name=\"town\" tilewidth=\"" << tile
        << "\" tileheight=\"" << tile << "\"><image source=\"town.png\"/></tileset>";
    // Every cell of the ground, every other cell of the second layer, every fourth of the third.
    for (int layer = 0; layer < 3; ++layer) {
        out << "<layer name=\"l" << layer << "\" width=\"" << size << "\" height=\"" << size
            << "\"><data encoding=\"csv\">";
        for (int i = 0; i < side * side; ++i) {
            const bool filled = i % (1 << layer) == 0;
            out << (i ? "," : "") << (filled ? 1 + (i * 7 + layer * 5) % 16 : 0);
        }
        out << "</data></layer>";
    }
    out << "</map>";
    return file.string();
}

template <typename Map>
void BM_GameMapFrame(benchmark::State& state)
{
    ge::Director* director = bench::startDirector("tilemap-bench", false);
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int side = static_cast<int>(state.range(0));
    const std::string file = gameMap(side);
    const float reach = static_cast<float>(side * kGameTile);
    std::int64_t quads = 0;
    state.counters["ms_per_frame"] = bench::timeSceneFrames(
        state, director,
        [&file] {
            Map* map = Map::create(file);
            if (!map)
                return static_cast<Scene*>(nullptr);
            Scene* scene = Scene::create();
            scene->addChild(map, 0, 1);
            return scene;
        },
        kGameFrames,
        [&](Scene* scene) {
            // Along the map's diagonal, back to its corner before the view passes its far edge.
            Node* map = scene->getChildByTag(1);
            const Vec2 at = map->getPosition() - Vec2(3, 2);
            map->setPosition(at.x < 960 - reach || at.y < 640 - reach ? Vec2::ZERO : at);
            quads = director->getRenderer()->getDrawnVertices() / 6;
        });
    state.counters["quads_per_frame"] = static_cast<double>(quads);
}

void BM_ObjectGroupLookup(benchmark::State& state)
{
    constexpr int kGroups = 3000;
    const bool found = state.range(0) != 0;
    std::string text = "<map orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"16\" "
                       "tileheight=\"16\">";
    std::vector<std::string> names;
    for (int i = 0; i < kGroups; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "group%04d", i);
        names.emplace_back(name);
        text += "<objectgroup name=\"" + names.back() + "\"/>";
    }
    text += "</map>";
    TMXTiledMap* map = TMXTiledMap::createWithXML(text, "");
    if (!map) {
        state.SkipWithError("the map did not load");
        return;
    }
    map->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    const std::string missing = "optional";
    for (auto _ : state)
        for (int i = 0; i < 20000; ++i)
            benchmark::DoNotOptimize(map->getObjectGroup(found ? names[i % kGroups] : missing));
    map->release();
}

} // namespace

BENCHMARK(BM_ObjectGroupLookup)->ArgName("found")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GameMapFrame, TMXTiledMap)
    ->Name("BM_GameMapFrame/classic")
    ->Arg(64)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_TEMPLATE(BM_GameMapFrame, experimental::TMXTiledMap)
    ->Name("BM_GameMapFrame/fast")
    ->Arg(64)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// After the game map's rows: they draw through the director's view, these
// through a context of their own, in which the programs are compiled again.
BENCHMARK_TEMPLATE(BM_ScrollMap, experimental::TMXTiledMap, 256)
    ->Name("BM_ScrollMap/fast_layer_256")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScrollMap, TMXTiledMap, 128)->Name("BM_ScrollMap/plain_layer_128")->Unit(benchmark::kMillisecond);
