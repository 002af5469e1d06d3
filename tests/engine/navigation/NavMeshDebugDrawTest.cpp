#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "NavFixture.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/navigation/NavMeshDebugDraw.h"
#include "engine/scene/Camera.h"
#include "tests/engine/renderer/RendererFixture.h"

using ge::NavMeshDebugDraw;

namespace {

using Prim = NavMeshDebugDraw::Primitive;

std::vector<std::uint32_t> typesOf(const NavMeshDebugDraw& dd)
{
    std::vector<std::uint32_t> types;
    for (const Prim& p : dd.getPrimitives())
        types.push_back(p.type);
    return types;
}

int countOf(const NavMeshDebugDraw& dd, std::uint32_t type)
{
    int n = 0;
    for (const Prim& p : dd.getPrimitives())
        n += p.type == type;
    return n;
}

// Primitives that hold vertices and are not points: one draw each.
std::uint64_t drawableOf(const NavMeshDebugDraw& dd)
{
    std::uint64_t n = 0;
    for (const Prim& p : dd.getPrimitives())
        n += p.type != NavMeshDebugDraw::POINTS && p.end > p.start;
    return n;
}

} // namespace

TEST(NavMeshDebugDraw, CollectsPrimitivesOfColouredVertices)
{
    NavMeshDebugDraw dd;
    const float p[3] = {1, 2, 3};
    const float uv[2] = {0, 0};
    dd.vertex(p, 0xffffffff); // no open primitive: dropped
    dd.begin(DU_DRAW_LINES, 3.0f);
    dd.vertex(p, duRGBA(255, 0, 51, 102));
    dd.begin(DU_DRAW_TRIS); // ignored: the lines stay open
    dd.vertex(4, 5, 6, 0);
    dd.vertex(p, 0, uv); // textured: dropped
    dd.vertex(1, 1, 1, 0, 0, 0);
    dd.end();
    dd.end(); // nothing open
    dd.depthMask(false);
    dd.begin(DU_DRAW_TRIS);
    dd.vertex(p, 0);
    dd.end();
    dd.begin(DU_DRAW_POINTS);
    dd.end();
    dd.begin(DU_DRAW_QUADS); // any other kind is collected as points
    dd.end();

    ASSERT_EQ(dd.getVertices().size(), 3u);
    const auto& v = dd.getVertices()[0];
    EXPECT_FLOAT_EQ(v.position[2], 3.0f);
    EXPECT_FLOAT_EQ(v.color[0], 1.0f);
    EXPECT_FLOAT_EQ(v.color[1], 0.0f);
    EXPECT_NEAR(v.color[2], 0.2f, 1e-6f);
    EXPECT_NEAR(v.color[3], 0.4f, 1e-6f);
    EXPECT_EQ(typesOf(dd), (std::vector<std::uint32_t>{NavMeshDebugDraw::LINES, NavMeshDebugDraw::TRIANGLES,
                                                       NavMeshDebugDraw::POINTS, NavMeshDebugDraw::POINTS}));
    const Prim& lines = dd.getPrimitives()[0];
    EXPECT_EQ(lines.start, 0u);
    EXPECT_EQ(lines.end, 2u);
    EXPECT_FLOAT_EQ(lines.size, 3.0f);
    EXPECT_TRUE(lines.depthMask);
    EXPECT_FALSE(dd.getPrimitives()[1].depthMask);

    dd.clear();
    EXPECT_TRUE(dd.getVertices().empty());
    EXPECT_TRUE(dd.getPrimitives().empty());
}

class NavMeshDebugDrawPixels : public ge::test::RendererFixture {
protected:
    // Looking down on the arena's 20 x 20 floor (x to the right, z down the
    // screen), so that 64 pixels span 20 units.
    void lookDown()
    {
        ge::Mat4 m;
        m.m[0] = 2.0f / 20.0f;
        m.m[12] = -1.0f;
        m.m[5] = 0.0f;
        m.m[9] = -2.0f / 20.0f;
        m.m[13] = 1.0f;
        m.m[10] = 0.0f;
        m.m[6] = 0.01f;
        ge::Director::getInstance()->loadMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, m);
    }

    // The pixel over the world point (x, 0, z).
    ge::test::RGBA over(float x, float z) { return ge::test::pixelAt(int(x / 20 * kSize), int((20 - z) / 20 * kSize)); }
};

TEST_F(NavMeshDebugDrawPixels, DrawsTheWalkableFloorButNotTheWall)
{
    ge::NavMesh* mesh = ge::NavMesh::create(navtest::arenaNavPath(), navtest::arenaGeomPath());
    ASSERT_NE(mesh, nullptr);
    lookDown();

    // Switched off: nothing is queued or drawn.
    mesh->debugDraw(renderer);
    renderer->render();
    EXPECT_EQ(ge::GL::callCounts().drawCalls, 0u);
    EXPECT_EQ(over(5, 5).a, 0);

    mesh->setDebugDrawEnable(true);
    ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
    mesh->addNavMeshAgent(agent);
    mesh->debugDraw(renderer);
    renderer->render();
    const NavMeshDebugDraw& dd = mesh->getDebugDrawer();
    EXPECT_GE(countOf(dd, NavMeshDebugDraw::TRIANGLES), 2); // the mesh, the agent's cylinder
    EXPECT_GE(countOf(dd, NavMeshDebugDraw::LINES), 3); // mesh outlines, agent rings, the link
    EXPECT_EQ(ge::GL::callCounts().drawCalls, drawableOf(dd));
    EXPECT_EQ(renderer->getDrawnBatches(), static_cast<std::int64_t>(drawableOf(dd)));
    EXPECT_GT(over(5, 5).a, 0);
    EXPECT_GT(over(15, 5).a, 0);
    EXPECT_EQ(over(10, 5).a, 0); // the wall is cut out of the floor
    mesh->removeNavMeshAgent(agent);
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

// The renderer holds a mesh whose view is queued: dropped in that frame, it
// is drawn, then goes.
TEST_F(NavMeshDebugDrawPixels, AMeshDroppedWithItsViewQueuedGoesOnceTheFrameIsDrawn)
{
    ge::NavMesh* mesh = ge::NavMesh::create(navtest::arenaNavPath(), navtest::arenaGeomPath());
    ASSERT_NE(mesh, nullptr);
    mesh->setDebugDrawEnable(true);
    mesh->debugDraw(renderer);
    const ge::WeakHandle<ge::NavMesh> weak = mesh;
    ge::PoolManager::getInstance()->getCurrentPool()->clear(); // no one else holds the mesh
    EXPECT_NE(weak.get(), nullptr);
    renderer->render();
    EXPECT_GT(ge::GL::callCounts().drawCalls, 0u);
    EXPECT_EQ(weak.get(), nullptr);
}

class NavMeshSceneDebugView : public NavFixture {};

TEST_F(NavMeshSceneDebugView, TheSceneDrawsTheViewOnlyWithItsDebugCamera)
{
    navMesh->setDebugDrawEnable(true);
    director->setNextDeltaTimeZero(true);
    director->drawScene();
    EXPECT_TRUE(navMesh->getDebugDrawer().getPrimitives().empty());

    scene->setNavMeshDebugCamera(scene->getDefaultCamera());
    director->setNextDeltaTimeZero(true);
    director->drawScene();
    EXPECT_FALSE(navMesh->getDebugDrawer().getPrimitives().empty());

    // Switched off, the last view is left as it was and nothing is added.
    navMesh->setDebugDrawEnable(false);
    const std::size_t before = navMesh->getDebugDrawer().getVertices().size();
    director->drawScene();
    EXPECT_EQ(navMesh->getDebugDrawer().getVertices().size(), before);
}

// A freed camera's address can come back as a new camera: the scene keeps the
// chosen one alive instead.
TEST_F(NavMeshSceneDebugView, TheSceneKeepsItsDebugCameraAlive)
{
    ge::Camera* camera = ge::Camera::create();
    ASSERT_NE(camera, nullptr);
    const unsigned int before = camera->getReferenceCount();
    scene->setNavMeshDebugCamera(camera);
    EXPECT_EQ(camera->getReferenceCount(), before + 1);
    scene->setNavMeshDebugCamera(nullptr);
    EXPECT_EQ(camera->getReferenceCount(), before);
}
