/*
 * Steps a Bullet-backed 3D world by hand and checks motion, ray casts, collision callbacks,
 * constraints, reference counts and debug lines. Most bodies enter the world directly through
 * addBody. Those that must leave along with a node go through addNode, which wraps them in a
 * component. The ownership tests note a reference count before the world takes an object and
 * compare it after removal or destruction. The autorelease pool holds the first reference of
 * created objects, so some tests clear it early to leave the scene, the world or their own retain
 * as the owner.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/physics3d/Physics3DFixture.h"

#include "engine/physics3d/Physics3DConstraint.h"
#include "engine/physics3d/Physics3DDebugDrawer.h"

using ge::Physics3DObject;
using ge::Physics3DRigidBody;
using ge::Physics3DShape;
using ge::Vec3;

namespace {

using Physics3DWorldTest = Physics3DFixture;

// Height after n fixed steps of free fall from y0 (the library integrates
// velocity first, then position).
float fallen(float y0, int n)
{
    // After step k the speed is 9.8 * dt * k, and that speed moves the body for the whole step, so
    // the drop sums 1 to n as n(n + 1) / 2. For n = 3 from 100 this gives 100 - 9.8 * 6 / 3600,
    // about 99.984.
    const float dt = 1.0f / 60.0f;
    return y0 - 9.8f * dt * dt * n * (n + 1) / 2.0f;
}

TEST_F(Physics3DWorldTest, BodiesFallAndComeToRestOnAHeightfieldAndAMesh)
{
    // A flat 8 x 8 heightfield at y = 0 on the left, a flat two-triangle mesh
    // at y = 0 on the right.
    const std::vector<float> heights(64, 0.0f);
    // Mass 0 makes the body static. The range of -1 to 1 is symmetric, so centring the heights
    // moves nothing and the surface lies at the body's own y of 0. Eight samples span 7 units,
    // from x = -13.5 to -6.5, with the ball above the middle.
    addBody(Physics3DShape::createHeightfield(8, 8, heights.data(), 1, -1, 1, true, false), 0, Vec3(-10, 0, 0));
    // The shared diagonal runs from (5, -5) to (15, 5) in x and z. At the box's x of 12 it passes
    // z = 2, five units away from the box at z = -3.
    const std::vector<Vec3> square = {Vec3(5, 0, -5), Vec3(5, 0, 5),  Vec3(15, 0, 5),
                                      Vec3(5, 0, -5), Vec3(15, 0, 5), Vec3(15, 0, -5)};
    addBody(Physics3DShape::createMesh(square.data(), 2), 0);
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(1), 1, Vec3(-10, 5, 0));
    // Away from the diagonal edge between the two triangles.
    Physics3DRigidBody* box = addBody(Physics3DShape::createBox(Vec3(1, 1, 1)), 1, Vec3(12, 5, -3));

    // In half a second both drop about 1.27 units, to y = 3.73, so nothing has touched yet and the
    // free fall formula must still hold closely.
    steps(30);
    EXPECT_NEAR(positionOf(ball).y, fallen(5, 30), 1e-3f);
    EXPECT_NEAR(positionOf(box).y, fallen(5, 30), 1e-3f);

    // Three seconds have now passed in total. The fall itself takes less than one, which leaves
    // time to settle.
    steps(150);
    // Radius 1 and half height 0.5 above the ground, where they fell.
    EXPECT_NEAR(positionOf(ball).y, 1.0f, 0.05f);
    EXPECT_NEAR(positionOf(box).y, 0.5f, 0.05f);
    EXPECT_NEAR(positionOf(ball).x, -10, 0.05f);
    // A box landing flat on triangles skids a little while it settles.
    EXPECT_NEAR(positionOf(box).x, 12, 0.5f);
    EXPECT_NEAR(positionOf(box).z, -3, 0.5f);
}

TEST_F(Physics3DWorldTest, ALongFrameAdvancesAtMostThreeFixedSteps)
{
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(1), 1, Vec3(0, 100, 0));
    // One second holds sixty fixed steps, but only three may run, so the ball ends near 99.984.
    world->stepSimulate(1.0f);
    EXPECT_NEAR(positionOf(ball).y, fallen(100, 3), 1e-3f);
}

// With its automatic step off the scene's frame leaves the world as it is,
// each body where it was with its velocity kept; on again, they go on.
TEST_F(Physics3DWorldTest, AutomaticStepOffHoldsTheBodiesUntilItIsOnAgain)
{
    EXPECT_TRUE(world->isAutoStep());
    Physics3DRigidBody* marble = addBody(Physics3DShape::createSphere(1), 1, Vec3(0, 10, 0));
    // The sideways speed gives a motion that gravity does not change, so the last check can
    // predict x from the velocity alone.
    marble->setLinearVelocity(Vec3(3, 0, 0));
    scene->stepPhysicsAndNavigation(kStep);
    const Vec3 before = positionOf(marble);
    const Vec3 velocity = marble->getLinearVelocity();
    world->setAutoStep(false);
    // Fifteen seconds of frames go by. At 3 units a second, a body that still moved would be far
    // away, so exact equality is asked for below.
    for (int i = 0; i < 60; ++i)
        scene->stepPhysicsAndNavigation(0.25f);
    EXPECT_EQ(positionOf(marble), before);
    EXPECT_EQ(marble->getLinearVelocity(), velocity);
    world->setAutoStep(true);
    scene->stepPhysicsAndNavigation(kStep);
    // Only one step's worth of movement, 3 / 60 = 0.05, is allowed after switching on. Time saved
    // up during the pause would run extra steps and carry the marble further.
    EXPECT_NEAR(positionOf(marble).x, before.x + velocity.x * kStep, 1e-3f);
}

TEST_F(Physics3DWorldTest, AddingTwiceKeepsOneEntryAndOneReference)
{
    // Made with body and not addBody, so that both adds below are the test's own and the count
    // starts without the world's reference.
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    const unsigned int before = b->getReferenceCount();
    world->addPhysics3DObject(b);
    world->addPhysics3DObject(b);
    EXPECT_EQ(world->getPhysicsObjects().size(), 1u);
    EXPECT_EQ(b->getReferenceCount(), before + 1);
    world->removePhysics3DObject(b);
    // The second removal must do nothing. Releasing again would take a reference the world does
    // not hold.
    world->removePhysics3DObject(b);
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    EXPECT_EQ(b->getReferenceCount(), before);
}

TEST_F(Physics3DWorldTest, RayCastReportsTheClosestHitAndLeavesAMissUntouched)
{
    addBody(Physics3DShape::createBox(Vec3(2, 2, 2)), 0, Vec3(0, 0, 0));
    Physics3DRigidBody* near = addBody(Physics3DShape::createBox(Vec3(2, 2, 2)), 0, Vec3(0, 5, 0));
    ge::Physics3DRayHit hit;
    // The ray passes down through both boxes. The upper one spans y = 4 to 6, so its top face is
    // the nearest hit, ahead of the lower box's top at y = 1.
    ASSERT_TRUE(world->rayCast(Vec3(0, 20, 0), Vec3(0, -20, 0), &hit));
    EXPECT_EQ(hit.hitObj, near);
    EXPECT_NEAR(hit.hitPosition.y, 6, 1e-4f);
    EXPECT_NEAR(hit.hitNormal.y, 1, 1e-4f);

    // Filled with recognisable values beforehand to show what a miss writes: the object is
    // cleared, while position and normal keep their old contents. A caller must therefore look at
    // the result or at hitObj before using the other two.
    ge::Physics3DRayHit miss;
    miss.hitObj = near;
    miss.hitPosition = Vec3(7, 7, 7);
    miss.hitNormal = Vec3(8, 8, 8);
    EXPECT_FALSE(world->rayCast(Vec3(10, 20, 0), Vec3(10, -20, 0), &miss));
    EXPECT_EQ(miss.hitObj, nullptr);
    EXPECT_EQ(miss.hitPosition, Vec3(7, 7, 7));
    EXPECT_EQ(miss.hitNormal, Vec3(8, 8, 8));
}

TEST_F(Physics3DWorldTest, CollisionCallbacksRunForTheFirstBodyThenTheSecondWithOneRecord)
{
    // The ground's top is at y = 0 and the ball of radius 1 starts at 0.6, so they overlap by 0.4
    // and contact exists from the start.
    Physics3DRigidBody* ground = addBody(Physics3DShape::createBox(Vec3(10, 1, 10)), 0, Vec3(0, -0.5f, 0));
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(1), 1, Vec3(0, 0.6f, 0));
    struct Call {
        Physics3DObject* who;
        // Held only to compare addresses between calls. The number of points is copied during the
        // callback, so the record is never read after the step.
        const ge::Physics3DCollisionInfo* record;
        Physics3DObject* objA;
        size_t points;
    };
    std::vector<Call> calls;
    for (Physics3DRigidBody* b : {ground, ball})
        b->setCollisionCallback([&calls, b](const ge::Physics3DCollisionInfo& info) {
            // The body is captured by value because the loop variable changes, whereas the list is
            // shared by reference.
            calls.push_back({b, &info, info.objA, info.collisionPointList.size()});
        });
    steps(10);
    ASSERT_GE(calls.size(), 2u);
    // The first two entries form one pair: objA is told first, then the other body, and both
    // receive the same record.
    EXPECT_EQ(calls[0].who, calls[0].objA);
    EXPECT_NE(calls[1].who, calls[0].who);
    EXPECT_EQ(calls[1].record, calls[0].record);
    EXPECT_GT(calls[0].points, 0u);
    for (const Call& call : calls)
        EXPECT_TRUE(call.objA == ground || call.objA == ball);
}

TEST_F(Physics3DWorldTest, ACallbackSetOnAListedObjectIsHeardAtTheNextStep)
{
    EXPECT_FALSE(world->needCollisionChecking());
    addBody(Physics3DShape::createBox(Vec3(10, 1, 10)), 0, Vec3(0, -0.5f, 0));
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(1), 1, Vec3(0, 0.6f, 0));
    // This step runs with no callback set, so contact alone must not turn collision checking on.
    steps(1);
    EXPECT_FALSE(world->needCollisionChecking());
    int heard = 0;
    ball->setCollisionCallback([&heard](const ge::Physics3DCollisionInfo&) { ++heard; });
    // The body is already in the world, and setting its callback is enough to switch checking on,
    // without adding it again or waiting for a step.
    EXPECT_TRUE(world->needCollisionChecking());
    steps(5);
    EXPECT_GT(heard, 0);
}

TEST_F(Physics3DWorldTest, ACallbackMayRemoveNodesAndBodiesDuringTheStep)
{
    // Two balls resting on the ground; the first contact removes the ground's
    // node, the ball's node and a free-standing body.
    Physics3DRigidBody* groundBody = body(Physics3DShape::createBox(Vec3(10, 1, 10)), 0);
    ge::Node* ground = addNode(groundBody, Vec3(0, -0.5f, 0));
    Physics3DRigidBody* ballBody = body(Physics3DShape::createSphere(1), 1);
    ge::Node* ball = addNode(ballBody, Vec3(0, 0.6f, 0));
    Physics3DRigidBody* other = addBody(Physics3DShape::createSphere(1), 1, Vec3(3, 0.6f, 0));
    int calls = 0;
    auto removeAll = [&](const ge::Physics3DCollisionInfo& info) {
        // Only the first call removes anything, but each call is counted and goes on to check its
        // record.
        if (calls++ == 0) {
            ground->removeFromParent();
            ball->removeFromParent();
            world->removePhysics3DObject(other);
        }
        // The record stays readable after its objects left the world.
        EXPECT_NE(info.objA, nullptr);
        // Reading through the object shows that it is still alive inside the callback, even though
        // its node or its place in the world is already gone.
        EXPECT_NE(info.objA->getCollisionObject(), nullptr);
    };
    groundBody->setCollisionCallback(removeAll);
    ballBody->setCollisionCallback(removeAll);
    other->setCollisionCallback(removeAll);
    ge::PoolManager::getInstance()->getCurrentPool()->clear(); // the nodes live through the scene only
    steps(5);
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(world->getPhysicsObjects().empty());
    EXPECT_TRUE(world->getComponents().empty());
    // Steps again with everything removed, so that a pointer left behind in the world would be
    // used here.
    steps(5);
}

TEST_F(Physics3DWorldTest, RemovingANodeTakesItsConstraintsOutAndFreesThem)
{
    Physics3DRigidBody* a = body(Physics3DShape::createSphere(1), 1);
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    ge::Node* nodeA = addNode(a, Vec3(0, 0, 0));
    addNode(b, Vec3(0, -3, 0));
    // The pivots are local to each body: 1.5 below a at y = 0 and 1.5 above b at y = -3. Both meet
    // at y = -1.5, so the hinge starts without strain.
    auto* hinge =
        ge::Physics3DHingeConstraint::create(a, b, Vec3(0, -1.5f, 0), Vec3(0, 1.5f, 0), Vec3(0, 0, 1), Vec3(0, 0, 1));
    hinge->retain();
    const unsigned int before = hinge->getReferenceCount();
    world->addPhysics3DConstraint(hinge);
    // Two references are added because the constraint is kept for both of its bodies.
    EXPECT_EQ(hinge->getReferenceCount(), before + 2);
    // Only one of the two nodes leaves, yet the hinge must also be taken from b, whose node stays
    // in the scene. Otherwise b would keep a constraint to a body outside the world.
    nodeA->removeFromParent();
    EXPECT_EQ(a->getConstraintCount(), 0u);
    EXPECT_EQ(b->getConstraintCount(), 0u);
    EXPECT_EQ(hinge->getReferenceCount(), before);
    EXPECT_EQ(a->getPhysicsWorld(), nullptr);
    // Simulates the remaining body, with the hinge still alive through the test's own reference.
    steps(5);
    hinge->release();
}

// A constraint on a body the world does not hold would be kept by the body,
// and keep it, for ever.
TEST_F(Physics3DWorldTest, AConstraintOnABodyOutsideTheWorldIsRefused)
{
    Physics3DRigidBody* inside = addBody(Physics3DShape::createSphere(1), 1);
    Physics3DRigidBody* outside = body(Physics3DShape::createSphere(1), 1);
    // Covers a constraint whose only body is outside and one that joins an inside body to an
    // outside one. A single outside body is enough for refusal.
    for (auto* p2p :
         {ge::Physics3DPointToPointConstraint::create(outside, Vec3(0, 1, 0)),
          ge::Physics3DPointToPointConstraint::create(inside, outside, Vec3(0, -1.5f, 0), Vec3(0, 1.5f, 0))}) {
        const unsigned int before = p2p->getReferenceCount();
        world->addPhysics3DConstraint(p2p);
        EXPECT_EQ(p2p->getReferenceCount(), before);
    }
    // The body inside must not list the refused constraint either, so a refusal leaves no
    // half-made link.
    EXPECT_EQ(inside->getConstraintCount(), 0u);
    EXPECT_EQ(outside->getConstraintCount(), 0u);
}

TEST_F(Physics3DWorldTest, RemovingAllConstraintsBalancesTheReferencesOfSharedOnes)
{
    Physics3DRigidBody* a = addBody(Physics3DShape::createSphere(1), 1);
    Physics3DRigidBody* b = addBody(Physics3DShape::createSphere(1), 1, Vec3(0, -3, 0));
    auto* p2p = ge::Physics3DPointToPointConstraint::create(a, b, Vec3(0, -1.5f, 0), Vec3(0, 1.5f, 0));
    const unsigned int before = p2p->getReferenceCount();
    world->addPhysics3DConstraint(p2p);
    world->addPhysics3DConstraint(p2p);
    // The second add changes nothing: the count goes up by 2 for the two bodies and not by 4.
    EXPECT_EQ(p2p->getReferenceCount(), before + 2);
    // The constraint is listed under both bodies, so clearing must release it twice in all. Once
    // would leak it, and more would take the pool's reference.
    world->removeAllPhysics3DConstraints();
    EXPECT_EQ(a->getConstraintCount(), 0u);
    EXPECT_EQ(b->getConstraintCount(), 0u);
    EXPECT_EQ(p2p->getReferenceCount(), before);
}

TEST_F(Physics3DWorldTest, DestroyingAWorldReleasesObjectsConstraintsAndComponents)
{
    ge::Physics3DWorldInfo info;
    // A world apart from the fixture's, retained so that it outlives the clearing of the pool and
    // dies at the release further down.
    ge::Physics3DWorld* own = ge::Physics3DWorld::create(&info);
    own->retain();
    Physics3DRigidBody* a = body(Physics3DShape::createSphere(1), 1);
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    auto* component = ge::Physics3DComponent::create(a);
    // One body enters through a component and the other directly, so destruction has to undo both
    // ways in.
    component->addToPhysicsWorld(own);
    b->setPhysicsWorld(own);
    own->addPhysics3DObject(b);
    auto* cone = ge::Physics3DConeTwistConstraint::create(a, b, ge::Mat4(), ge::Mat4());
    own->addPhysics3DConstraint(cone);
    own->stepSimulate(kStep);
    // These references keep the three objects readable after the world has gone. They must be
    // taken before the pool is cleared.
    a->retain();
    b->retain();
    component->retain();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(component->getPhysics3DObject(), a);
    // Drops the last reference to the world and so runs its destructor.
    own->release();
    // Only this test's references are left.
    EXPECT_EQ(component->getPhysics3DObject(), nullptr);
    // A count of 1 shows that the world, the component and the constraint have all let go. The
    // world pointers checked below must be null too, since the bodies live on after it.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(a->getPhysicsWorld(), nullptr);
    EXPECT_EQ(b->getPhysicsWorld(), nullptr);
    component->release();
    a->release();
    b->release();
}

TEST_F(Physics3DWorldTest, DebugDrawingAttachesOneDrawerAndCollectsWireframeLines)
{
    EXPECT_FALSE(world->isDebugDrawEnabled());
    world->setDebugDrawEnable(true);
    EXPECT_TRUE(world->isDebugDrawEnabled());
    ge::Physics3DDebugDrawer* drawer = world->getDebugDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->getDebugMode(), 6145);
    world->setDebugDrawEnable(false);
    EXPECT_FALSE(world->isDebugDrawEnabled());
    world->setDebugDrawEnable(true);
    // Switching off and on again keeps the same drawer, so a pointer fetched earlier remains
    // valid.
    EXPECT_EQ(world->getDebugDrawer(), drawer);

    addBody(Physics3DShape::createBox(Vec3(1, 1, 1)), 0);
    world->debugDraw(director->getRenderer());
    // Twelve box edges, opaque whatever colour the library chose.
    EXPECT_EQ(drawer->getVertexCount(), 24);
    for (const auto& vertex : drawer->getVertices())
        EXPECT_EQ(vertex.color[3], 1.0f);
    // Drawing again must give 24 vertices and not 48, so each pass starts from an empty list.
    world->debugDraw(director->getRenderer());
    EXPECT_EQ(drawer->getVertexCount(), 24);
}

TEST_F(Physics3DWorldTest, DebugDrawerGrowsByDoublingAndDrawsContactsAlongTheNormal)
{
    ge::Physics3DDebugDrawer drawer;
    EXPECT_EQ(drawer.getCapacity(), 512);
    // Capacity counts vertices and a line takes two, so 256 lines fill the 512 places exactly
    // without growing. The next line is the first that needs more room.
    for (int i = 0; i < 256; ++i)
        drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    EXPECT_EQ(drawer.getCapacity(), 512);
    drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    EXPECT_EQ(drawer.getCapacity(), 1024);
    // Clearing resets the count but keeps the storage, so later frames need not grow it again.
    drawer.clear();
    EXPECT_EQ(drawer.getVertexCount(), 0);
    EXPECT_EQ(drawer.getCapacity(), 1024);
    // The line runs from the contact along the normal by the given distance. That distance is 0
    // here, so the far end keeps y = 2 + 1 * 0 = 2.
    drawer.drawContactPoint(btVector3(1, 2, 3), btVector3(0, 1, 0), 0, 0, btVector3(0, 1, 0));
    ASSERT_EQ(drawer.getVertexCount(), 2);
    EXPECT_EQ(drawer.getVertices()[1].position[1], 2.0f);
}

// Limits a script set to huge or non-finite angles draw no arc: the library
// would count its steps with an int cast of the span.
TEST_F(Physics3DWorldTest, DebugArcsOfUnboundedLimitsAreSkipped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Arc {
        float minAngle, maxAngle, radius, stepDegrees;
        int vertices;
    };
    // Five rows each spoil one input: a huge span, an infinite start, a NaN end, a zero step and
    // an infinite radius. The last row is valid: 1 radian is about 57.3 degrees, which holds five
    // whole steps of 10, and each step is a line of two vertices.
    const Arc arcs[] = {
        {0, 1e30f, 1, 10, 0}, {-inf, 0, 1, 10, 0}, {0, nan, 1, 10, 0},
        {0, 1, 1, 0, 0},      {0, 1, inf, 10, 0},  {0, 1, 1, 10, 2 * 5},
    };
    for (const Arc& arc : arcs) {
        // A new drawer for each row, so the vertex count belongs to that arc alone.
        ge::Physics3DDebugDrawer drawer;
        drawer.drawArc(btVector3(0, 0, 0), btVector3(0, 0, 1), btVector3(1, 0, 0), arc.radius, arc.radius, arc.minAngle,
                       arc.maxAngle, btVector3(1, 1, 1), false, arc.stepDegrees);
        EXPECT_EQ(drawer.getVertexCount(), arc.vertices) << arc.minAngle << " " << arc.maxAngle << " " << arc.radius;
    }
}

} // namespace
