/*
 * Builds tiny maps as XML text over a two-colour tileset and checks the fast tile layer through
 * its quads, its submission counters and the pixels it draws. A cell is held either as a quad or,
 * once getTileAt has been called for it, as a sprite child; the later tests move cells between
 * these two forms and check that gids, quads and pixels agree. Counters and pixels are read after
 * draw(), since they describe the last frame.
 */
#include "tests/engine/text/TextTestSupport.h"

#include <functional>

#include "engine/scene/Sprite.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "tests/engine/renderer/RendererFixture.h"
#include "tests/support/LoadAudit.h"

namespace ge {
namespace test {

namespace {

// Writes a sheet of two tiles side by side, red on the left for gid 1 and green on the right for
// gid 2. The tile size is part of the folder name, so a test using two sizes does not wipe its
// first sheet.
std::string tiles(int tileW, int tileH)
{
    const std::string dir = freshFolder("fast-" + std::to_string(tileW) + "x" + std::to_string(tileH));
    std::vector<Color4B> pixels(static_cast<std::size_t>(tileW) * 2 * tileH);
    for (int y = 0; y < tileH; ++y)
        for (int x = 0; x < tileW * 2; ++x)
            pixels[y * tileW * 2 + x] = x < tileW ? Color4B(255, 0, 0, 255) : Color4B(0, 255, 0, 255);
    writePng(dir + "t.png", tileW * 2, tileH, pixels);
    // Drops the slash that freshFolder puts at the end.
    return dir.substr(0, dir.size() - 1);
}

// The gids run row by row from the top and should number w * h. The properties text goes into the
// layer as it stands, ahead of the data.
std::string xml(int w, int h, int tileW, int tileH, const std::vector<std::uint32_t>& gids,
                const std::string& properties = "", int setW = 0, int setH = 0)
{
    std::string csv;
    for (std::size_t i = 0; i < gids.size(); ++i)
        csv += (i ? "," : "") + std::to_string(gids[i]);
    // Zero means the tileset's tiles are as large as the map's cells.
    setW = setW ? setW : tileW;
    setH = setH ? setH : tileH;
    return "<map orientation=\"orthogonal\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
           "\" tilewidth=\"" + std::to_string(tileW) + "\" tileheight=\"" + std::to_string(tileH) +
           "\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"" + std::to_string(setW) + "\" tileheight=\"" +
           std::to_string(setH) + "\"><image source=\"t.png\"/></tileset><layer name=\"g\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">" + properties + "<data encoding=\"csv\">" +
           csv + "</data></layer></map>";
}

class FastTMXTest : public RendererFixture {
protected:
    // No window: the layers cull nothing, so the counts are of whole maps.
    // A view made by an earlier test may have left the director a size.
    void SetUp() override
    {
        Director::getInstance()->onDesignResolutionChanged(Size::ZERO);
        RendererFixture::SetUp();
    }
    void TearDown() override
    {
        drainPool();
        RendererFixture::TearDown();
    }
    // Visits the node directly, without a running scene. The dirty flag makes the node treat its
    // transform as changed, and render() then carries out the commands the visit queued.
    void draw(Node* node)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
    }
};

} // namespace

TEST_F(FastTMXTest, QuadsFollowTheGridAndTheFlipBits)
{
    std::vector<std::uint32_t> gids(100, 1);
    // The flip flags share the 32-bit value with the gid, so tile 1 mirrored is still tile 1.
    gids[1] = 1 | GID_FLIP_HORIZONTAL;
    auto* map = experimental::TMXTiledMap::createWithXML(xml(10, 10, 32, 32, gids), tiles(32, 32));
    ASSERT_NE(map, nullptr);
    experimental::TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    const V3F_C4B_T2F_Quad* first = layer->quadOfTile(Vec2(0, 0));
    ASSERT_NE(first, nullptr);
    // Y points up while rows count down: the map is 320 high, so row 0 covers 288 to 320. The
    // corner named tl holds the lower y here, and br the higher.
    EXPECT_EQ(first->tl.vertices, Vec3(0, 288, 0)); // bottom-left corner
    EXPECT_EQ(first->br.vertices, Vec3(32, 320, 0));
    // Column 9 starts at 9 * 32 = 288 and the last row at 0.
    const V3F_C4B_T2F_Quad* last = layer->quadOfTile(Vec2(9, 9));
    EXPECT_EQ(last->tl.vertices, Vec3(288, 0, 0));
    // Horizontal flip: left and right change places, the texture does not.
    const V3F_C4B_T2F_Quad* flipped = layer->quadOfTile(Vec2(1, 0));
    // Cell (1, 0) covers x from 32 to 64; unflipped, tl would be at 32 and tr at 64.
    EXPECT_EQ(flipped->tl.vertices.x, 64);
    EXPECT_EQ(flipped->tr.vertices.x, 32);
    EXPECT_EQ(flipped->tl.texCoords, first->tl.texCoords);
    // Column 10 is one past the last, and a cell outside the map has no quad.
    EXPECT_EQ(layer->quadOfTile(Vec2(10, 0)), nullptr);

    // A diagonal flip turns a 16 x 32 tile on its side.
    auto* tall =
        experimental::TMXTiledMap::createWithXML(xml(1, 1, 16, 32, {1 | GID_FLIP_DIAGONAL}, "", 16, 32), tiles(16, 32));
    const V3F_C4B_T2F_Quad* side = tall->getLayer("g")->quadOfTile(Vec2(0, 0));
    ASSERT_NE(side, nullptr);
    // Unturned, tl and bl share their x, and tl and tr their y. Here those edges measure 32 and
    // 16, so the tile lies 32 wide and 16 high.
    EXPECT_FLOAT_EQ(side->tl.vertices.x - side->bl.vertices.x, 32);
    EXPECT_FLOAT_EQ(side->tl.vertices.y - side->tr.vertices.y, 16);
}

TEST_F(FastTMXTest, OneCommandPerVertexZ)
{
    std::vector<std::uint32_t> gids(20, 1);
    auto* flat = experimental::TMXTiledMap::createWithXML(xml(2, 10, 8, 8, gids), tiles(8, 8));
    draw(flat);
    // All 20 tiles share one z, so a single command carries them.
    EXPECT_EQ(flat->getLayer("g")->getSubmittedCommands(), 1);
    EXPECT_EQ(flat->getLayer("g")->getSubmittedQuads(), 20);
    auto* deep = experimental::TMXTiledMap::createWithXML(
        xml(2, 10, 8, 8, gids, "<properties><property name=\"ge_vertexz\" value=\"automatic\"/></properties>"),
        tiles(8, 8));
    draw(deep);
    // The automatic setting gives each row its own z, hence ten commands for ten rows.
    EXPECT_EQ(deep->getLayer("g")->getSubmittedCommands(), 10);
    // A row emptied later leaves no command behind for its z.
    experimental::TMXLayer* layer = deep->getLayer("g");
    // Row 3 has two cells, so clearing both takes away one command and two quads.
    layer->removeTileAt(Vec2(0, 3));
    layer->removeTileAt(Vec2(1, 3));
    draw(deep);
    EXPECT_EQ(layer->getSubmittedCommands(), 9);
    EXPECT_EQ(layer->getSubmittedQuads(), 18);
}

TEST_F(FastTMXTest, SettingATileComparesGidAndFlagsAndZeroRemoves)
{
    // Each case starts from gid 1 without flags in cell (0, 0), on a new map so that no edit
    // carries over.
    const struct {
        std::uint32_t gid;
        std::uint32_t flags;
        std::uint32_t expectGid;
        std::uint32_t expectFlags;
    } cases[] = {
        {1, 0, 1, 0}, // unchanged
        {1, GID_FLIP_HORIZONTAL, 1, GID_FLIP_HORIZONTAL}, // only the flags differ
        {2, 0, 2, 0},
        {0, 0, 0, 0}, // removes the tile
    };
    for (const auto& c : cases) {
        auto* map = experimental::TMXTiledMap::createWithXML(xml(2, 1, 32, 32, {1, 2}), tiles(32, 32));
        experimental::TMXLayer* layer = map->getLayer("g");
        layer->setTileGID(c.gid, Vec2(0, 0), c.flags);
        // A start value that no case expects proves that the call writes the flags, even for an
        // emptied cell.
        std::uint32_t flags = 99;
        EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0), &flags), c.expectGid) << c.gid << " " << c.flags;
        EXPECT_EQ(flags, c.expectFlags) << c.gid << " " << c.flags;
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 2u); // the neighbour stays
    }
}

TEST_F(FastTMXTest, SpritesTakeTilesOutOfTheQuads)
{
    // The top row is red, green and the bottom row green, red.
    auto* map = experimental::TMXTiledMap::createWithXML(xml(2, 2, 32, 32, {1, 2, 2, 1}), tiles(32, 32));
    experimental::TMXLayer* layer = map->getLayer("g");
    draw(map);
    // The map is 64 pixels high, so (16, 48) is the centre of cell (0, 0) in the top row; (48, 48)
    // is cell (1, 0) and (16, 16) is cell (0, 1).
    EXPECT_GT(pixelAt(16, 48).r, 200);
    EXPECT_GT(pixelAt(48, 48).g, 200);
    EXPECT_GT(pixelAt(16, 16).g, 200);

    // Asking for a tile turns it into a sprite child and takes its quad out, so it is not drawn
    // twice. Asking again returns the same sprite.
    Sprite* tile = layer->getTileAt(Vec2(0, 0));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), tile);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 1u); // from the sprite
    EXPECT_EQ(layer->quadOfTile(Vec2(0, 0)), nullptr);
    layer->setTileGID(2, Vec2(0, 0));
    // The change reached the existing sprite: tile 2 begins 32 pixels into the sheet.
    EXPECT_EQ(tile->getTextureRect().origin.x, 32);
    draw(map);
    EXPECT_GT(pixelAt(16, 48).g, 200); // the sprite now shows tile 2
    layer->removeTileAt(Vec2(0, 0));
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    draw(map);
    // Neither the sprite nor a leftover quad draws here, so the cleared background shows.
    EXPECT_EQ(pixelAt(16, 48).g, 0);
    // Setting what a cell already has changes nothing; outside cells are refused.
    layer->setTileGID(2, Vec2(1, 0));
    layer->setTileGID(1, Vec2(5, 5));
    EXPECT_EQ(layer->getTileAt(Vec2(-1, 0)), nullptr);
    // An emptied cell can be filled again, and red returns.
    layer->setTileGID(1, Vec2(0, 0));
    draw(map);
    EXPECT_GT(pixelAt(16, 48).r, 200);
}

TEST_F(FastTMXTest, TileSpritesTakenAwayByOtherMeansAreForgotten)
{
    auto* map = experimental::TMXTiledMap::createWithXML(xml(2, 2, 32, 32, {1, 2, 2, 1}), tiles(32, 32));
    experimental::TMXLayer* layer = map->getLayer("g");
    // The map would otherwise go with the pool at the drains in this test.
    map->retain();
    drainPool(); // the tile sprites below live in the layer only
    // Both ways bypass removeTileAt, so the layer has to notice for itself that the child has
    // left.
    const struct {
        const char* how;
        std::function<void(Sprite*)> takeAway;
    } ways[] = {
        {"all children removed", [layer](Sprite*) { layer->removeAllChildren(); }},
        {"retagged, then removed from its parent",
         [](Sprite* tile) {
             // With another tag the sprite can no longer be matched to its cell by tag.
             tile->setTag(99);
             tile->removeFromParent();
         }},
    };
    for (const auto& way : ways) {
        Sprite* tile = layer->getTileAt(Vec2(0, 0));
        ASSERT_NE(tile, nullptr) << way.how;
        way.takeAway(tile);
        // Lets go of any reference the pool still has to the sprite, so a pointer kept by the
        // layer would be stale in the checks below.
        drainPool();
        EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 0u) << way.how << ": the tile went with its sprite";
        EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr) << way.how;
        // Also resets the cell, so the next way starts from a quad as the first one did.
        layer->setTileGID(1, Vec2(0, 0)); // back as a quad
        EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 1u) << way.how;
    }
    map->release();
}

} // namespace test
} // namespace ge
