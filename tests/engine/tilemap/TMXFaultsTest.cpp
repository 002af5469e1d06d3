// Hostile and unusual TMX maps: layers larger than one draw indexes, sides
// that are not whole, sizes that do not fit the ints the layers use, what a
// map's load counts, and the mistakes a map is told apart by.
#include "tests/engine/text/TextTestSupport.h"

#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "tests/engine/renderer/RendererFixture.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace ge {
namespace test {

namespace {

// Red, green and blue tiles of one pixel each, in a folder of their own.
std::string onePixelTiles()
{
    const std::string dir = freshFolder("tmx-faults");
    writePng(dir + "tiles.png", 3, 1, {Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255)});
    return dir.substr(0, dir.size() - 1);
}

std::string csv(const std::vector<std::uint32_t>& gids)
{
    std::string text;
    for (std::size_t i = 0; i < gids.size(); ++i)
        text += (i ? "," : "") + std::to_string(gids[i]);
    return text;
}

// A map of one layer; the attribute texts are written as given.
std::string mapText(const std::string& mapAttributes, const std::string& layerAttributes,
                    const std::vector<std::uint32_t>& gids,
                    const std::string& tileSize = "tilewidth=\"1\" "
                                                  "tileheight=\"1\"")
{
    return "<map " + mapAttributes + "><tileset firstgid=\"1\" name=\"t\" " + tileSize +
           "><image source=\"tiles.png\"/></tileset><layer name=\"g\" " + layerAttributes + "><data encoding=\"csv\">" +
           csv(gids) + "</data></layer></map>";
}

// A 2x2 map of one-pixel tiles, every cell tile 1; its layer "g" carries the
// given properties.
std::string gridText(const std::string& orientation, const std::string& layerProperties = "")
{
    std::string text =
        mapText("orientation=\"" + orientation + "\" width=\"2\" height=\"2\" tilewidth=\"1\" tileheight=\"1\"",
                "width=\"2\" height=\"2\"", {1, 1, 1, 1});
    text.insert(text.find("<data"), layerProperties);
    return text;
}

class TMXFaultsTest : public RendererFixture {
protected:
    void SetUp() override
    {
        // No window: the fast layers cull nothing.
        Director::getInstance()->onDesignResolutionChanged(Size::ZERO);
        RendererFixture::SetUp();
        // After the fixture's set-up, which installs the engine's own sink.
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        drainPool();
        RendererFixture::TearDown();
    }
    void draw(Node* node)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
    }
    bool logged(const std::string& part) const { return log->contains(part); }
    int linesWith(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : log->lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<LogCapture> log;
};

} // namespace

// 40,000 tiles are more than 16-bit indices reach in one draw: every one of
// them still has its quad, and the rows past the first 16,384 tiles draw.
TEST_F(TMXFaultsTest, ClassicLayerDrawsTilesPastOneDrawsReach)
{
    const int side = 200;
    std::vector<std::uint32_t> gids(side * side, 1); // red
    for (int x = 0; x < side; ++x)
        gids[(side - 1) * side + x] = 3; // the bottom row blue
    const std::string text =
        mapText("orientation=\"orthogonal\" width=\"200\" height=\"200\" tilewidth=\"1\" tileheight=\"1\"",
                "width=\"200\" height=\"200\"", gids);
    keepAsFuzzSeedIn("tmx", "rows-past-one-draw", text);
    TMXTiledMap* map = TMXTiledMap::createWithXML(text, onePixelTiles());
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), side * side);
    EXPECT_EQ(layer->getAtlasIndices().size(), static_cast<std::size_t>(side * side));

    // The surface shows rows 136 to 199 of the map, all past the first draw:
    // a draw for each row in view (and a row of margin above and below).
    const std::uint64_t before = GL::callCounts().drawCalls;
    draw(map);
    EXPECT_GE(GL::callCounts().drawCalls - before, 64u);
    EXPECT_LE(GL::callCounts().drawCalls - before, 68u);
    EXPECT_GT(pixelAt(5, 0).b, 200);
    EXPECT_GT(pixelAt(5, 10).r, 200);
    EXPECT_GT(pixelAt(60, 63).r, 200);

    // The last tile can be taken out as a sprite and changed in place.
    Sprite* last = layer->getTileAt(Vec2(side - 1, side - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getAtlasIndex(), side * side - 1);
    layer->setTileGID(2, Vec2(side - 1, side - 1));
    layer->setTileGID(2, Vec2(0, side - 1));
    draw(map);
    EXPECT_GT(pixelAt(0, 0).g, 200);
}

// A layer 2.5 tiles wide holds 2 x 3 cells; changing a whole cell must reach
// that cell, through the quad of a tile already there or a new one.
TEST_F(TMXFaultsTest, FractionalLayerWidthKeepsCellsInTheArray)
{
    struct Case {
        const char* name;
        std::uint32_t before; // at cell (1, 2), the last one
    };
    for (const Case& c : {Case{"refresh", 1}, Case{"insert", 0}}) {
        SCOPED_TRACE(c.name);
        const std::string text = mapText("orientation=\"orthogonal\" width=\"2.5\" height=\"3\" tilewidth=\"1\" "
                                         "tileheight=\"1\"",
                                         "width=\"2.5\" height=\"3\"", {1, 1, 1, 1, 1, c.before});
        keepAsFuzzSeedIn("tmx", std::string("fractional-") + c.name, text);
        TMXTiledMap* map = TMXTiledMap::createWithXML(text, onePixelTiles());
        ASSERT_NE(map, nullptr);
        TMXLayer* layer = map->getLayer("g");
        ASSERT_NE(layer, nullptr);
        layer->setTileGID(3, Vec2(1, 2));
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 2)), 3u);
        EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 2)), 1u);
        EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        Sprite* tile = layer->getTileAt(Vec2(1, 2));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getAtlasIndex(), 5);
        EXPECT_EQ(tile->getTextureRect().origin.x, 2); // the blue tile
        layer->removeTileAt(Vec2(1, 2));
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 2)), 0u);
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 5);
    }
}

// Setting up a tile sprite without a sprite (scripts reach it) does nothing.
TEST_F(TMXFaultsTest, TileSetupWithoutASpriteDoesNothing)
{
    experimental::TMXTiledMap* map = experimental::TMXTiledMap::createWithXML(gridText("orthogonal"), onePixelTiles());
    ASSERT_NE(map, nullptr);
    experimental::TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    layer->setupTileSprite(nullptr, Vec2(1, 1), 1);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1)), 1u);
}

// A size a script sets that the layer's tiles do not fill, or beyond the int
// range, draws nothing instead of reading past the tiles or overflowing.
TEST_F(TMXFaultsTest, ALayerSizedBeyondItsTilesDrawsNothing)
{
    experimental::TMXTiledMap* map = experimental::TMXTiledMap::createWithXML(gridText("orthogonal"), onePixelTiles());
    ASSERT_NE(map, nullptr);
    experimental::TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    for (const Size& size : {Size(1e30f, 1e30f), Size(3, 3), Size(-1e30f, 2), Size(2, 2)}) {
        layer->setLayerSize(size);
        layer->setTileGID(1, Vec2(0, 0));
        draw(map);
    }
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1)), 1u);
}

// A script's tile position may be any float: the automatic vertex z of a
// tile placed there saturates instead of overflowing an int.
TEST_F(TMXFaultsTest, TileSetupFarBeyondTheLayerKeepsAWholeVertexZ)
{
    for (const char* orientation : {"orthogonal", "isometric"}) {
        const std::string text =
            gridText(orientation, "<properties><property name=\"ge_vertexz\" value=\"automatic\"/></properties>");
        experimental::TMXTiledMap* map = experimental::TMXTiledMap::createWithXML(text, onePixelTiles());
        ASSERT_NE(map, nullptr) << orientation;
        experimental::TMXLayer* layer = map->getLayer("g");
        ASSERT_NE(layer, nullptr) << orientation;
        Sprite* sprite = Sprite::create();
        for (const Vec2& far : {Vec2(3e9f, 3e9f), Vec2(-3e9f, -3e9f), Vec2(2147483520.0f, 2147483520.0f)}) {
            layer->setupTileSprite(sprite, far, 1);
            EXPECT_TRUE(std::isfinite(sprite->getPositionZ())) << orientation << " " << far.x;
        }
    }
}

// Sizes that are NaN, zero, missing or beyond what the layers turn into ints
// refuse the whole map, of either kind, with a line saying why.
TEST_F(TMXFaultsTest, UnusableSizesRefuseTheMap)
{
    const std::string ortho = "orientation=\"orthogonal\" width=\"2\" height=\"2\" ";
    const std::string tile = "tilewidth=\"1\" tileheight=\"1\"";
    const std::string layer = "width=\"2\" height=\"2\"";
    const std::vector<std::uint32_t> gids(4, 1);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"layer-wide", mapText(ortho + tile, "width=\"1e30\" height=\"2\"", gids)},
        {"layer-nan", mapText(ortho + tile, "width=\"2\" height=\"nan\"", gids)},
        {"layer-negative", mapText(ortho + tile, "width=\"-2\" height=\"2\"", gids)},
        {"staggered-offset",
         mapText("orientation=\"staggered\" width=\"2\" height=\"2\" " + tile, layer + " x=\"0\" y=\"1e30\"", gids)},
        {"offset-nan", mapText(ortho + tile, layer + " x=\"nan\"", gids)},
        {"hexagonal-tall", mapText("orientation=\"hexagonal\" staggeraxis=\"y\" width=\"2\" height=\"2\" "
                                   "tilewidth=\"1\" tileheight=\"1e30\"",
                                   layer, gids)},
        {"tile-zero", mapText(ortho + "tilewidth=\"0\" tileheight=\"1\"", layer, gids)},
        {"tile-nan", mapText(ortho + "tilewidth=\"nan\" tileheight=\"1\"", layer, gids)},
        {"tile-missing", mapText(ortho, layer, gids)},
        {"tileset-huge", mapText(ortho + tile, layer, gids, "tilewidth=\"1e30\" tileheight=\"1\"")},
    };
    const std::string folder = onePixelTiles();
    // The same map with usable sizes builds with both kinds.
    ASSERT_NE(TMXTiledMap::createWithXML(mapText(ortho + tile, layer, gids), folder), nullptr);
    ASSERT_NE(experimental::TMXTiledMap::createWithXML(mapText(ortho + tile, layer, gids), folder), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keepAsFuzzSeedIn("tmx", std::string("sizes-") + c.name, c.text);
        log->clear();
        EXPECT_EQ(TMXTiledMap::createWithXML(c.text, folder), nullptr);
        EXPECT_TRUE(logged("not usable") || logged("unusable"));
        EXPECT_EQ(experimental::TMXTiledMap::createWithXML(c.text, folder), nullptr);
    }
}

// The layers themselves refuse such sizes when made from records directly,
// and positions asked for far outside a layer are computed without UB.
TEST_F(TMXFaultsTest, LayersRefuseUnusableRecords)
{
    const std::string folder = onePixelTiles();
    TMXMapInfo* info = TMXMapInfo::createWithXML(
        mapText("orientation=\"staggered\" width=\"2\" height=\"2\" tilewidth=\"1\" tileheight=\"1\"",
                "width=\"2\" height=\"2\"", {1, 1, 1, 1}),
        folder);
    ASSERT_NE(info, nullptr);
    TMXLayerInfo* layerInfo = info->getLayers().at(0);
    TMXTilesetInfo* tileset = info->getTilesets().at(0);
    TMXLayer* plain = TMXLayer::create(tileset, layerInfo, info);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(experimental::TMXLayer::create(tileset, layerInfo, info), nullptr);
    for (const Vec2& far : {Vec2(1e30f, 1e30f), Vec2(-1e30f, 3), Vec2(NAN, NAN)})
        plain->getPositionAt(far);

    info->setTileSize(Size(0, 1));
    EXPECT_EQ(TMXLayer::create(tileset, layerInfo, info), nullptr);
    EXPECT_EQ(experimental::TMXLayer::create(tileset, layerInfo, info), nullptr);
    info->setTileSize(Size(1, 1));
    layerInfo->offset = Vec2(0, 1e30f);
    EXPECT_EQ(TMXLayer::create(tileset, layerInfo, info), nullptr);
    EXPECT_EQ(experimental::TMXLayer::create(tileset, layerInfo, info), nullptr);
}

// A tile drawn costs far more than its gid (its quad, in memory and in the
// buffer it is drawn from): each layer counts its cells and its drawn tiles
// against the map's load, and a classic layer's atlas holds the tiles drawn,
// whatever the layer's size. Empty cells cost only their gid and its index.
TEST_F(TMXFaultsTest, DrawnTilesCountAgainstTheMapsLoad)
{
    const std::string folder = onePixelTiles();
    struct Case {
        const char* shape;
        int side;
        int drawn;
        bool kept;
    };
    constexpr std::uint64_t kBytes = 512u << 10;
    for (const Case& c : {Case{"every cell drawn", 64, 64 * 64, false}, Case{"16 cells drawn", 64, 16, true},
                          Case{"one tile on 128 x 128 cells", 128, 1, true}}) {
        SCOPED_TRACE(c.shape);
        std::vector<std::uint32_t> gids(std::size_t(c.side) * c.side, 0);
        std::fill_n(gids.begin(), c.drawn, 1u);
        const std::string side = std::to_string(c.side);
        const std::string text = mapText("orientation=\"orthogonal\" width=\"" + side + "\" height=\"" + side +
                                             "\" tilewidth=\"1\" tileheight=\"1\"",
                                         "width=\"" + side + "\" height=\"" + side + "\"", gids);
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "fast" : "classic");
            auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{100, kBytes, 100, 64, 0});
            log->clear();
            Node* layer = nullptr;
            {
                LoadBudget::Use load(budget);
                if (fast) {
                    auto* map = experimental::TMXTiledMap::createWithXML(text, folder);
                    ASSERT_NE(map, nullptr);
                    layer = map->getLayer("g");
                } else {
                    TMXTiledMap* map = TMXTiledMap::createWithXML(text, folder);
                    ASSERT_NE(map, nullptr);
                    TMXLayer* classic = map->getLayer("g");
                    if (classic)
                        EXPECT_EQ(classic->getTextureAtlas()->getCapacity(), c.drawn);
                    layer = classic;
                }
            }
            EXPECT_EQ(layer != nullptr, c.kept);
            EXPECT_EQ(linesWith("the load passes its limit of 0.5 MB"), c.kept ? 0 : 1);
            EXPECT_LE(budget->used(LoadBudget::Kind::Bytes), kBytes);
            drainPool();
        }
    }
}

// A map loaded on its own decodes its tilesets' images within its load: four
// images of 256 KB each under a limit of 600 KB stop at the third, and the
// cut is recorded for the caller (a script's call raises it).
TEST_F(TMXFaultsTest, TilesetImagesCountAgainstTheMapsLoad)
{
    const std::string dir = freshFolder("tmx-images");
    std::string text = "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"1\" tileheight=\"1\">";
    std::string layers;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        writeSolidPng(dir + "set" + n + ".png", 256, 256, Color4B(255, 0, 0, 255));
        const std::string first = std::to_string(1 + i * 65536);
        text += "<tileset firstgid=\"" + first + "\" name=\"s" + n +
                "\" tilewidth=\"1\" tileheight=\"1\"><image source=\"set" + n + ".png\"/></tileset>";
        layers += "<layer name=\"l" + n + "\" width=\"2\" height=\"2\"><data encoding=\"csv\">" +
                  csv({std::uint32_t(1 + i * 65536), 0, 0, 0}) + "</data></layer>";
    }
    writeFile(dir + "sets.tmx", text + layers + "</map>");
    const LoadBudget::Limits saved = LoadBudget::defaults();
    LoadBudget::Limits tight = saved;
    tight.bytes = 600u << 10;
    tight.bytesPerFileByte = 0;
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "classic");
        for (const bool cut : {true, false}) {
            LoadBudget::setDefaults(cut ? tight : saved);
            const std::uint64_t refusals = LoadBudget::refusals();
            Node* map = fast ? static_cast<Node*>(experimental::TMXTiledMap::create(dir + "sets.tmx"))
                             : TMXTiledMap::create(dir + "sets.tmx");
            LoadBudget::setDefaults(saved);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->getChildrenCount(), cut ? 2 : 4);
            EXPECT_EQ(LoadBudget::refusals() - refusals, cut ? 1u : 0u);
            drainPool();
            Director::getInstance()->getTextureCache()->removeAllTextures();
        }
    }
}

// Mistakes a map editor or a hand edit makes: each says so in one line naming
// the map and the layer, whatever the layer kind, and the map is read as
// before (a tile past its set still drawn, a layer without a set left out, a
// layer whose data does not decode cleared, cells fitted to the layer).
TEST_F(TMXFaultsTest, MapMistakesLogOneLineEach)
{
    const std::string folder = onePixelTiles();
    const std::string attributes =
        "orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"1\" tileheight=\"1\"";
    const std::string size = "width=\"2\" height=\"2\"";
    // The layer's data element replaced.
    auto withData = [&](const std::string& data) {
        std::string text = mapText(attributes, size, {1, 1, 1, 1});
        const std::size_t from = text.find("<data"), to = text.find("</data>") + 7;
        return text.replace(from, to - from, data);
    };
    std::string noSet = mapText(attributes, size, {1, 2, 3, 1});
    noSet.replace(noSet.find("firstgid=\"1\""), 12, "firstgid=\"17\"");
    const std::string cells = gidBytes({1, 2, 3, 1});
    std::string cutShort = base64(deflated(cells, 15));
    cutShort.resize(cutShort.size() - 8);
    struct Case {
        const char* mistake;
        std::string text;
        std::string line;
        bool kept;
    };
    const Case cases[] = {
        {"a gid past the tile set", mapText(attributes, size, {1, 99, 99, 2}),
         "layer g: 2 tiles name gids past the end of tile set t (gid 99; it ends at gid 3)", true},
        {"gids that match no tile set", noSet,
         "layer g: its gids (1 to 3) match no tileset (the first starts at gid 17)", false},
        {"base64 that does not decode", withData("<data encoding=\"base64\">Q===</data>"),
         "layer g: its base64 data does not decode", false},
        {"zlib data cut short", withData("<data encoding=\"base64\" compression=\"zlib\">" + cutShort + "</data>"),
         "layer g: its zlib data does not inflate", false},
        {"gzip data that is not gzip",
         withData("<data encoding=\"base64\" compression=\"gzip\">" + base64(cells) + "</data>"),
         "layer g: its gzip data does not inflate", false},
        {"base64 of too few cells", withData("<data encoding=\"base64\">" + base64(gidBytes({1})) + "</data>"),
         "layer g: its data holds 1 cells where the layer has 4; the rest stay empty", true},
        {"CSV of too few cells", withData("<data encoding=\"csv\">1,2,3</data>"),
         "layer g: its data holds 3 cells where the layer has 4; the rest stay empty", true},
        {"CSV of too many cells", withData("<data encoding=\"csv\">1,2,\n3,1,\n2,2</data>"),
         "layer g: its data holds 6 cells where the layer has 4; the rest are dropped", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mistake);
        std::string seed = std::string("mistake-") + c.mistake;
        std::replace(seed.begin(), seed.end(), ' ', '-');
        keepAsFuzzSeedIn("tmx", seed, c.text);
        writeFile(folder + "/m.tmx", c.text);
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "fast" : "classic");
            log->clear();
            Node* map = fast ? static_cast<Node*>(experimental::TMXTiledMap::create(folder + "/m.tmx"))
                             : TMXTiledMap::create(folder + "/m.tmx");
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->getChildrenCount(), c.kept ? 1 : 0);
            draw(map);
            draw(map);
            EXPECT_EQ(linesWith("m.tmx, " + c.line), 1) << c.line;
            EXPECT_EQ(log->lines().size(), 1u);
            drainPool();
        }
    }
    // The tile past its set keeps its gid.
    writeFile(folder + "/m.tmx", cases[0].text);
    TMXTiledMap* map = TMXTiledMap::create(folder + "/m.tmx");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getLayer("g")->getTileGIDAt(Vec2(1, 0)), 99u);
}

// A tile editor saves a level in res/levels/ naming the tile set one folder
// up ("../bricks.png", "../trim.tsx"): the map's files are confined to the
// game's folders, not to the map's own, so those load, for both map nodes.
// A tile set whose image leaves the game is still refused, though the file
// is there, and one line names the layers that lose their tiles for it.
TEST_F(TMXFaultsTest, ATileSetOneFolderUpLoadsAndOneOutsideTheGameIsRefusedNamingItsLayers)
{
    const std::string game = freshFolder("tmx-game");
    const std::string outside = freshFolder("tmx-outside");
    const std::vector<Color4B> tiles = {Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255)};
    std::filesystem::create_directories(game + "res/levels");
    writePng(game + "res/bricks.png", 3, 1, tiles);
    writePng(outside + "tiles.png", 3, 1, tiles);
    writeFile(game + "res/trim.tsx", "<tileset name=\"trim\" tilewidth=\"1\" tileheight=\"1\"><image "
                                     "source=\"bricks.png\"/></tileset>");
    // From res/levels/, three folders up is the folder both lie in.
    const std::string leaving =
        "../../../" + std::filesystem::path(outside.substr(0, outside.size() - 1)).filename().string() + "/tiles.png";
    auto layer = [](const char* name, std::uint32_t gid) {
        return "<layer name=\"" + std::string(name) + "\" width=\"2\" height=\"1\"><data encoding=\"csv\">" +
               std::to_string(gid) + "," + std::to_string(gid) + "</data></layer>";
    };
    writeFile(game + "res/levels/level1.tmx",
              "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"1\" tileheight=\"1\">"
              "<tileset firstgid=\"1\" name=\"bricks\" tilewidth=\"1\" tileheight=\"1\"><image "
              "source=\"../bricks.png\"/></tileset>"
              "<tileset firstgid=\"4\" name=\"walls\" tilewidth=\"1\" tileheight=\"1\"><image source=\"" +
                  leaving +
                  "\"/></tileset>"
                  "<tileset firstgid=\"7\" source=\"../trim.tsx\"/>" +
                  layer("bricks", 1) + layer("walls", 5) + layer("trim", 9) + layer("ledge", 6) + "</map>");
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    files->addSearchPath(game);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "classic");
        log->clear();
        Node* map = fast ? static_cast<Node*>(experimental::TMXTiledMap::create("res/levels/level1.tmx"))
                         : TMXTiledMap::create("res/levels/level1.tmx");
        ASSERT_NE(map, nullptr);
        std::vector<std::string> names;
        for (Node* child : map->getChildren())
            names.push_back(fast ? static_cast<experimental::TMXLayer*>(child)->getLayerName()
                                 : static_cast<TMXLayer*>(child)->getLayerName());
        EXPECT_EQ(names, (std::vector<std::string>{"bricks", "trim"}));
        draw(map);
        EXPECT_EQ(log->lines(),
                  std::vector<std::string>{"TMXTiledMap: " + game +
                                           "res/levels/level1.tmx: tileset 'walls' names its "
                                           "image " +
                                           leaving +
                                           ", which lies outside the game's folders (its search paths); it is not "
                                           "read, so layers 'walls', 'ledge' lose their tiles and are left out"});
        drainPool();
    }
    files->setSearchPaths(searchPaths);
}

// A layer, object group or property (of the map, a layer or a group) asked
// for by a name that is not there is nil (an empty value) as before, and said
// once, with the names there are (a name's control bytes escaped); names that
// are there are found quietly.
TEST_F(TMXFaultsTest, NamesTheMapDoesNotHaveAreSaidOnceWithTheNamesItHas)
{
    const std::string folder = onePixelTiles();
    const std::string layer = "width=\"2\" height=\"2\"><data encoding=\"csv\">1,1,1,1</data></layer>";
    writeFile(folder + "/m.tmx",
              "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"1\" tileheight=\"1\">"
              "<properties><property name=\"music\" value=\"town.ogg\"/><property name=\"dark\" value=\"1\"/>"
              "</properties><tileset firstgid=\"1\" name=\"t\" tilewidth=\"1\" tileheight=\"1\"><image "
              "source=\"tiles.png\"/></tileset><layer name=\"walls\" " +
                  layer + "<layer name=\"ground\" " + layer +
                  "<objectgroup name=\"npcs\"><properties><property name=\"speed\" value=\"2\"/></properties>"
                  "<object name=\"guard\" x=\"0\" y=\"0\"/></objectgroup></map>");
    const std::string map = folder + "/m.tmx";
    const std::string lines[] = {
        "TMXTiledMap:getLayer: " + map + " has no layer named 'wall' (it has 'walls', 'ground'); nil is returned",
        "TMXTiledMap:getObjectGroup: " + map + " has no object group named 'npc' (it has 'npcs'); nil is returned",
        "TMXTiledMap:getProperty: " + map +
            " has no property named 'musik' (it has 'dark', 'music'); the value is "
            "empty",
        "TMXLayer:getProperty: layer 'walls' has no property named 'solid' (it has none); the value is empty",
        "TMXObjectGroup:getProperty: object group 'npcs' has no property named 'sped' (it has 'speed'); the value "
        "is empty",
        "TMXTiledMap:getLayer: " + map +
            " has no layer named 'w\\nTMX: forged\\x1b[2J' (it has 'walls', 'ground'); "
            "nil is returned",
    };
    auto ask = [](auto* tmx) {
        ASSERT_NE(tmx, nullptr);
        EXPECT_NE(tmx->getLayer("walls"), nullptr);
        EXPECT_EQ(tmx->getLayer("wall"), nullptr);
        EXPECT_NE(tmx->getObjectGroup("npcs"), nullptr);
        EXPECT_EQ(tmx->getObjectGroup("npc"), nullptr);
        EXPECT_EQ(tmx->getProperty("music").asString(), "town.ogg");
        EXPECT_TRUE(tmx->getProperty("musik").isNull());
        EXPECT_TRUE(tmx->getLayer("walls")->getProperty("solid").isNull());
        EXPECT_EQ(tmx->getObjectGroup("npcs")->getProperty("speed").asString(), "2");
        EXPECT_TRUE(tmx->getObjectGroup("npcs")->getProperty("sped").isNull());
        EXPECT_EQ(tmx->getLayer("w\nTMX: forged\x1b[2J"), nullptr);
    };
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "classic");
        log.reset(); // the one it replaces would unset the sink as it goes
        log = std::make_unique<LogCapture>();
        for (int round = 0; round < 2; ++round) {
            if (fast)
                ask(experimental::TMXTiledMap::create(map));
            else
                ask(TMXTiledMap::create(map));
        }
        EXPECT_EQ(log->lines(), std::vector<std::string>(std::begin(lines), std::end(lines)));
        drainPool();
    }
}

// A gid asked for outside the layer (a pixel position given for a tile's) is
// 0, as it always was, and said once per layer, naming the first position.
TEST_F(TMXFaultsTest, AGidOutsideTheLayerIsZeroAndSaidOnce)
{
    const std::string folder = onePixelTiles();
    writeFile(folder + "/m.tmx", mapText("orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"1\" "
                                         "tileheight=\"1\"",
                                         "width=\"2\" height=\"2\"", {1, 2, 3, 1}));
    const Vec2 outside[] = {Vec2(64, 32), Vec2(2, 0), Vec2(0, 2), Vec2(-1, 0), Vec2(0.5f, -0.5f)};
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "classic");
        std::uint32_t inside = 0;
        std::uint32_t outsideGids = 0;
        std::uint32_t flags = 7;
        log.reset();
        log = std::make_unique<LogCapture>();
        if (fast) {
            auto* map = experimental::TMXTiledMap::create(folder + "/m.tmx");
            ASSERT_NE(map, nullptr);
            experimental::TMXLayer* layer = map->getLayer("g");
            inside = layer->getTileGIDAt(Vec2(1, 1));
            for (const Vec2& pos : outside)
                outsideGids |= layer->getTileGIDAt(pos, &flags);
        } else {
            TMXTiledMap* map = TMXTiledMap::create(folder + "/m.tmx");
            ASSERT_NE(map, nullptr);
            TMXLayer* layer = map->getLayer("g");
            inside = layer->getTileGIDAt(Vec2(1, 1));
            for (const Vec2& pos : outside)
                outsideGids |= layer->getTileGIDAt(pos, &flags);
        }
        EXPECT_EQ(inside, 1u);
        EXPECT_EQ(outsideGids, 0u);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(log->lines(), std::vector<std::string>{"TMXLayer:getTileGIDAt: tile (64, 32) is outside layer 'g' "
                                                         "of 2 x 2 tiles (positions count tiles, not pixels); the "
                                                         "gid is 0"});
        drainPool();
    }
}

} // namespace test
} // namespace ge
