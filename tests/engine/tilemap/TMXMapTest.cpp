/*
 * Builds small tile maps as XML text, loads them through TMXTiledMap and checks the layers that
 * come out: tile positions, atlas contents, tile sprites and drawn pixels. The helpers write a
 * sheet of three coloured tiles into a fresh folder and wrap map text around it, so gid 1 is red,
 * 2 green and 3 blue unless a test passes its own tilesets. Cells are numbered row by row from the
 * top left, cell = x + y * width, and a layer's atlas indices are the numbers of its filled cells
 * in rising order.
 */
#include "tests/engine/text/TextTestSupport.h"

#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "tests/engine/renderer/RendererFixture.h"

namespace ge {
namespace test {

namespace {

const Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);

// Three tiles of tileW x tileH in one row: red, green, blue.
std::string tilesetFolder(int tileW, int tileH)
{
    // The path ends with a slash, because file names are appended to it directly. The tests cut
    // that last character off before they pass the folder as the resource path.
    const std::string dir = freshFolder("tmx-" + std::to_string(tileW) + "x" + std::to_string(tileH));
    // One block holds the whole sheet row by row. With 16 x 16 tiles it is 48 x 16 pixels, and x /
    // tileW turns columns 0 to 15 red, 16 to 31 green and 32 to 47 blue. The rectangle checks
    // depend on this: tile 2 starts at x 16.
    std::vector<Color4B> pixels(static_cast<std::size_t>(tileW) * 3 * tileH);
    const Color4B colours[] = {kRed, kGreen, kBlue};
    for (int y = 0; y < tileH; ++y)
        for (int x = 0; x < tileW * 3; ++x)
            pixels[y * tileW * 3 + x] = colours[x / tileW];
    writePng(dir + "tiles.png", tileW * 3, tileH, pixels);
    return dir;
}

// The extra text lands inside the opening map tag, so it must be attributes. If no tilesets are
// passed, a single one starting at gid 1 is written, whose image name is resolved against the
// resource path given to the loader.
std::string mapXML(const std::string& orientation, int w, int h, int tileW, int tileH, const std::string& layers,
                   const std::string& extra = "", const std::string& tilesets = "")
{
    return "<map orientation=\"" + orientation + "\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\" tilewidth=\"" + std::to_string(tileW) + "\" tileheight=\"" + std::to_string(tileH) +
           "\" " + extra + ">" +
           (tilesets.empty()
                ? "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"" + std::to_string(tileW) + "\" tileheight=\"" +
                      std::to_string(tileH) + "\"><image source=\"tiles.png\"/></tileset>"
                : tilesets) +
           layers + "</map>";
}

// Attributes go into the layer tag, while properties go in as child elements ahead of the data.
// The gid count is not matched against w * h here, so the caller has to supply one gid per cell.
std::string csvLayer(const std::string& name, int w, int h, const std::vector<std::uint32_t>& gids,
                     const std::string& attributes = "", const std::string& properties = "")
{
    std::string csv;
    // The comma is written before every gid but the first, so {1, 0, 2} becomes "1,0,2" with no
    // trailing separator.
    for (std::size_t i = 0; i < gids.size(); ++i)
        csv += (i ? "," : "") + std::to_string(gids[i]);
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" " +
           attributes + ">" + properties + "<data encoding=\"csv\">" + csv + "</data></layer>";
}

class TMXMapTest : public RendererFixture {
protected:
    void TearDown() override
    {
        // The pool is emptied before the base fixture tears down, so that maps it still holds are
        // let go while the fixture's own set-up is in place.
        drainPool();
        RendererFixture::TearDown();
    }
    void draw(Node* node)
    {
        // A test may draw several maps in turn. Without this clear, the blue tile of the
        // orthogonal map would still be at (8, 6) when the hexagonal map is checked for having no
        // blue there.
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
    }
};

} // namespace

TEST_F(TMXMapTest, TilePositionsByOrientation)
{
    const std::string dir = tilesetFolder(32, 32);
    // Every cell holds gid 1, so the sheet's first tile is enough even for the isometric case,
    // whose 64 pixel wide tiles fit only once into the 96 pixel wide image.
    std::vector<std::uint32_t> ones(100, 1);
    struct Case {
        const char* orientation;
        const char* extra;
        int tileW, tileH;
        Vec2 tile;
        Vec2 expected;
    };
    // Row 0 is at the top while y grows upward, so in ten orthogonal rows of 32 it lies at y = 9 *
    // 32 = 288 and row 9 at 0. Staggered row 1 moves half a tile, x = 32 + 16 = 48, with rows 16
    // apart, y = 8 * 16 = 128. A hexagon side of 16 makes the pitch along the stagger axis (32 +
    // 16) / 2 = 24: y = 8 * 24 = 192 for axis y, and for axis x, x = 24 and y = 8 * 32 - 16 = 240.
    const Case cases[] = {
        {"orthogonal", "", 32, 32, Vec2(0, 0), Vec2(0, 288)},
        {"orthogonal", "", 32, 32, Vec2(3, 9), Vec2(96, 0)},
        {"isometric", "", 64, 32, Vec2(0, 0), Vec2(288, 288)},
        {"staggered", "", 32, 32, Vec2(1, 1), Vec2(48, 128)},
        {"hexagonal", "staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"16\"", 32, 32, Vec2(1, 1), Vec2(48, 192)},
        {"hexagonal", "staggeraxis=\"x\" staggerindex=\"odd\" hexsidelength=\"16\"", 32, 32, Vec2(1, 1), Vec2(24, 240)},
    };
    for (const Case& c : cases) {
        TMXTiledMap* map = TMXTiledMap::createWithXML(
            mapXML(c.orientation, 10, 10, c.tileW, c.tileH, csvLayer("g", 10, 10, ones), c.extra),
            dir.substr(0, dir.size() - 1));
        ASSERT_NE(map, nullptr) << c.orientation;
        TMXLayer* layer = map->getLayer("g");
        ASSERT_NE(layer, nullptr) << c.orientation;
        // The isometric case works in half tiles of 32 x 16: the top tile of a 10 x 10 map sits at
        // x = 9 * 32 = 288 and y = 18 * 16 = 288.
        EXPECT_EQ(layer->getPositionAt(c.tile), c.expected) << c.orientation << " " << c.extra;
        EXPECT_EQ(layer->getAtlasIndices().size(), 100u) << c.orientation;
    }
}

TEST_F(TMXMapTest, LayersTilesetsAndVertexZ)
{
    const std::string dir = tilesetFolder(16, 16);
    // Each layer stands for one rule: a has gaps, hidden is switched off, b mixes gids of two
    // tilesets, empty has only zeros, and z takes its depth from its properties. Layer z is 2 x 10
    // although the map is 2 x 2, so the depth must follow the layer's own height.
    const std::string layers = csvLayer("a", 2, 2, {1, 0, 0, 1}) +
                               csvLayer("hidden", 2, 2, {1, 1, 1, 1}, "visible=\"0\"") +
                               csvLayer("b", 2, 2, {5, 120, 0, 0}) + csvLayer("empty", 2, 2, {0, 0, 0, 0}) +
                               csvLayer("z", 2, 10, std::vector<std::uint32_t>(20, 2), "",
                                        "<properties><property name=\"ge_vertexz\" value=\"automatic\"/>"
                                        "<property name=\"ge_alpha_func\" value=\"0.5\"/></properties>");
    // Tile ids count from 0 within their tileset, so id 1 in a set starting at gid 1 describes gid
    // 2. The second set starts at 100, which makes gid 120 its own and leaves gid 5 to the first.
    const std::string tilesets =
        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\"><image source=\"tiles.png\"/>"
        "<tile id=\"1\"><properties><property name=\"k\" value=\"v\"/></properties></tile></tileset>"
        "<tileset firstgid=\"100\" name=\"u\" tilewidth=\"16\" tileheight=\"16\"><image "
        "source=\"tiles.png\"/></tileset>";
    // Text after the closing map tag, here a comment and stray properties, must not stop the map
    // from loading.
    TMXTiledMap* map =
        TMXTiledMap::createWithXML(mapXML("orthogonal", 2, 2, 16, 16, layers, "", tilesets) +
                                       "<!-- after --><properties><property name=\"x\" value=\"1\"/></properties>",
                                   dir.substr(0, dir.size() - 1));
    ASSERT_NE(map, nullptr);
    // Visible layers count; the empty one makes no node but takes its number.
    EXPECT_EQ(map->getLayerNum(), 4);
    // The three nodes are a, b and z. The hidden layer gets neither a node nor a number, which is
    // why b follows a directly with tag 1.
    EXPECT_EQ(map->getChildrenCount(), 3u);
    EXPECT_EQ(map->getChildByTag(0), map->getLayer("a"));
    EXPECT_EQ(map->getChildByTag(1), map->getLayer("b"));
    EXPECT_EQ(map->getLayer("hidden"), nullptr);
    EXPECT_EQ(map->getPropertiesForGID(2).asValueMap().at("k").asString(), "v");
    // Gids 5 and 120: the later tileset wins and gid 5 gets no quad.
    TMXLayer* b = map->getLayer("b");
    EXPECT_EQ(b->getTileSet()->name, "u");
    // Gid 120 stands in the second cell of the top row, so 1 + 0 * 2 = 1 is the only entry.
    EXPECT_EQ(b->getAtlasIndices(), std::vector<int>{1});
    TMXLayer* z = map->getLayer("z");
    ASSERT_NE(z, nullptr);
    // Automatic depth is the row's distance from the layer's lower end, negated: row 0 of 10 gives
    // -10 and row 9 gives -1, so lower rows come out nearer.
    EXPECT_FLOAT_EQ(z->getTileAt(Vec2(0, 0))->getPositionZ(), -10);
    EXPECT_FLOAT_EQ(z->getTileAt(Vec2(1, 9))->getPositionZ(), -1);
}

TEST_F(TMXMapTest, GetSetAndRemoveKeepTheAtlasInStep)
{
    const std::string dir = tilesetFolder(16, 16);
    // Flip bits share the 32-bit value with the gid. Reading a tile has to split the two again, as
    // the check of the gid and flags at (0, 1) shows.
    const std::uint32_t diagonal = 1 | GID_FLIP_DIAGONAL;
    const std::uint32_t diagonalH = 1 | GID_FLIP_DIAGONAL | GID_FLIP_HORIZONTAL;
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        mapXML("orthogonal", 3, 2, 16, 16, csvLayer("g", 3, 2, {1, 0, 2, diagonal, diagonalH, 0})),
        dir.substr(0, dir.size() - 1));
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("g");
    // The cells holding 0 are 1 and 5, so they take no quad. The two flipped tiles are cells 3 and
    // 4.
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{0, 2, 3, 4}));
    std::uint32_t flags = 0;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 1), &flags), 1u);
    EXPECT_EQ(flags, static_cast<std::uint32_t>(GID_FLIP_DIAGONAL));

    // Flip bits become rotation and mirroring.
    Sprite* d = layer->getTileAt(Vec2(0, 1));
    ASSERT_NE(d, nullptr);
    Sprite* dh = layer->getTileAt(Vec2(1, 1));
    ASSERT_NE(dh, nullptr);
    // Both cells were loaded with exactly this gid and these flags. The sprites have already been
    // taken out, so a repeated transform would show in their rotation.
    layer->setTileGID(1, Vec2(0, 1), GID_FLIP_DIAGONAL);
    layer->setTileGID(1, Vec2(1, 1), GID_FLIP_DIAGONAL | GID_FLIP_HORIZONTAL);
    EXPECT_FLOAT_EQ(d->getRotation(), 0); // same gid and flags: nothing happens
    // Changing the gid makes the flags take effect on the live sprite. Diagonal alone gives 270
    // degrees plus a mirror in x, while diagonal with horizontal gives 90 degrees.
    layer->setTileGID(2, Vec2(0, 1), GID_FLIP_DIAGONAL);
    EXPECT_FLOAT_EQ(d->getRotation(), 270);
    EXPECT_TRUE(d->isFlippedX());
    layer->setTileGID(2, Vec2(1, 1), GID_FLIP_DIAGONAL | GID_FLIP_HORIZONTAL);
    EXPECT_FLOAT_EQ(dh->getRotation(), 90);
    EXPECT_EQ(d->getTextureRect().origin.x, 16); // tile 2's rectangle

    // Inserting into an empty cell keeps the atlas order; children move up.
    const std::int64_t dIndex = d->getAtlasIndex();
    // Cell (1, 0) has number 1, so its quad goes between those of cells 0 and 2. Cell 3 was third
    // in {0, 2, 3, 4} and becomes fourth in {0, 1, 2, 3, 4}, hence the step of one in the sprite's
    // atlas index.
    layer->setTileGID(3, Vec2(1, 0));
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(d->getAtlasIndex(), dIndex + 1);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 5);

    // Removing a sprite tile and a plain tile.
    layer->removeTileAt(Vec2(0, 1));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 1)), 0u);
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{0, 1, 2, 4}));
    layer->removeTileAt(Vec2(0, 0));
    // Cell (0, 0) never had a sprite taken out, yet its quad goes too and the later ones close up.
    // Cell 4 is now third in the list, so its sprite must report atlas index 2.
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(dh->getAtlasIndex(), 2);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 3);
    // An empty cell and a gid below the tileset's first gid.
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr);
    // Removing from a cell that is already empty, and setting gid 0, must leave the atlas alone.
    // The list compared at the end of the test is still {1, 2, 4}.
    layer->removeTileAt(Vec2(0, 0));
    layer->setTileGID(0, Vec2(2, 1));

    // Coordinates outside the layer are refused.
    for (const Vec2& outside : {Vec2(3, 0), Vec2(-1, 0), Vec2(0, 2), Vec2(1e9f, 1e9f), Vec2(NAN, 0)}) {
        // The values sit just past the right edge, the left edge and the bottom of a 3 x 2 layer,
        // then far beyond an integer's range, then not a number. Reads give null or 0, and writes
        // change nothing.
        EXPECT_EQ(layer->getTileAt(outside), nullptr);
        EXPECT_EQ(layer->getTileGIDAt(outside), 0u);
        layer->setTileGID(1, outside);
        layer->removeTileAt(outside);
    }
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{1, 2, 4}));
}

TEST_F(TMXMapTest, SetTilesReplacesEveryCellOrNothing)
{
    const std::string dir = tilesetFolder(16, 16);
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        mapXML("orthogonal", 3, 2, 16, 16, csvLayer("g", 3, 2, {1, 0, 2, 0, 0, 3})), dir.substr(0, dir.size() - 1));
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("g");
    Sprite* tile = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(tile, nullptr);
    // The extra reference keeps the sprite alive after the layer drops it, so its parent can still
    // be asked for. The release further down balances it.
    tile->retain();

    // The layer has 3 * 2 = 6 cells, so none, one too few and one too many are tried. A refused
    // call must leave both the gids and the atlas as they were.
    for (const std::vector<std::uint32_t>& wrong :
         {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>(5, 1), std::vector<std::uint32_t>(7, 1)}) {
        EXPECT_FALSE(layer->setTiles(wrong)) << wrong.size();
        EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 1)), 3u);
        EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{0, 2, 5}));
    }

    // The new gids get their quads; the tile sprite of an old gid goes.
    ASSERT_TRUE(layer->setTiles({0, 2, 0, 1, 1, 0}));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 0u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 2u);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 1)), 0u);
    // Cells 1, 3 and 4 of the new list are not 0. Keeping an old quad would leave cell 0, 2 or 5
    // in here.
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 3);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(tile->getParent(), nullptr);
    tile->release();
    // Tiles taken out afterwards come from the new gids.
    Sprite* fresh = layer->getTileAt(Vec2(1, 0));
    ASSERT_NE(fresh, nullptr);
    // Gid 2 is the sheet's second tile, at x 16. The old map had nothing in this cell, so the
    // rectangle can only come from the replaced gids.
    EXPECT_EQ(fresh->getTextureRect().origin.x, 16);
    layer->removeTileAt(Vec2(1, 0));
    EXPECT_EQ(layer->getAtlasIndices(), (std::vector<int>{3, 4}));
}

TEST_F(TMXMapTest, OrthogonalIsometricAndHexagonalMapsDraw)
{
    // Orthogonal: 2 x 2 tiles of 32 fill the surface, top row first.
    const std::string big = tilesetFolder(32, 32);
    TMXTiledMap* ortho = TMXTiledMap::createWithXML(
        mapXML("orthogonal", 2, 2, 32, 32, csvLayer("g", 2, 2, {1, 2, 3, 1 | GID_FLIP_HORIZONTAL})),
        big.substr(0, big.size() - 1));
    ASSERT_NE(ortho, nullptr);
    draw(ortho);
    // Pixel y grows upward, so the map's top row is sampled at y 48 and its bottom row at 16. Each
    // tile has one solid colour, so the flipped fourth tile still reads red.
    EXPECT_GT(pixelAt(16, 48).r, 200);
    EXPECT_GT(pixelAt(48, 48).g, 200);
    EXPECT_GT(pixelAt(16, 16).b, 200);
    EXPECT_GT(pixelAt(48, 16).r, 200);

    // Isometric: tile (0, 0) is the top diamond.
    const std::string iso = tilesetFolder(32, 16);
    TMXTiledMap* diamond = TMXTiledMap::createWithXML(
        mapXML("isometric", 2, 2, 32, 16, csvLayer("g", 2, 2, {2, 1, 1, 3})), iso.substr(0, iso.size() - 1));
    ASSERT_NE(diamond, nullptr);
    // Two columns of 32 and two rows of 16 make 64 x 32. Tile (0, 0) is centred at (32, 24) and
    // tile (1, 1) at (32, 8), which are the points sampled below.
    EXPECT_TRUE(diamond->getContentSize().equals(Size(64, 32)));
    draw(diamond);
    EXPECT_GT(pixelAt(32, 24).g, 200); // tile (0, 0): top
    EXPECT_GT(pixelAt(32, 8).b, 200); // tile (1, 1): bottom

    // Hexagonal, staggered by rows: the odd row is shifted half a tile.
    TMXTiledMap* hex = TMXTiledMap::createWithXML(mapXML("hexagonal", 2, 2, 32, 16, csvLayer("g", 2, 2, {2, 0, 3, 0}),
                                                         "staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"8\""),
                                                  iso.substr(0, iso.size() - 1));
    ASSERT_NE(hex, nullptr);
    draw(hex);
    // With a hexagon side of 8 the rows are (16 + 8) / 2 = 12 apart, so row 0 covers y 12 to 28
    // and row 1 covers 0 to 16. The second column is empty, so nothing else can colour the sampled
    // points.
    EXPECT_GT(pixelAt(8, 18).g, 200); // row 0 at x 0
    EXPECT_EQ(pixelAt(8, 6).b, 0); // row 1 starts at x 16
    EXPECT_GT(pixelAt(24, 6).b, 200);
}

} // namespace test
} // namespace ge
