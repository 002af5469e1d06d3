// The classic layer draws only the tiles in the view: every frame must show
// the same pixels as drawing every quad of its atlas, wherever the map is and
// whatever was done to its tiles.
#include "tests/engine/text/TextTestSupport.h"

#include "engine/foundation/Retained.h"
#include "engine/renderer/BatchCommand.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "tests/engine/renderer/RendererFixture.h"

#include <cmath>
#include <functional>

namespace ge {
namespace test {

namespace {

constexpr int kColumns = 40, kRows = 30, kCell = 4;

// Eight tiles of kCell x tileHeight pixels, each its own colour, half
// transparent so that the order overlapping tiles draw in shows.
std::string tileset(int tileHeight)
{
    const std::string dir = freshFolder("tmx-culling-" + std::to_string(tileHeight));
    std::vector<Color4B> pixels(static_cast<std::size_t>(kCell) * 8 * tileHeight);
    for (int y = 0; y < tileHeight; ++y)
        for (int x = 0; x < kCell * 8; ++x) {
            const int tile = x / kCell;
            // A lighter top row: a tile turned or mirrored shows it.
            const auto shade = static_cast<std::uint8_t>(y == 0 ? 255 : 160);
            pixels[static_cast<std::size_t>(y) * kCell * 8 + x] =
                Color4B(tile & 1 ? shade : 0, tile & 2 ? shade : 0, tile & 4 ? shade : 40, 200);
        }
    writePng(dir + "tiles.png", kCell * 8, tileHeight, pixels);
    return dir.substr(0, dir.size() - 1);
}

// kColumns x kRows cells of kCell pixels, a few of them empty, from a
// tileset whose tiles are tileHeight pixels high (taller ones reach into the
// rows above).
std::string mapText(int tileHeight, const std::string& layerProperties)
{
    std::string csv;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            std::uint32_t gid = (x * 7 + y * 3) % 9; // 0 leaves the cell empty
            if (gid && (x + y) % 11 == 0)
                gid |= GID_FLIP_DIAGONAL;
            csv += (csv.empty() ? "" : ",") + std::to_string(gid);
        }
    const std::string cell = std::to_string(kCell);
    return "<map orientation=\"orthogonal\" width=\"" + std::to_string(kColumns) + "\" height=\"" +
           std::to_string(kRows) + "\" tilewidth=\"" + cell + "\" tileheight=\"" + cell +
           "\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"" + cell + "\" tileheight=\"" +
           std::to_string(tileHeight) + "\"><image source=\"tiles.png\"/></tileset><layer name=\"g\" width=\"" +
           std::to_string(kColumns) + "\" height=\"" + std::to_string(kRows) + "\">" + layerProperties +
           "<data encoding=\"csv\">" + csv + "</data></layer></map>";
}

class TMXCullingTest : public RendererFixture {
protected:
    void TearDown() override
    {
        drainPool();
        RendererFixture::TearDown();
    }

    std::vector<std::uint8_t> drawnPixels(Node* map)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        map->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
        return readPixels(0, 0, kSize, kSize);
    }

    // Every quad of the layer's atlas, as the layer drew before it culled.
    std::vector<std::uint8_t> everyQuad(Node* map, TMXLayer* layer)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        BatchCommand all;
        all.init(0, layer->getGLProgram(), layer->getBlendFunc(), layer->getTextureAtlas(),
                 map->getNodeToParentTransform() * layer->getNodeToParentTransform(), 0);
        renderer->addCommand(&all, nullptr);
        renderer->render();
        return readPixels(0, 0, kSize, kSize);
    }

    static void useProjection(bool perspective)
    {
        Mat4 projection;
        if (perspective) {
            // As the director's 3D projection sets it up for a window of kSize.
            const float eye = kSize / 2 / std::tan(30 * 3.14159265f / 180);
            Mat4 lookAt;
            Mat4::createPerspective(60, 1, 10, eye + kSize / 2, &projection);
            Mat4::createLookAt(Vec3(kSize / 2, kSize / 2, eye), Vec3(kSize / 2, kSize / 2, 0), Vec3(0, 1, 0), &lookAt);
            projection = projection * lookAt;
        } else {
            Mat4::createOrthographicOffCenter(0, kSize, 0, kSize, -1024, 1024, &projection);
        }
        Director::getInstance()->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    }
};

struct View {
    const char* name;
    Vec2 position;
    Vec2 scale;
    float rotation;
    bool perspective;
    bool axisAligned; // whether the layer can cull under this view
};

const View kViews[] = {
    {"at the origin", Vec2(0, 0), Vec2(1, 1), 0, false, true},
    {"inside the map", Vec2(-57, -31), Vec2(1, 1), 0, false, true},
    {"off the left and bottom", Vec2(40, 25), Vec2(1, 1), 0, false, true},
    {"off the right and top", Vec2(-130, -90), Vec2(1, 1), 0, false, true},
    {"past the view", Vec2(200, 0), Vec2(1, 1), 0, false, true},
    {"scaled up", Vec2(-70, -50), Vec2(2.5f, 2.5f), 0, false, true},
    {"scaled down, half off", Vec2(-30, 5), Vec2(0.3f, 0.4f), 0, false, true},
    {"mirrored", Vec2(100, -20), Vec2(-1, 1), 0, false, true},
    {"turned", Vec2(30, -40), Vec2(1, 1), 30, false, false},
    {"under a perspective", Vec2(-20, -22), Vec2(1, 1), 0, true, true},
};

struct Edit {
    const char* name;
    // Given the layer and a way to draw a frame between its steps.
    std::function<void(TMXLayer*, const std::function<void()>&)> apply;
    bool keepsGridOrder;
    const char* layerProperties;
};

const Edit kEdits[] = {
    {"as loaded", [](TMXLayer*, const auto&) {}, true, ""},
    {"a tile removed", [](TMXLayer* layer, const auto&) { layer->removeTileAt(Vec2(16, 10)); }, true, ""},
    {"a tile changed", [](TMXLayer* layer, const auto&) { layer->setTileGID(8, Vec2(17, 11)); }, true, ""},
    {"an empty cell filled", [](TMXLayer* layer, const auto&) { layer->setTileGID(3, Vec2(0, 0)); }, true, ""},
    {"a tile taken as a sprite, left in place",
     [](TMXLayer* layer, const auto&) { ASSERT_NE(layer->getTileAt(Vec2(15, 12)), nullptr); }, false, ""},
    // A tile far from the others brought into every view.
    {"a tile sprite moved",
     [](TMXLayer* layer, const auto&) {
         Sprite* tile = layer->getTileAt(Vec2(39, 0));
         ASSERT_NE(tile, nullptr);
         tile->setPosition(Vec2(8, 8));
     },
     false, ""},
    {"a tile sprite's z changed",
     [](TMXLayer* layer, const auto&) {
         Sprite* tile = layer->getTileAt(Vec2(20, 14));
         ASSERT_NE(tile, nullptr);
         tile->setLocalZOrder(-3);
     },
     false, ""},
    {"a tile sprite removed after its z changed",
     [](TMXLayer* layer, const std::function<void()>& frame) {
         layer->getTileAt(Vec2(20, 14))->setLocalZOrder(-3);
         frame(); // the sort at the visit moves quads
         layer->removeTileAt(Vec2(20, 14));
     },
     false, ""},
    {"a quad written from outside",
     [](TMXLayer* layer, const auto&) {
         V3F_C4B_T2F_Quad quad = layer->getTextureAtlas()->getQuads()[0];
         for (V3F_C4B_T2F* corner : {&quad.bl, &quad.br, &quad.tl, &quad.tr})
             corner->vertices += Vec3(60, -40, 0);
         layer->getTextureAtlas()->updateQuad(quad, 0);
     },
     false, ""},
    {"a vertex z per row", [](TMXLayer*, const auto&) {}, false,
     "<properties><property name=\"ge_vertexz\" value=\"automatic\"/></properties>"},
    {"one vertex z for the layer", [](TMXLayer*, const auto&) {}, true,
     "<properties><property name=\"ge_vertexz\" value=\"-7\"/></properties>"},
};

} // namespace

// Each edit under each view: the frame the layer draws is the frame of all
// its quads, and a layer still in grid order draws fewer of them.
TEST_F(TMXCullingTest, FramesShowWhatEveryQuadShows)
{
    for (const int tileHeight : {kCell, kCell * 3}) {
        const std::string folder = tileset(tileHeight);
        for (const Edit& edit : kEdits) {
            for (const View& view : kViews) {
                SCOPED_TRACE(std::string(edit.name) + ", " + view.name + ", tiles " + std::to_string(tileHeight) +
                             " high");
                TMXTiledMap* map = TMXTiledMap::createWithXML(mapText(tileHeight, edit.layerProperties), folder);
                ASSERT_NE(map, nullptr);
                TMXLayer* layer = map->getLayer("g");
                ASSERT_NE(layer, nullptr);
                useProjection(view.perspective);
                map->setPosition(view.position);
                map->setScaleX(view.scale.x);
                map->setScaleY(view.scale.y);
                map->setRotation(view.rotation);
                drawnPixels(map); // a frame before the edit, as a game would have drawn
                edit.apply(layer, [&] { drawnPixels(map); });

                renderer->clearDrawStats();
                const std::vector<std::uint8_t> frame = drawnPixels(map);
                const std::int64_t drawn = renderer->getDrawnVertices() / 6;
                const std::vector<std::uint8_t> whole = everyQuad(map, layer);
                EXPECT_TRUE(frame == whole);
                const std::int64_t quads = layer->getTextureAtlas()->getTotalQuads();
                if (edit.keepsGridOrder && view.axisAligned)
                    EXPECT_LT(drawn, quads);
                else
                    EXPECT_EQ(drawn, quads);
                drainPool();
            }
        }
    }
    useProjection(false);
}

// A big map under a small view draws about the view's tiles, in a draw per
// row the view crosses, wherever the map is moved to.
TEST_F(TMXCullingTest, DrawsAboutTheTilesInView)
{
    const int side = 512;
    std::string csv;
    for (int i = 0; i < side * side; ++i)
        csv += i ? ",1" : "1";
    const std::string text = "<map orientation=\"orthogonal\" width=\"512\" height=\"512\" tilewidth=\"4\" "
                             "tileheight=\"4\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"4\" tileheight=\"4\">"
                             "<image source=\"tiles.png\"/></tileset><layer name=\"g\" width=\"512\" height=\"512\">"
                             "<data encoding=\"csv\">" +
                             csv + "</data></layer></map>";
    TMXTiledMap* map = TMXTiledMap::createWithXML(text, tileset(kCell));
    ASSERT_NE(map, nullptr);
    // 16 x 16 cells fill the view; with a cell of margin on each side, one
    // for a tile's reach and one for a view between cells, at most 22 x 22.
    for (const Vec2& at : {Vec2(0, 0), Vec2(-1000.5f, -1500.25f), Vec2(-2048 + 64, -2048 + 64), Vec2(-700, -30.75f)}) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        map->setPosition(at);
        renderer->clearDrawStats();
        const std::uint64_t before = GL::callCounts().drawCalls;
        glClear(GL_COLOR_BUFFER_BIT);
        map->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
        EXPECT_LE(renderer->getDrawnVertices() / 6, 22 * 22);
        EXPECT_GE(renderer->getDrawnVertices() / 6, 16 * 16);
        EXPECT_LE(GL::callCounts().drawCalls - before, 22u);
    }
}

// Removing a tile whose sprite's exit handler takes the layer off the map
// lets the layer go during the removal: what the layer does after it must
// find the layer alive (an address sanitizer build shows a use after free).
TEST_F(TMXCullingTest, ATileSpriteThatLetsTheLayerGoEndsTheEditSafely)
{
    TMXTiledMap* map = TMXTiledMap::createWithXML(mapText(kCell, ""), tileset(kCell));
    ASSERT_NE(map, nullptr);
    const Retained<TMXTiledMap> keepMap(map);
    drainPool(); // the map alone holds its layer
    map->onEnter();
    TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    Sprite* tile = layer->getTileAt(Vec2(1, 0));
    ASSERT_NE(tile, nullptr);
    tile->setOnExitCallback([map, layer] { map->removeChild(layer, true); });
    drainPool();
    layer->removeTileAt(Vec2(1, 0));
    EXPECT_EQ(map->getLayer("g"), nullptr);
    map->onExit();
}

} // namespace test
} // namespace ge
