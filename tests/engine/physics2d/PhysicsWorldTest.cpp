/*
 * Runs a physics world through its ways of stepping, its synchronisation with scene nodes, and its
 * queries. A body added to the scene belongs to the world at once but enters Chipmunk's space
 * later, so many tests call update(0) first to let it in without advancing time. Before a step,
 * changed nodes place their bodies; after it, the results are written back to the nodes. Step
 * counts and sizes are deduced from the speed and position of a body in free fall, which the two
 * helpers below turn into expected values.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>

#include <cmath>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/physics2d/PhysicsShape.h"
#include "tests/support/FrameClock.h"

using namespace ge;

namespace {

using PhysicsWorldTest = PhysicsFixture;

// Position of a body falling from rest after n library steps of dt: each
// step moves the body with the velocity it had, then updates the velocity.
float fallen(int n, float dt, float g = 98)
{
    // The distances per step are 0, 1, 2 … n-1 times g·dt², which add up to n(n-1)/2. Four steps
    // of 0.01 give 98 · 0.0001 · 6 = 0.0588, and a single step gives 0. The product is a float
    // from the left, so the halving loses nothing.
    return g * dt * dt * n * (n - 1) / 2;
}

// Steps the library took, read from the speed a free fall reached.
int stepsTaken(PhysicsBody* body, float dt)
{
    // Each step adds 98·dt of downward speed, so the quotient is the count and lround removes
    // float error. This holds only for a fall from rest under the default gravity with steps of
    // exactly dt.
    return static_cast<int>(std::lround(-body->getVelocity().y / (98 * dt)));
}

TEST_F(PhysicsWorldTest, NewWorldDefaultsAndSettingRanges)
{
    EXPECT_EQ(world->getGravity(), Vec2(0, -98));
    EXPECT_EQ(world->getSpeed(), 1);
    EXPECT_EQ(world->getUpdateRate(), 1);
    EXPECT_EQ(world->getSubsteps(), 1);
    EXPECT_EQ(world->getFixedUpdateRate(), 0);
    EXPECT_EQ(world->getDebugDrawMask(), 0);
    EXPECT_EQ(&world->getScene(), scene);

    // Values out of range are dropped and leave the earlier setting alone, so the getters below
    // still return the defaults.
    world->setSpeed(-1);
    world->setUpdateRate(0);
    world->setFixedUpdateRate(-2);
    world->setSubsteps(0);
    // Counts one update could not finish.
    world->setFixedUpdateRate(2147483647);
    world->setSubsteps(2147483647);
    EXPECT_EQ(world->getSpeed(), 1);
    EXPECT_EQ(world->getUpdateRate(), 1);
    EXPECT_EQ(world->getFixedUpdateRate(), 0);
    EXPECT_EQ(world->getSubsteps(), 1);
    world->setUpdateRate(3);
    // Choosing substeps puts the update rate back to 1, so the 3 set just before is gone.
    world->setSubsteps(4);
    EXPECT_EQ(world->getUpdateRate(), 1);
    world->setGravity(Vec2(0, -10));
    // Read from Chipmunk, to show that the setter reaches the space without waiting for an update.
    EXPECT_EQ(cpSpaceGetGravity(world->getCPSpace()).y, -10);
}

TEST_F(PhysicsWorldTest, ABodyFallsAsTheIntegratorSays)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* node = addBody(body, Vec2(100, 300));
    steps(60);
    EXPECT_NEAR(node->getPositionY(), 300 - fallen(60, kStep), 1e-3f);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-5f);
}

TEST_F(PhysicsWorldTest, BoxesComeToRestOnAStaticFloor)
{
    // A floor at y = 0 with no border, so a box 20 high rests with its centre at 10 and one on top
    // of it at 30.
    addBody(PhysicsBody::createEdgeSegment(Vec2(0, 0), Vec2(480, 0), PhysicsMaterial(0.1f, 0, 0.5f), 0), Vec2::ZERO);
    std::vector<Node*> boxes;
    // The columns are 60 apart for boxes 20 wide, so they land without touching each other.
    for (int i = 0; i < 3; ++i) {
        PhysicsBody* body = PhysicsBody::createBox(Size(20, 20), PhysicsMaterial(1, 0, 0.5f));
        boxes.push_back(addBody(body, Vec2(100 + 60 * i, 50 + 40 * i)));
    }
    // A stack as well: one box on another.
    Node* top = addBody(PhysicsBody::createBox(Size(20, 20), PhysicsMaterial(1, 0, 0.5f)), Vec2(100, 120));
    steps(600);
    EXPECT_NEAR(boxes[1]->getPositionY(), 10, 0.2f);
    EXPECT_NEAR(boxes[2]->getPositionY(), 10, 0.2f);
    EXPECT_NEAR(boxes[0]->getPositionY(), 10, 0.2f);
    // Twice the tolerance of the lower boxes, as the small overlaps of two contacts add up.
    EXPECT_NEAR(top->getPositionY(), 30, 0.4f);
    for (Node* node : boxes) {
        EXPECT_LT(node->getPhysicsBody()->getVelocity().length(), 0.5f);
        EXPECT_NEAR(node->getRotation(), 0, 0.5f);
    }
}

TEST_F(PhysicsWorldTest, VariableRateStepsEveryNthUpdateWithTheGatheredTime)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 300));
    world->update(0); // enters the space
    world->setUpdateRate(3);
    world->setSpeed(2);
    world->update(0.01f);
    world->update(0.01f);
    // Two of three updates only gather time, so the body has not been touched by gravity yet.
    EXPECT_EQ(body->getVelocity().y, 0);
    world->update(0.01f);
    // One step of (3 × 0.01) × speed 2.
    EXPECT_NEAR(body->getVelocity().y, -98 * 0.06f, 1e-4f);
}

TEST_F(PhysicsWorldTest, SubstepsSplitTheFrame)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* node = addBody(body, Vec2(100, 300));
    world->update(0);
    world->setSubsteps(4);
    // Four steps of 0.01 move the body by 0.0588. One step of 0.04 would leave it at 300, because
    // the first step from rest changes only the velocity.
    world->update(0.04f);
    EXPECT_NEAR(node->getPositionY(), 300 - fallen(4, 0.01f), 1e-4f);
}

TEST_F(PhysicsWorldTest, FixedRateStepsWholeTicksAndKeepsTheRest)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 300));
    world->update(0);
    world->setFixedUpdateRate(60);
    // Three ticks of 1/60 use 0.05 and leave 0.01 in the clock.
    world->update(0.06f);
    EXPECT_EQ(stepsTaken(body, kStep), 3);
    world->update(0.008f); // the 0.01 left over and this pass one more tick
    EXPECT_EQ(stepsTaken(body, kStep), 4);
}

TEST_F(PhysicsWorldTest, FixedRateWaitsWithATickNotYetPassed)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 300));
    world->update(0);
    world->setFixedUpdateRate(60);
    world->update(0.05f); // exactly three ticks: the last waits for the next frame
    EXPECT_EQ(stepsTaken(body, kStep), 2);
}

TEST_F(PhysicsWorldTest, FixedRateCatchesUpABoundedBacklog)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 300));
    world->update(0);
    world->setFixedUpdateRate(60);
    // Ten seconds hold 600 ticks, but only about a quarter of a second is made up: 15/60 = 0.25.
    // The lower bound of 14 allows for a last tick that is due but waits.
    world->update(10.0f); // a long stall
    EXPECT_LE(stepsTaken(body, kStep), 15);
    EXPECT_GE(stepsTaken(body, kStep), 14);
}

TEST_F(PhysicsWorldTest, UserStepsOnlyWithoutAutoStep)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 300));
    // No update comes before this, so step() itself has to bring the waiting body into the space.
    world->step(0.02f);
    EXPECT_NEAR(body->getVelocity().y, -98 * 0.02f, 1e-4f);
    world->setAutoStep(true);
    // With auto-step on, a manual step is ignored and the speed stays at 1.96.
    world->step(0.02f);
    EXPECT_NEAR(body->getVelocity().y, -98 * 0.02f, 1e-4f);
    // The director's frame steps an auto-stepping world.
    ge::test::stepFrame(1.0f / 60.0f);
    EXPECT_LT(body->getVelocity().y, -98 * 0.02f);
}

// A script's 0/0 or 1/0 as a delta steps no world, in any mode, and leaves
// a fixed-rate clock that still ticks.
TEST_F(PhysicsWorldTest, UndefinedAndInfiniteDeltasDoNotStep)
{
    const float nan = std::nanf(""), inf = INFINITY;
    // The separate routes by which a delta can reach the world; each has to reject bad values.
    enum class Mode {
        User,
        VariableRate,
        FixedRate,
        Scene
    };
    for (Mode mode : {Mode::User, Mode::VariableRate, Mode::FixedRate, Mode::Scene}) {
        PhysicsBody* body = PhysicsBody::createCircle(5);
        Node* node = addBody(body, Vec2(100, 300));
        // Lets the body in first, so that a step taken by mistake would show in its velocity.
        world->update(0);
        world->setAutoStep(mode == Mode::Scene);
        if (mode == Mode::FixedRate)
            world->setFixedUpdateRate(60); // and the scene's world steps at it too
        // Sends the delta along the route under test; both update() modes share the default
        // branch.
        auto feed = [&](float delta) {
            switch (mode) {
            case Mode::User: world->step(delta); break;
            case Mode::Scene: scene->stepPhysicsAndNavigation(delta); break;
            default: world->update(delta); break;
            }
        };
        for (float delta : {nan, inf, -inf, -nan})
            feed(delta);
        // Any step, even with a NaN delta, would have changed the velocity through gravity.
        EXPECT_EQ(body->getVelocity(), Vec2::ZERO) << static_cast<int>(mode);
        EXPECT_EQ(node->getPosition(), Vec2(100, 300)) << static_cast<int>(mode);
        // Ordinary frames must work afterwards. A NaN kept in the fixed-rate clock would make its
        // later comparisons false and stop the ticking for good.
        feed(0.05f);
        feed(0.05f);
        EXPECT_LT(body->getVelocity().y, 0) << static_cast<int>(mode);
        EXPECT_TRUE(std::isfinite(node->getPositionY())) << static_cast<int>(mode);
        // Clears the scene for the next mode, while the world and its settings carry over.
        node->removeFromParent();
    }
}

TEST_F(PhysicsWorldTest, ATinyDeltaAppliesPendingChangesButDoesNotStep)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* node = addBody(body, Vec2(100, 300));
    EXPECT_FALSE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
    // Too short to step, yet long enough to show that pending additions don't depend on a step.
    world->update(1e-8f);
    EXPECT_TRUE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
    EXPECT_EQ(body->getPosition(), Vec2(100, 300)); // the before-step sync ran
    // Moves the Chipmunk body behind the node's back; a write-back without a step would drag the
    // node to the origin.
    cpBodySetPosition(body->getCPBody(), cpv(0, 0));
    world->update(0);
    EXPECT_EQ(node->getPosition(), Vec2(100, 300)); // nothing written back
}

TEST_F(PhysicsWorldTest, NodeAndBodyFollowEachOther)
{
    // Anchor (0, 0) and content 20 × 10: the body follows the node's middle.
    Node* node = Node::create();
    node->setContentSize(Size(20, 10));
    node->setPosition(100, 100);
    PhysicsBody* body = PhysicsBody::create();
    node->setPhysicsBody(body);
    scene->addChild(node);
    world->setGravity(Vec2::ZERO);
    world->update(0);
    // The middle of the node is (100 + 20/2, 100 + 10/2).
    EXPECT_EQ(body->getPosition(), Vec2(110, 105));

    body->setVelocity(Vec2(60, 0));
    // The body moves one unit to (111, 105), and the same half-size is taken off again to place
    // the node.
    world->update(kStep);
    EXPECT_NEAR(node->getPositionX(), 101, 1e-4f);
    EXPECT_NEAR(node->getPositionY(), 100, 1e-4f);

    node->setPosition(200, 50); // the node moved by the game: the body follows
    world->update(0);
    EXPECT_EQ(body->getPosition(), Vec2(210, 55));
}

TEST_F(PhysicsWorldTest, AnUnmovedBodyLeavesThePositionButRewritesTheRotation)
{
    PhysicsBody* body = PhysicsBody::create();
    body->setGravityEnable(false);
    Node* node = addBody(body, Vec2(100, 100));
    world->update(kStep);
    node->setRotation(30);
    // Chipmunk counts radians anticlockwise and the node degrees clockwise, so -π/4 means 45
    // degrees. It is set to conflict with the node's 30.
    cpBodySetAngle(body->getCPBody(), -M_PI / 4);
    world->update(0); // the node's new rotation wins before the step
    EXPECT_NEAR(body->getRotation(), 30, 1e-3f);
    // The library turns the body; the node reads its rotation from it.
    cpBodySetAngle(body->getCPBody(), -M_PI / 4);
    // The node hasn't changed since the last sync, so the angle set in Chipmunk survives and is
    // written back after the step.
    world->update(kStep);
    EXPECT_NEAR(node->getRotation(), 45, 1e-3f);
    // The body never moved, so the node keeps its exact position instead of one that went through
    // a conversion and back.
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));
}

TEST_F(PhysicsWorldTest, BodiesUnderATransformedParentLiveInWorldSpace)
{
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    parent->setRotation(90); // clockwise
    scene->addChild(parent);
    PhysicsBody* body = PhysicsBody::createCircle(1);
    body->setGravityEnable(false);
    Node* child = addBody(body, Vec2(10, 0), parent);
    world->update(0);
    // (10, 0) in the parent: scaled to 20, turned clockwise to (0, -20).
    EXPECT_TRUE(body->getPosition().fuzzyEquals(Vec2(100, 30), 1e-3f));
    EXPECT_NEAR(body->getRotation(), 90, 1e-3f);
    // The parent's scale reaches the shape too: radius 1 becomes 2.
    EXPECT_EQ(cpCircleShapeGetRadius(body->getShapes().front()->getCPShapes()[0]), 2);

    body->setVelocity(Vec2(60, 0));
    world->update(kStep);
    // One unit right in the world is half a unit up in the turned, doubled parent.
    EXPECT_NEAR(child->getPositionX(), 10, 1e-3f);
    EXPECT_NEAR(child->getPositionY(), 0.5f, 1e-3f);
    // The body's 90 degrees in the world less the parent's 90 leave the child unrotated.
    EXPECT_NEAR(child->getRotation(), 0, 1e-3f);
}

TEST_F(PhysicsWorldTest, AddingAndRemovingBeforeTheNextUpdate)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* node = addBody(body, Vec2(100, 100));
    // Membership in the world is immediate; only the entry into Chipmunk's space is put off.
    EXPECT_EQ(body->getWorld(), world);
    EXPECT_EQ(world->getAllBodies().size(), 1u);
    node->removeFromParent(); // before any update: never enters the space
    EXPECT_EQ(body->getWorld(), nullptr);
    // Removal has to cancel the pending entry as well, or this update would add a body whose node
    // is gone from the scene.
    world->update(kStep);
    EXPECT_FALSE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));

    scene->addChild(node);
    world->update(kStep);
    EXPECT_TRUE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
    body->setEnabled(false); // out of the space, still in the world
    // Disabling acts at once, while enabling is checked after an update has let the body back in.
    EXPECT_FALSE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
    EXPECT_EQ(world->getAllBodies().size(), 1u);
    body->setEnabled(true);
    world->update(0);
    EXPECT_TRUE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
    body->setTag(7);
    EXPECT_EQ(world->getBody(7), body);
    // Removal by tag takes the body out of the world's list and out of the space without an
    // update.
    world->removeBody(7);
    EXPECT_TRUE(world->getAllBodies().empty());
    EXPECT_FALSE(cpSpaceContainsBody(world->getCPSpace(), body->getCPBody()));
}

TEST_F(PhysicsWorldTest, ReplacingTheNodesBodyLeavesTheWorld)
{
    PhysicsBody* first = PhysicsBody::createCircle(5);
    Node* node = addBody(first, Vec2(100, 100));
    world->update(0);
    PhysicsBody* second = PhysicsBody::createCircle(3);
    // On a node already in the scene the swap is immediate: the old body leaves the world and the
    // new one joins it.
    node->setPhysicsBody(second);
    EXPECT_EQ(node->getPhysicsBody(), second);
    EXPECT_EQ(first->getWorld(), nullptr);
    EXPECT_EQ(second->getWorld(), world);
    node->setPhysicsBody(nullptr);
    EXPECT_EQ(node->getPhysicsBody(), nullptr);
    EXPECT_EQ(second->getWorld(), nullptr);
}

// --- queries

class PhysicsQueryTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        // Must come first, since the lines below use the world and scene it prepares.
        PhysicsFixture::SetUp();
        // Without gravity the step at the end leaves the bodies where they were placed.
        world->setGravity(Vec2::ZERO);
        // The box covers x from 90 to 110 and the circle from 190 to 210, both centred on y = 100;
        // the queries below rely on these bounds.
        left = PhysicsBody::createBox(Size(20, 20));
        right = PhysicsBody::createCircle(10);
        addBody(left, Vec2(100, 100));
        addBody(right, Vec2(200, 100));
        world->update(kStep); // a step puts the shapes where their nodes are
    }
    PhysicsBody* left = nullptr;
    PhysicsBody* right = nullptr;
};

TEST_F(PhysicsQueryTest, RayCastReportsEachHitUntilTheCallbackStops)
{
    std::vector<PhysicsRayCastInfo> hits;
    int marker = 0;
    world->rayCast(
        [&](PhysicsWorld& w, const PhysicsRayCastInfo& info, void* data) {
            EXPECT_EQ(&w, world);
            EXPECT_EQ(data, &marker);
            hits.push_back(info);
            return true;
        },
        Vec2(0, 100), Vec2(300, 100), &marker);
    ASSERT_EQ(hits.size(), 2u);
    // The order of hits is not assumed, so each one is identified by its body.
    for (const PhysicsRayCastInfo& hit : hits) {
        EXPECT_EQ(hit.start, Vec2(0, 100));
        EXPECT_EQ(hit.end, Vec2(300, 100));
        // The user pointer goes to the callback's own parameter, not into the hit record.
        EXPECT_EQ(hit.data, nullptr);
        // The ray enters the box at x = 90, which is 90/300 = 0.3 of its length, and the normal
        // points back towards its start.
        if (hit.shape->getBody() == left) {
            EXPECT_NEAR(hit.contact.x, 90, 1e-3f);
            EXPECT_NEAR(hit.fraction, 0.3f, 1e-4f);
            EXPECT_TRUE(hit.normal.fuzzyEquals(Vec2(-1, 0), 1e-4f));
        } else {
            EXPECT_NEAR(hit.contact.x, 190, 1e-3f);
        }
    }

    int calls = 0;
    // The comma expression counts the call and then returns false, which ends the cast after one
    // of the two hits.
    world->rayCast([&](PhysicsWorld&, const PhysicsRayCastInfo&, void*) { return ++calls, false; }, Vec2(0, 100),
                   Vec2(300, 100), nullptr);
    EXPECT_EQ(calls, 1);
    world->rayCast(nullptr, Vec2(0, 100), Vec2(300, 100), nullptr); // an empty callback does nothing
}

TEST_F(PhysicsQueryTest, RectAndPointQueries)
{
    std::vector<PhysicsBody*> found;
    // Appends to the shared list, so the list is cleared between queries. Each body here has one
    // shape and so appears once.
    auto collect = [&](PhysicsWorld&, PhysicsShape& shape, void*) {
        found.push_back(shape.getBody());
        return true;
    };
    // Covers 85 to 95 on both axes and overlaps just a corner of the box; touching part of a shape
    // is enough.
    world->queryRect(collect, Rect(85, 85, 10, 10), nullptr);
    EXPECT_EQ(found, std::vector<PhysicsBody*>{left});
    found.clear();
    world->queryRect(collect, Rect(0, 0, 480, 320), nullptr);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    // Five units from the centre of a circle of radius 10. The point at x = 150 further down falls
    // in the gap between the two bodies.
    world->queryPoint(collect, Vec2(205, 100), nullptr);
    EXPECT_EQ(found, std::vector<PhysicsBody*>{right});
    found.clear();
    world->queryPoint(collect, Vec2(150, 100), nullptr);
    EXPECT_TRUE(found.empty());

    EXPECT_EQ(world->getShapes(Vec2(100, 100)).size(), 1u);
    EXPECT_EQ(world->getShape(Vec2(200, 105))->getBody(), right);
    EXPECT_EQ(world->getShape(Vec2(150, 150)), nullptr);
}

TEST_F(PhysicsQueryTest, ANestedQueryDoesNotStopTheOuterOne)
{
    int outer = 0;
    world->queryRect(
        [&](PhysicsWorld& w, PhysicsShape&, void*) {
            ++outer;
            // The inner callback asks to stop. That wish must stay with the inner query: if both
            // shared one flag, the outer query would end after its first shape.
            w.queryPoint([](PhysicsWorld&, PhysicsShape&, void*) { return false; }, Vec2(100, 100), nullptr);
            return true;
        },
        Rect(0, 0, 480, 320), nullptr);
    EXPECT_EQ(outer, 2);
}

TEST_F(PhysicsQueryTest, AQueryFlushesBodiesWaitingToEnter)
{
    PhysicsBody* late = PhysicsBody::createCircle(5);
    addBody(late, Vec2(300, 200));
    // Not synchronised with its node before the next update: placed by hand.
    cpBodySetPosition(late->getCPBody(), cpv(300, 200));
    std::vector<PhysicsBody*> found;
    // The body is still waiting to enter, so the query has to add it to the space before asking
    // Chipmunk, which finds only shapes it holds.
    world->queryPoint(
        [&](PhysicsWorld&, PhysicsShape& shape, void*) {
            found.push_back(shape.getBody());
            return true;
        },
        Vec2(300, 200), nullptr);
    EXPECT_EQ(found, std::vector<PhysicsBody*>{late});
}

} // namespace
