// The 3D physics debug drawing, drawn on an offscreen surface: the world's
// wireframe lines land on the pixels of the box's edges, in one draw call.
#include "tests/engine/renderer/RendererFixture.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/physics3d/Physics3DDebugDrawer.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"

namespace {

using Physics3DDebugDrawTest = ge::test::RendererFixture;

bool lit(int x, int y)
{
    const ge::test::RGBA p = ge::test::pixelAt(x, y);
    return p.r || p.g || p.b;
}

TEST_F(Physics3DDebugDrawTest, WireframeLinesDrawTheBoxEdgesInOneBatch)
{
    ge::Physics3DWorldInfo info;
    info.debugDrawEnabled = true;
    ge::Physics3DWorld* world = ge::Physics3DWorld::create(&info);
    world->retain();
    // A 40-unit box centred at (32.5, 32.5): its edges run along x = 12.5 and 52.5.
    ge::Physics3DRigidBodyInfo bodyInfo;
    bodyInfo.shape = ge::Physics3DShape::createBox(ge::Vec3(40, 40, 40));
    ge::Mat4::createTranslation(32.5f, 32.5f, 0, &bodyInfo.originalTransform);
    ge::Physics3DRigidBody* box = ge::Physics3DRigidBody::create(&bodyInfo);
    world->addPhysics3DObject(box);

    world->debugDraw(renderer);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 24);
    EXPECT_TRUE(lit(12, 32));
    EXPECT_TRUE(lit(52, 32));
    EXPECT_TRUE(lit(32, 12));
    EXPECT_FALSE(lit(32, 32));
    EXPECT_FALSE(lit(5, 5));
    // Depth testing is left off, in GL and in the default state block.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // Removed from the world, the next frame draws nothing.
    world->removePhysics3DObject(box);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer->clearDrawStats();
    world->debugDraw(renderer);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnVertices(), 0);
    EXPECT_FALSE(lit(12, 32));
    world->release();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
