/*
 * Checks grids, parallax nodes and lights in a running GL scene supplied by the fixture. Grid
 * tests build meshes directly and compare their arrays, or hang a grid on a NodeGrid, render with
 * frame() and read pixels back. Parallax tests set node positions and let frame() trigger the
 * recomputation that they then read from the child. Light tests compare directions with rotations
 * and watch the scene's light list as nodes enter and leave. Objects from create() are
 * autoreleased, so the raw pointers stay valid until the current pool is cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SceneGLFixture.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Grid.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Light.h"
#include "engine/scene/NodeGrid.h"
#include "engine/scene/ParallaxNode.h"

using namespace ge;

namespace {

using GridTest = SceneGLFixture;

TEST_F(GridTest, OneCellGridOverAGivenRectangle)
{
    Grid3D* grid = Grid3D::create(Size(1, 1), Rect(0, 0, 480, 320));
    ASSERT_NE(grid, nullptr);
    const std::vector<float> vertices(grid->vertices().begin(), grid->vertices().end());
    // Triples of x, y, z, column by column with y running fastest: (0, 0), (0, 320), (480, 0),
    // (480, 320).
    const std::vector<float> expected = {0, 0, 0, 0, 320, 0, 480, 0, 0, 480, 320, 0};
    EXPECT_EQ(vertices, expected);
    // In that order 0 is bottom left, 1 top left, 2 bottom right and 3 top right. The cell becomes
    // triangles 0-2-1 and 2-3-1, both counter-clockwise, sharing the diagonal from top left to
    // bottom right.
    const std::vector<std::uint16_t> indices(grid->indices().begin(), grid->indices().end());
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 2, 1, 2, 3, 1}));

    // Flipped: the vertex at y = 0 takes v = content height / texture height (1 here).
    grid->setTextureFlipped(true);
    // Texture coordinates are u, v pairs in vertex order, so element 1 is the v of the bottom-left
    // vertex.
    EXPECT_FLOAT_EQ(grid->texCoordinates()[1], 1.0f);
}

// A script may put another program in the cache under the grid's key, which
// frees the cached one unless the grid keeps its own reference.
TEST_F(GridTest, GridKeepsItsProgram)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture");
    ASSERT_NE(program, nullptr);
    // The texture takes its own reference to the program: count from after it.
    const std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    auto* texture = new Texture2D();
    texture->autorelease();
    ASSERT_TRUE(texture->initWithData(pixels.data(), static_cast<std::int64_t>(pixels.size()),
                                      Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4)));
    const auto before = program->getReferenceCount();
    Grid3D* grid = Grid3D::create(Size(1, 1), texture, false);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(program->getReferenceCount(), before + 1);
    // The pool holds the texture as well as the grid. Without this reference, clearing it could
    // free the texture along with its own hold on the program, and the count would no longer
    // measure the grid alone.
    texture->retain();
    PoolManager::getInstance()->getCurrentPool()->clear(); // frees the grid
    EXPECT_EQ(program->getReferenceCount(), before);
    texture->release();
}

TEST_F(GridTest, ReuseCopiesTheVerticesForTheGivenNumberOfFrames)
{
    Grid3D* grid = Grid3D::create(Size(2, 2));
    ASSERT_NE(grid, nullptr);
    // Each reuse() copies the current vertices over the originals and uses up one of the two
    // turns. Frames 1 and 2 therefore store x = 1 and x = 2, while frame 3 finds no turn left and
    // the original stays at 2.
    grid->setReuseGrid(2);
    for (int frameNo = 1; frameNo <= 3; ++frameNo) {
        grid->setVertex(Vec2(1, 1), Vec3(static_cast<float>(frameNo), 0, 0));
        grid->reuse();
        EXPECT_EQ(grid->getOriginalVertex(Vec2(1, 1)).x, frameNo <= 2 ? frameNo : 2) << frameNo;
    }
    EXPECT_EQ(grid->getReuseGrid(), 0);
}

TEST_F(GridTest, GridsThatDoNotFitSixteenBitIndicesAreRefused)
{
    // A shared-vertex grid needs (w + 1) * (h + 1) vertices: 256 * 256 = 65536 just fits, 257 *
    // 256 = 65792 does not. A tiled grid needs four per tile: 128 * 128 * 4 = 65536 fits, 129 *
    // 128 * 4 = 66048 does not. Zero, negative, huge and NaN sizes must be refused too; converting
    // a float that an integer cannot hold is undefined behaviour.
    const struct {
        Size size;
        bool tiled;
        bool made;
    } cases[] = {
        {Size(255, 255), false, true}, // 65536 vertices: the last index is 65535
        {Size(256, 255), false, false},  {Size(1000, 1000), false, false}, {Size(128, 128), true, true}, // 16384 tiles
        {Size(129, 128), true, false},   {Size(0, 4), false, false},       {Size(-3, 4), true, false},
        {Size(-1e30f, 4), false, false}, {Size(4, 1e30f), true, false},    {Size(std::nanf(""), 4), false, false},
    };
    for (const auto& c : cases) {
        GridBase* grid = c.tiled ? static_cast<GridBase*>(TiledGrid3D::create(c.size))
                                 : static_cast<GridBase*>(Grid3D::create(c.size));
        EXPECT_EQ(grid != nullptr, c.made) << c.size.width << " x " << c.size.height << (c.tiled ? " tiled" : "");
    }
    // Indices never wrap: the largest grid addresses its last vertex.
    Grid3D* largest = Grid3D::create(Size(255, 255));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(*std::max_element(largest->indices().begin(), largest->indices().end()), 65535);
}

// A script may size the window up to 100,000 points a side; a grid grabs
// the window into a texture, which cannot hold one beyond the GL limits.
TEST_F(GridTest, AWindowBeyondATextureMakesNoGrid)
{
    GLView* view = director->getOpenGLView();
    for (const float side : {1e5f, 40000.0f}) {
        view->setDesignResolutionSize(side, side, ResolutionPolicy::EXACT_FIT);
        EXPECT_EQ(Grid3D::create(Size(2, 2)), nullptr) << side;
    }
    // The same call succeeds once the view is back at kSize, which ties the refusals above to the
    // window's size.
    view->setDesignResolutionSize(kSize, kSize, ResolutionPolicy::EXACT_FIT);
    EXPECT_NE(Grid3D::create(Size(2, 2)), nullptr);
}

TEST_F(GridTest, AccessOutsideTheGridIsRefused)
{
    Grid3D* grid = Grid3D::create(Size(2, 2));
    TiledGrid3D* tiled = TiledGrid3D::create(Size(2, 2));
    ASSERT_TRUE(grid && tiled);
    const float nan = std::nanf("");
    // A 2 x 2 grid has three vertices along each axis, so 0 to 2 are valid and 3 is the first
    // index past the end. A refused read gives a zero vector, which also shows that the (1, 2, 3)
    // just written was not stored there.
    for (const Vec2& p :
         {Vec2(-1, 0), Vec2(3, 0), Vec2(0, 3), Vec2(1e9f, 0), Vec2(1e30f, 0), Vec2(0, -1e30f), Vec2(nan, nan)}) {
        grid->setVertex(p, Vec3(1, 2, 3));
        EXPECT_EQ(grid->getVertex(p), Vec3());
    }
    // Tiles are counted by cell, so only 0 and 1 are valid here: (2, 0) names a vertex of the
    // other grid but no tile of this one.
    for (const Vec2& p : {Vec2(2, 0), Vec2(0, 2), Vec2(-1, -1), Vec2(-1e30f, 0), Vec2(0, 1e30f), Vec2(nan, 0)}) {
        tiled->setTile(p, TiledGrid3D::Quad3{});
        EXPECT_EQ(tiled->getTile(p).tr, Vec3());
    }
    // The tile is a copy, and setTile() changes the current mesh but not the original, so the two
    // differ by exactly the 5 added here.
    TiledGrid3D::Quad3 tile = tiled->getOriginalTile(Vec2(1, 1));
    tile.tr.x += 5;
    tiled->setTile(Vec2(1, 1), tile);
    EXPECT_EQ(tiled->getTile(Vec2(1, 1)).tr.x, tiled->getOriginalTile(Vec2(1, 1)).tr.x + 5);
}

TEST_F(GridTest, NodeGridDrawsItsTargetThroughTheMesh)
{
    NodeGrid* node = NodeGrid::create();
    // The target covers the lower 32 rows and the child lies over its bottom-left 16 x 16 corner.
    // Pixel (40, 10) thus shows the target alone, (8, 8) the child on top, and (40, 50) the empty
    // background.
    node->setTarget(LayerColor::create(Color4B(255, 0, 0, 255), 64, 32));
    node->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 16, 16));
    scene->addChild(node);

    // Without a grid, or with an inactive one, everything draws normally.
    frame();
    EXPECT_RGB(pixel(40, 10), 255, 0, 0);
    EXPECT_RGB(pixel(8, 8), 0, 255, 0);
    Grid3D* grid = Grid3D::create(Size(1, 1));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    frame();
    EXPECT_RGB(pixel(40, 10), 255, 0, 0);

    // Active and untouched: the same picture, drawn from the grid's texture.
    grid->setActive(true);
    frame();
    EXPECT_RGB(pixel(40, 10), 255, 0, 0);
    EXPECT_RGB(pixel(8, 8), 0, 255, 0);
    EXPECT_RGB(pixel(40, 50), 0, 0, 0);

    // Pull the top-right corner to the centre: the mesh leaves that corner empty.
    grid->setVertex(Vec2(1, 1), Vec3(32, 32, 0));
    // With its corner at (32, 32), the upper triangle collapses onto the diagonal and only points
    // with x + y below 64 are covered. Pixel (60, 20) sums to 80 and stays black; (4, 4) sums to 8
    // and is drawn.
    frame();
    EXPECT_RGB(pixel(60, 20), 0, 0, 0);
    EXPECT_RGB(pixel(4, 4), 0, 255, 0);

    // Switching the grid off bypasses the mesh, so the corner moved above no longer affects the
    // picture.
    grid->setActive(false);
    frame();
    EXPECT_RGB(pixel(60, 20), 255, 0, 0);
}

TEST_F(GridTest, TiledGridMovesTilesApart)
{
    NodeGrid* node = NodeGrid::create();
    node->setTarget(LayerColor::create(Color4B(0, 0, 255, 255)));
    scene->addChild(node);
    TiledGrid3D* grid = TiledGrid3D::create(Size(2, 2));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    grid->setActive(true);
    // Each tile is 32 x 32 and has its own four corners. Moving this one by 16 puts it at x = -16
    // to 16 and opens a gap from 16 to 32 without stretching its neighbours.
    TiledGrid3D::Quad3 tile = grid->getOriginalTile(Vec2(0, 0));
    for (Vec3* v : {&tile.bl, &tile.br, &tile.tl, &tile.tr})
        v->x -= 16;
    grid->setTile(Vec2(0, 0), tile);
    frame();
    EXPECT_RGB(pixel(20, 10), 0, 0, 0); // the bottom-left tile moved left
    EXPECT_RGB(pixel(10, 10), 0, 0, 255);
    EXPECT_RGB(pixel(20, 50), 0, 0, 255);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2); // the layer into the texture, then the tiles
}

using ParallaxTest = SceneGLFixture;

TEST_F(ParallaxTest, ChildrenFollowTheirRatioOfTheAbsolutePosition)
{
    Node* parent = Node::create();
    ParallaxNode* parallax = ParallaxNode::create();
    parent->addChild(parallax);
    parallax->setPosition(100, 0);
    Node* child = Node::create();
    // The child's position is absolute * ratio - absolute + offset. With the parallax node at
    // (100, 0), x is 50 - 100 + 10 = -40 and y is 0 - 0 + 20 = 20.
    parallax->addChild(child, 0, Vec2(0.5f, 1), Vec2(10, 20));
    EXPECT_EQ(child->getPosition(), Vec2(-40, 20));
    scene->addChild(parent);

    // Moving an ancestor counts too, because the absolute position becomes (110, 10). x is now 55
    // - 110 + 10 = -45, while a ratio of 1 keeps y at its offset of 20.
    parent->setPosition(10, 10);
    frame();
    EXPECT_EQ(child->getPosition(), Vec2(110 * 0.5f - 110 + 10, 20));

    // A move below the tolerance recomputes nothing.
    child->setPosition(0, 0);
    parallax->setPosition(100 + 1e-8f, 0);
    frame();
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));

    // Plain addChild forms add nothing.
    Node* ignored = Node::create();
    parallax->addChild(ignored, 0, 7);
    EXPECT_EQ(ignored->getParent(), nullptr);

    // Removal takes only the first record of the child.
    parallax->removeChild(child, true);
    EXPECT_EQ(parallax->getParallaxArray().size(), 0u);
    Node* again = Node::create();
    parallax->addChild(again, 0, Vec2(1, 1), Vec2(0, 0));
    // This must drop the parallax records along with the children, otherwise the record of the
    // removed node would still be first in the array below.
    parallax->removeAllChildrenWithCleanup(true);
    Node* last = Node::create();
    parallax->addChild(last, 0, Vec2(1, 1), Vec2(0, 0));
    ASSERT_EQ(parallax->getParallaxArray().size(), 1u);
    EXPECT_EQ(parallax->getParallaxArray().at(0)->getChild(), last);
}

using LightTest = SceneGLFixture;

TEST_F(LightTest, DirectionsAndAngles)
{
    // An unrotated light points along negative z, so this direction needs no rotation.
    DirectionLight* ahead = DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 255, 255));
    EXPECT_EQ(ahead->getRotation3D(), Vec3(0, 0, 0));
    const Vec3 d = ahead->getDirection();
    EXPECT_NEAR(d.x, 0, 1e-6);
    EXPECT_NEAR(d.y, 0, 1e-6);
    EXPECT_NEAR(d.z, -1, 1e-6);
    // Turning negative z towards positive x takes -90 degrees about y. The direction is derived
    // back from the rotation, hence the tolerances.
    DirectionLight* right = DirectionLight::create(Vec3(1, 0, 0), Color3B(255, 0, 0));
    EXPECT_NEAR(right->getRotation3D().y, -90, 1e-4);
    EXPECT_NEAR(right->getDirection().x, 1, 1e-5);
    EXPECT_EQ(right->getColor(), Color3B(255, 0, 0));

    SpotLight* spot = SpotLight::create(Vec3(0, -1, 0), Vec3(1, 2, 3), Color3B(), 0.5f, 1.0f, 100);
    // The angles are in radians: cos(0.5) is about 0.8776.
    EXPECT_FLOAT_EQ(spot->getCosInnerAngle(), 0.87758255f);
    EXPECT_EQ(spot->getPosition3D(), Vec3(1, 2, 3));
    EXPECT_NEAR(spot->getDirection().y, -1, 1e-5);
    EXPECT_EQ(spot->getLightType(), LightType::SPOT);
    EXPECT_EQ(PointLight::create(Vec3(), Color3B(), 5)->getRange(), 5.0f);
    EXPECT_EQ(AmbientLight::create(Color3B(1, 2, 3))->getLightType(), LightType::AMBIENT);
}

TEST_F(LightTest, LightsJoinTheSceneWhileTheyAreInIt)
{
    Node* holder = Node::create();
    PointLight* light = PointLight::create(Vec3(), Color3B(255, 255, 255), 10);
    // A parent outside the scene is not enough: the light is listed only once its holder joins the
    // scene.
    holder->addChild(light);
    EXPECT_TRUE(scene->getLights().empty());
    scene->addChild(holder);
    ASSERT_EQ(scene->getLights().size(), 1u);
    EXPECT_EQ(scene->getLights()[0], light);
    light->onEnter(); // entering again does not list it twice
    EXPECT_EQ(scene->getLights().size(), 1u);
    AmbientLight* ambient = AmbientLight::create(Color3B());
    scene->addChild(ambient);
    EXPECT_EQ(scene->getLights().size(), 2u);
    // Removing the holder takes its light off the list as well, and the ambient light moves up to
    // index 0.
    holder->removeFromParent();
    ASSERT_EQ(scene->getLights().size(), 1u);
    EXPECT_EQ(scene->getLights()[0], ambient);
}

} // namespace
