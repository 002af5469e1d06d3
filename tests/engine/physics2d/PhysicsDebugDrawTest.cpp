/*
 * Renders the physics debug view into a headless GL surface and reads pixels back to check it.
 * SetUp() builds the view and a physics scene whose units map one to one to pixels. A test then
 * sets a draw mask, steps the world so that it rebuilds its drawing, renders a frame and compares
 * single pixels through near(). The pixel reads depend on that order, because a step alone changes
 * the drawing but not the rendered image.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>

#include <cstdlib>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "tests/support/GLTestContext.h"

using namespace ge;

namespace {

// A running physics scene on a 64 x 64 headless view, one point a pixel,
// black background; the world steps by hand.
class PhysicsDebugDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        director = Director::getInstance();
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        GLViewImpl* view = GLViewImpl::createWithRect("physics", Rect(0, 0, 64, 64));
        // Skipping leaves SetUp() at once and the test body does not run, but TearDown() still
        // does. The director is therefore fetched before this point.
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        view->setDesignResolutionSize(64, 64, ResolutionPolicy::EXACT_FIT);
        director->setProjection(Director::Projection::_2D);
        scene = Scene::createWithPhysics();
        director->runWithScene(scene);
        frame();
        world = scene->getPhysicsWorld();
        world->setAutoStep(false);
        world->setGravity(Vec2::ZERO);
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ScriptEngineRegistry::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void frame()
    {
        // A frame with zero delta draws without advancing time. This matters for the frame in
        // SetUp(), which runs while automatic stepping is still on.
        director->setNextDeltaTimeZero(true);
        director->drawScene();
    }

    PhysicsBody* addBody(PhysicsBody* body, const Vec2& at)
    {
        Node* node = Node::create();
        node->setPosition(at);
        node->setPhysicsBody(body);
        scene->addChild(node);
        return body;
    }

    // Steps the world (which redraws its view) and draws a frame.
    void stepAndDraw()
    {
        world->update(1.0f / 60);
        frame();
    }

    static ::testing::AssertionResult near(test::RGBA p, int r, int g, int b)
    {
        // Allows 3 levels per channel for rounding in the blending: 0.75 × 0.3 × 255 is 57.4, so
        // neither 57 nor 58 is a failure.
        if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                             << ") wanted (" << r << ", " << g << ", " << b << ")";
    }

    Director* director = nullptr;
    Scene* scene = nullptr;
    PhysicsWorld* world = nullptr;
};

// The fill colours at 30% over black.
constexpr int kAwake = 57; // 0.75 × 0.3 × 255
constexpr int kSensor = 77; // 1 × 0.3 × 255

TEST_F(PhysicsDebugDrawTest, ShapesAreFilledWithARedOutline)
{
    // The circle covers x from 8 to 32 and the box from 40 to 56, so they do not overlap and each
    // sample falls on one shape, on the rim at x = 32 or on bare background.
    addBody(PhysicsBody::createCircle(12), Vec2(20, 32));
    PhysicsBody* sensor = addBody(PhysicsBody::createBox(Size(16, 16)), Vec2(48, 32));
    sensor->getShapes().front()->setSensor(true);
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_SHAPE);
    stepAndDraw();
    EXPECT_TRUE(near(test::pixelAt(20, 32), kAwake, 0, 0));
    EXPECT_TRUE(near(test::pixelAt(48, 32), kSensor, kSensor, kSensor));
    // The red outline of the circle on its rim, and black outside.
    EXPECT_GT(test::pixelAt(32, 32).r, 150);
    EXPECT_TRUE(near(test::pixelAt(2, 60), 0, 0, 0));
    // The view lives in the world's scene.
    ASSERT_NE(world->getDebugDrawNode(), nullptr);
    EXPECT_EQ(world->getDebugDrawNode()->getParent(), scene);
}

TEST_F(PhysicsDebugDrawTest, TheViewIsRedrawnFromScratchEachStep)
{
    PhysicsBody* body = addBody(PhysicsBody::createCircle(8), Vec2(16, 32));
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_ALL);
    stepAndDraw();
    EXPECT_TRUE(near(test::pixelAt(16, 32), kAwake, 0, 0));
    // The circle moves from x 8 to 24 over to 40 to 56. The places share no pixel, so anything
    // left at the old centre comes from the earlier drawing.
    body->getNode()->setPosition(48, 32);
    stepAndDraw();
    EXPECT_TRUE(near(test::pixelAt(16, 32), 0, 0, 0));
    EXPECT_TRUE(near(test::pixelAt(48, 32), kAwake, 0, 0));
}

TEST_F(PhysicsDebugDrawTest, ASleepingBodyIsDarkGrey)
{
    // The library refuses to put a body to sleep while the space has no finite sleep threshold.
    cpSpaceSetSleepTimeThreshold(world->getCPSpace(), 0.5);
    PhysicsBody* body = addBody(PhysicsBody::createCircle(12), Vec2(32, 32));
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_SHAPE);
    world->update(0);
    body->setResting(true);
    ASSERT_TRUE(body->isResting());
    // Redraws without stepping, so the body is shown in the very state just asserted.
    world->debugDraw();
    frame();
    EXPECT_TRUE(near(test::pixelAt(32, 32), 15, 15, 15)); // 0.2 × 0.3 × 255
}

TEST_F(PhysicsDebugDrawTest, MaskZeroRemovesTheView)
{
    world->setDebugDrawMask(0); // never drew: only stores
    EXPECT_EQ(world->getDebugDrawNode(), nullptr);
    addBody(PhysicsBody::createCircle(12), Vec2(32, 32));
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_SHAPE);
    stepAndDraw();
    DrawNode* view = world->getDebugDrawNode();
    ASSERT_NE(view, nullptr);
    world->setDebugDrawMask(0);
    EXPECT_EQ(world->getDebugDrawNode(), nullptr);
    // No step comes before this frame, so the pixel turns black because the node has left the
    // scene and not because the world drew something new.
    frame();
    EXPECT_TRUE(near(test::pixelAt(32, 32), 0, 0, 0));
}

} // namespace
