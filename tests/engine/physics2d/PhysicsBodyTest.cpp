/*
 * Exercises a physics body from two sides: what the engine's getters report and what the Chipmunk
 * body and shapes beneath it hold. The tests take their world and director from the fixture,
 * create bodies, mostly hang them on nodes through addBody, and then let time run with steps,
 * frames or world->update. An update of zero length comes before many checks, so that pending work
 * is done without any time being simulated. Objects come from create() with a reference held by
 * the autorelease pool, so a test that clears the pool must hold what it still needs. Many checks
 * are about what must not happen: bad values, refused calls and lost shapes.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <cmath>
#include <utility>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/physics2d/PhysicsShape.h"

using namespace ge;

namespace {

constexpr float kPi = 3.14159265358979f;

using PhysicsBodyTest = PhysicsFixture;

// The starting mass of 1 and moment of 200 only stand in while there are no shapes. The first
// shape replaces them instead of adding to them: density 1 × π × 10² gives 100π, not 100π + 1.
// Removing the last shape brings both defaults back.
TEST_F(PhysicsBodyTest, ShapesReplaceTheDefaultMassAndGiveItBack)
{
    PhysicsBody* body = PhysicsBody::create();
    EXPECT_FLOAT_EQ(body->getMass(), 1);
    EXPECT_FLOAT_EQ(body->getMoment(), 200);

    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(10, PhysicsMaterial(1, 0, 0));
    body->addShape(circle);
    EXPECT_NEAR(body->getMass(), 100 * kPi, 1e-3f);
    EXPECT_NEAR(body->getMoment(), circle->getMoment(), 1e-2f);
    EXPECT_NEAR(cpBodyGetMass(body->getCPBody()), 100 * kPi, 1e-3);
    // Density is mass over area, here 100π / 100π = 1, so it also shows that the default mass has
    // left no remainder.
    EXPECT_NEAR(body->getDensity(), 1, 1e-6f);
    EXPECT_EQ(circle->getBody(), body);
    EXPECT_EQ(cpShapeGetBody(circle->getCPShapes()[0]), body->getCPBody());

    body->addShape(circle); // already there: nothing changes
    EXPECT_EQ(body->getShapes().size(), 1u);

    body->removeAllShapes();
    EXPECT_FLOAT_EQ(body->getMass(), 1);
    EXPECT_FLOAT_EQ(body->getMoment(), 200);
    EXPECT_EQ(circle->getBody(), nullptr);
    // The library keeps its own pointer from shape to body, so clearing only the engine's side
    // would leave the two disagreeing.
    EXPECT_NE(cpShapeGetBody(circle->getCPShapes()[0]), body->getCPBody());
}

// The shape's only owner is the body it leaves: the move does not free it.
TEST_F(PhysicsBodyTest, AShapeMovesFromOneBodyToAnother)
{
    // Both bodies are retained because the pool is cleared below, which would otherwise free them
    // along with the pool's hold on the circle.
    Retained<PhysicsBody> a = PhysicsBody::create();
    Retained<PhysicsBody> b = PhysicsBody::create();
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(1, PhysicsMaterial(1, 0, 0));
    a->addShape(circle);
    // Drops the reference left over from create(), so that body a is the circle's only owner.
    // Without this the pool would keep the circle alive and hide a move that releases it before
    // retaining it.
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(circle->getReferenceCount(), 1u);
    const WeakHandle<PhysicsShape> moved = circle;
    b->addShape(circle);
    // The weak handle turns null if the shape was freed, so this has to stop the test before the
    // raw circle pointer is used again.
    ASSERT_NE(moved.get(), nullptr);
    EXPECT_TRUE(a->getShapes().empty());
    EXPECT_FLOAT_EQ(a->getMass(), 1);
    EXPECT_EQ(circle->getBody(), b);
    EXPECT_EQ(b->getShapes().size(), 1u);
    EXPECT_NEAR(b->getMass(), kPi, 1e-5f);
}

// Two kinds of body that forces must not move: one with infinite mass, and one made of edges,
// which is kinematic in the library. For the first, the force is read from the library to show
// that it was dropped and not merely stored without effect.
TEST_F(PhysicsBodyTest, InfiniteMassAndEdgeBodiesIgnoreForces)
{
    PhysicsBody* heavy = PhysicsBody::createCircle(1);
    heavy->setMass(PHYSICS_INFINITY);
    EXPECT_EQ(heavy->getDensity(), PHYSICS_INFINITY);
    heavy->applyForce(Vec2(100, 0));
    EXPECT_EQ(cpBodyGetForce(heavy->getCPBody()).x, 0);

    PhysicsBody* edge = PhysicsBody::createEdgeSegment(Vec2(0, 0), Vec2(10, 0));
    EXPECT_FALSE(edge->isDynamic());
    EXPECT_EQ(cpBodyGetType(edge->getCPBody()), CP_BODY_TYPE_KINEMATIC);
    edge->setVelocity(Vec2(5, 5));
    edge->applyForce(Vec2(5, 5));
    EXPECT_EQ(edge->getVelocity(), Vec2::ZERO);
    // Changing the mass of a kinematic body must not reach the library.
    edge->setMass(3);
    edge->addMass(2);
    // The engine still keeps its own count, 3 + 2 = 5, although the library's kinematic body is
    // left alone.
    EXPECT_FLOAT_EQ(edge->getMass(), 5);
}

TEST_F(PhysicsBodyTest, BadMassesAndMomentsNeverReachTheLibrary)
{
    // Negative arguments must still yield a usable body, not a null one.
    PhysicsBody* body = PhysicsBody::create(-5, -1);
    ASSERT_NE(body, nullptr);
    body->setMass(0);
    body->setMass(NAN);
    body->setMoment(-3);
    body->setMoment(NAN);
    body->addMoment(NAN);
    body->addMass(NAN);
    // A comparison with NaN is false, so these two checks fail for NaN as well as for zero and
    // negative values.
    EXPECT_GT(cpBodyGetMass(body->getCPBody()), 0);
    EXPECT_GT(cpBodyGetMoment(body->getCPBody()), 0);
}

TEST_F(PhysicsBodyTest, RotationIsDegreesClockwiseOverTheLibraryAngle)
{
    PhysicsBody* body = PhysicsBody::create();
    addBody(body, Vec2(100, 100));
    body->setRotationOffset(0.4f); // within half a degree: ignored
    EXPECT_EQ(body->getRotationOffset(), 0);
    world->update(0);
    // Library angles are radians and run counter-clockwise, so -π/2 must read as +90 degrees.
    cpBodySetAngle(body->getCPBody(), -M_PI / 2);
    EXPECT_NEAR(body->getRotation(), 90, 1e-4f);
    // The offset is invisible to getRotation and is carried by the library angle alone: the body
    // still reads 90, while the library holds -(90 + 1) = -91 degrees in radians.
    body->setRotationOffset(1);
    EXPECT_NEAR(body->getRotation(), 90, 1e-4f);
    EXPECT_NEAR(cpBodyGetAngle(body->getCPBody()), -91 * M_PI / 180, 1e-6);
}

TEST_F(PhysicsBodyTest, VelocityLimitCapsAFall)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    body->setVelocityLimit(100);
    addBody(body, Vec2(100, 300));
    steps(180);
    EXPECT_LE(body->getVelocity().length(), 100.01f);
    // The lower bound proves that the fall really reached the limit; a body that hardly moved
    // would pass the upper bound too.
    EXPECT_GT(body->getVelocity().length(), 99);
}

TEST_F(PhysicsBodyTest, GravityCanBeSwitchedOffPerBody)
{
    PhysicsBody* floating = PhysicsBody::createCircle(5);
    floating->setGravityEnable(false);
    Node* node = addBody(floating, Vec2(100, 100));
    steps(30);
    // Needs the fixture's world to have gravity, as the velocity limit test does: without it the
    // node would stay put whatever the switch said.
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));
}

TEST_F(PhysicsBodyTest, MasksApplyToEveryShapeAndReadTheFirst)
{
    // With no shape to read from, the getters fall back to fixed values: every bit set for
    // category and collision, and 0 for contact test and group.
    PhysicsBody* bare = PhysicsBody::create();
    EXPECT_EQ(bare->getCategoryBitmask(), -1);
    EXPECT_EQ(bare->getContactTestBitmask(), 0);
    EXPECT_EQ(bare->getCollisionBitmask(), -1);
    EXPECT_EQ(bare->getGroup(), 0);

    PhysicsBody* body = PhysicsBody::createCircle(1);
    // The body's getters read the first shape only, so this second one is kept to show that the
    // setters reach the others.
    PhysicsShape* second = body->addShape(PhysicsShapeBox::create(Size(1, 1)));
    body->setCategoryBitmask(2);
    body->setContactTestBitmask(4);
    body->setCollisionBitmask(8);
    body->setGroup(-1);
    EXPECT_EQ(body->getCategoryBitmask(), 2);
    EXPECT_EQ(second->getContactTestBitmask(), 4);
    EXPECT_EQ(second->getCollisionBitmask(), 8);
    EXPECT_EQ(second->getGroup(), -1);
}

// Scaling by 2 doubles the radius from 5 to 10 and the offset from 1 to 2. Area grows with the
// square, so at density 1 the mass goes from 25π to 100π.
TEST_F(PhysicsBodyTest, ScalingTheNodeScalesTheShapesAndTheMass)
{
    PhysicsBody* body = PhysicsBody::createCircle(5, PhysicsMaterial(1, 0, 0), Vec2(1, 0));
    Node* node = addBody(body, Vec2(100, 100));
    node->setScale(2);
    world->update(0);
    auto* circle = static_cast<PhysicsShapeCircle*>(body->getShapes().front());
    EXPECT_FLOAT_EQ(circle->getRadius(), 10);
    EXPECT_EQ(circle->getOffset(), Vec2(2, 0));
    EXPECT_NEAR(body->getMass(), 100 * kPi, 1e-3f);
    EXPECT_NEAR(body->getArea(), 100 * kPi, 1e-3f);
    node->setScale(2, 3); // circles keep their size under a non-uniform scale
    world->update(0);
    EXPECT_FLOAT_EQ(circle->getRadius(), 10);
}

TEST_F(PhysicsBodyTest, DampingSlowsAVariableRateBody)
{
    // Without gravity, damping is the only thing left to change the velocity.
    world->setGravity(Vec2::ZERO);
    PhysicsBody* body = PhysicsBody::createCircle(5);
    addBody(body, Vec2(100, 100));
    world->update(0);
    body->setVelocity(Vec2(100, 0));
    body->setLinearDamping(6); // 1 - dt × 6 = 0.9 per 1/60 s step
    world->update(kStep);
    EXPECT_NEAR(body->getVelocity().x, 90, 1e-3f);
}

TEST_F(PhysicsBodyTest, RestingNeedsASpaceThatLetsBodiesSleep)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    body->setResting(true); // in no space: nothing happens
    EXPECT_FALSE(body->isResting());
    addBody(body, Vec2(100, 100));
    world->update(0);
    body->setResting(true); // sleeping is off in a new world
    EXPECT_FALSE(body->isResting());
    // A new Chipmunk space has an infinite sleep threshold, which turns sleeping off. Any finite
    // value turns it on, and only then can the body be put to rest.
    cpSpaceSetSleepTimeThreshold(world->getCPSpace(), 0.5);
    body->setResting(true);
    EXPECT_TRUE(body->isResting());
    body->setResting(false);
    EXPECT_FALSE(body->isResting());
}

} // namespace

namespace {

// The frame a running game gives the body: its node's scheduled update, then
// the world's.
void frames(Director* director, PhysicsWorld* world, int count)
{
    for (int i = 0; i < count; ++i) {
        director->getScheduler()->update(1.0f / 60);
        world->update(1.0f / 60);
    }
}

} // namespace

// Sixty frames at damping 1 leave 100 × (59/60)^60, about 36.5. Applying it twice a frame, once
// from each of the two updates, would leave about 13, far outside the tolerance of 0.5.
TEST_F(PhysicsBodyTest, DampingRunsOnceAFrameAndNotAtAFixedRate)
{
    world->setGravity(Vec2::ZERO);
    const struct {
        int fixedRate;
        float expected; // (1 - 1/60)^60 once a frame; none at a fixed rate
    } cases[] = {{0, 36.5f}, {60, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixedRate);
        world->setFixedUpdateRate(c.fixedRate);
        PhysicsBody* body = PhysicsBody::createCircle(5);
        Node* node = addBody(body, Vec2(100, 100));
        world->update(0);
        body->setVelocity(Vec2(100, 0));
        body->setLinearDamping(1);
        frames(director, world, 60);
        EXPECT_NEAR(body->getVelocity().x, c.expected, 0.5f);
        // Empties the path for the next case, whose body starts at the same point and would run
        // into this one further along the same line.
        node->removeFromParent();
    }
}

// The refusal must show on both sides: the second node reports no body, and the body still names
// the first. Removing the second node afterwards must not cut the first one's link either.
TEST_F(PhysicsBodyTest, ABodyStaysWithItsFirstNode)
{
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* first = addBody(body, Vec2(100, 100));
    Node* second = Node::create();
    second->setPhysicsBody(body);
    EXPECT_EQ(second->getPhysicsBody(), nullptr);
    EXPECT_EQ(body->getNode(), first);
    second->removeFromParent(); // the moment the body lost its owner before
    steps(2);
    EXPECT_EQ(first->getPhysicsBody(), body);
    EXPECT_EQ(body->getNode(), first);
}

TEST_F(PhysicsBodyTest, LifecycleCallsOutOfPlaceAreHarmless)
{
    PhysicsBody* loose = PhysicsBody::create();
    loose->onAdd(); // no node
    EXPECT_EQ(loose->getNode(), nullptr);
    PhysicsBody* body = PhysicsBody::createCircle(5);
    Node* node = addBody(body, Vec2(100, 100));
    world->update(0);
    // Remembered to show that the refused init() kept the library body instead of replacing it.
    cpBody* library = body->getCPBody();
    EXPECT_FALSE(body->init()); // a second library body would stay in the space
    EXPECT_EQ(body->getCPBody(), library);
    // The steps after the removal would run into anything of the body still left in the space.
    node->removeFromParent();
    steps(2);
}

// Feeds NaN, both infinities and -1 through the setters, stepping after each so that a value which
// slipped through can do its damage. The final checks read the state left after all of them.
TEST_F(PhysicsBodyTest, UndefinedAndOutOfRangeValuesNeverReachTheLibrary)
{
    const float nan = NAN, inf = INFINITY;
    PhysicsBody* floor = PhysicsBody::createEdgeSegment(Vec2(0, 0), Vec2(480, 0));
    addBody(floor, Vec2::ZERO);
    PhysicsBody* body = PhysicsBody::createBox(Size(10, 10));
    Node* node = addBody(body, Vec2(100, 100));
    world->update(0);
    PhysicsShape* shape = body->getShapes().front();
    for (float bad : {nan, inf, -inf, -1.0f}) {
        SCOPED_TRACE(bad);
        shape->setRestitution(bad);
        shape->setFriction(bad);
        shape->setDensity(bad);
        shape->setMaterial(PhysicsMaterial(bad, bad, bad));
        body->setMoment(bad);
        // Only NaN is tried as a damping; the other rounds set 0, which also clears whatever the
        // NaN round left.
        body->setLinearDamping(std::isnan(bad) ? bad : 0);
        body->setAngularDamping(std::isnan(bad) ? bad : 0);
        // -1 is a perfectly good velocity, position or gravity, so this block runs only for NaN
        // and positive infinity. NaN needs its own test because NaN > 0 is false.
        if (bad > 0 || std::isnan(bad)) {
            body->setVelocity(Vec2(bad, 0));
            body->setAngularVelocity(bad);
            body->applyImpulse(Vec2(0, bad));
            body->applyImpulse(Vec2(1, 0), Vec2(bad, 0));
            body->applyForce(Vec2(bad, 0));
            body->applyTorque(bad);
            body->setPositionOffset(Vec2(bad, 0));
            body->setRotationOffset(bad);
            world->setGravity(Vec2(0, bad));
            world->setSpeed(bad);
            node->setPosition(bad, 100);
            node->setRotation(bad);
        }
        steps(3);
        // Puts the node back at a finite place, so that each round starts alike and a failure
        // belongs to its own value.
        node->setPosition(100, 100);
        node->setRotation(0);
    }
    body->setMoment(0); // makes undefined angular velocities
    steps(3);
    EXPECT_GE(shape->getRestitution(), 0);
    EXPECT_GE(shape->getFriction(), 0);
    EXPECT_GT(cpBodyGetMoment(body->getCPBody()), 0);
    EXPECT_TRUE(std::isfinite(world->getGravity().y));
    EXPECT_TRUE(std::isfinite(world->getSpeed()));
    EXPECT_TRUE(std::isfinite(body->getPosition().x) && std::isfinite(body->getRotation()));
    // A huge but finite position is the library's to keep.
    node->setPosition(3e38f, 100);
    // Nothing is checked afterwards: 3e38 still fits in a float, and the steps only have to
    // complete.
    steps(2);
}

TEST_F(PhysicsBodyTest, ScalingToZeroAndBackKeepsTheShapes)
{
    PhysicsBody* floor = PhysicsBody::createEdgeSegment(Vec2(0, 80), Vec2(480, 80));
    addBody(floor, Vec2::ZERO);
    PhysicsBody* box = PhysicsBody::createBox(Size(20, 20));
    PhysicsBody* ball = PhysicsBody::createCircle(10);
    Node* boxNode = addBody(box, Vec2(100, 100));
    Node* ballNode = addBody(ball, Vec2(200, 100));
    steps(30);
    auto* boxShape = static_cast<PhysicsShapeBox*>(box->getShapes().front());
    auto* circle = static_cast<PhysicsShapeCircle*>(ball->getShapes().front());
    // Zero cannot be undone by a ratio of new scale to old: 1 / 0 is infinite, and 0 times that is
    // NaN. The sizes must therefore come back from something other than the scaled shape.
    for (Node* node : {boxNode, ballNode})
        node->setScale(0); // the start of a pop
    steps(5);
    for (Node* node : {boxNode, ballNode})
        node->setScale(1);
    steps(60);
    EXPECT_FLOAT_EQ(boxShape->getSize().width, 20);
    EXPECT_FLOAT_EQ(boxShape->getArea(), 400);
    EXPECT_FLOAT_EQ(circle->getRadius(), 10);
    // Resting on the floor at 80, a box or ball with a half height of 10 has its centre near 90.
    // Below 85 it would have sunk in or fallen through.
    EXPECT_GT(boxNode->getPositionY(), 85); // still on the floor
    EXPECT_GT(ballNode->getPositionY(), 85);
}

// Each scale applies to the shapes as made: a scale too small for its
// ratio to the next one to be a number leaves no trace.
TEST_F(PhysicsBodyTest, ScalingToASubnormalAndBackKeepsTheShapes)
{
    const Vec2 chainPoints[] = {Vec2(-200, 10), Vec2(0, 0), Vec2(200, 10)};
    PhysicsBody* floor = PhysicsBody::createEdgeSegment(Vec2(-240, 0), Vec2(240, 0));
    floor->addShape(PhysicsShapeEdgeChain::create(chainPoints, 3));
    floor->addShape(PhysicsShapeEdgeBox::create(Size(40, 20)));
    Node* floorNode = addBody(floor, Vec2(240, 80));
    PhysicsBody* box = PhysicsBody::createBox(Size(20, 20));
    box->addShape(PhysicsShapeCircle::create(5, DEFAULT_SHAPE_MATERIAL, Vec2(3, 4)));
    Node* boxNode = addBody(box, Vec2(240, 200));
    steps(1);

    // Every library point of every shape, in order.
    auto points = [](PhysicsBody* body) {
        std::vector<cpVect> all;
        for (PhysicsShape* shape : body->getShapes())
            for (cpShape* part : shape->getCPShapes()) {
                // Reads the points in the shape's own coordinates, which do not change as the body
                // moves or turns, so lists taken at different times can be compared.
                switch (part->klass->type) {
                case CP_SEGMENT_SHAPE:
                    all.push_back(cpSegmentShapeGetA(part));
                    all.push_back(cpSegmentShapeGetB(part));
                    break;
                case CP_CIRCLE_SHAPE:
                    all.push_back(cpCircleShapeGetOffset(part));
                    // The radius travels as the x of a vector, so the loop that compares points
                    // covers it too.
                    all.push_back(cpv(cpCircleShapeGetRadius(part), 0));
                    break;
                // Chipmunk has only circles, segments and polygons, so what is left here is a
                // polygon.
                default:
                    for (int i = 0; i < cpPolyShapeGetCount(part); ++i)
                        all.push_back(cpPolyShapeGetVert(part, i));
                }
            }
        return all;
    };
    const std::vector<cpVect> floorAsMade = points(floor), boxAsMade = points(box);
    // 1e-40 and -1e-38 are subnormal floats. Going from the first to 2.5 is a ratio of 2.5e40,
    // beyond the largest float of about 3.4e38, so it would become infinite. The negative scale
    // also mirrors the shapes, and the closing 1 must bring back the original points in their
    // original order.
    for (float scale : {1e-40f, 2.5f, -1e-38f, 1.0f}) {
        floorNode->setScale(scale);
        boxNode->setScale(scale);
        steps(1);
    }
    for (const auto& [body, asMade] : {std::pair{floor, floorAsMade}, std::pair{box, boxAsMade}}) {
        const std::vector<cpVect> now = points(body);
        // Must stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(now.size(), asMade.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_TRUE(std::isfinite(now[i].x) && std::isfinite(now[i].y)) << i;
            EXPECT_NEAR(now[i].x, asMade[i].x, 1e-4) << i;
            EXPECT_NEAR(now[i].y, asMade[i].y, 1e-4) << i;
        }
    }
    steps(90);
    EXPECT_GT(boxNode->getPositionY(), 80); // rests on the floor
}

// Changes a locked space refuses wait in the world's queue and hold their
// body until they run. A world that goes before its space unlocks makes them
// as it goes, and lets their bodies go.
TEST_F(PhysicsBodyTest, AWorldGoingWithChangesStillQueuedMakesThemAndLetsTheirBodiesGo)
{
    // Without shapes: leaving the space runs none of the queue on the way.
    PhysicsBody* kept = PhysicsBody::create();
    addBody(kept, Vec2(100, 100));
    // The test's own reference, so that the body can still be inspected once its world is gone.
    // The release at the end balances it.
    kept->retain();
    Node* droppedNode = addBody(PhysicsBody::create(), Vec2(200, 100));
    const WeakHandle<PhysicsBody> dropped = droppedNode->getPhysicsBody();
    world->update(0);
    // Taken before any change is queued, as the baseline for seeing that the queue holds
    // references of its own.
    const unsigned count = kept->getReferenceCount();

    // Locked as inside a step, then let go without the unlock's callbacks.
    cpSpace* space = world->getCPSpace();
    // The lock is a counter in the space, so raising it by hand makes the world treat the calls
    // below as made during a step. Lowering it the same way skips cpSpaceUnlock, and with it the
    // callbacks that would empty the queue.
    ++space->locked;
    kept->setDynamic(false);
    kept->setMass(5);
    dropped->setRotationEnable(false);
    dropped->setDynamic(false);
    // With its node gone, this body lives on only through references such as those of its queued
    // changes, so it tests that they are let go.
    droppedNode->removeFromParent();
    --space->locked;
    EXPECT_GT(kept->getReferenceCount(), count); // held by its queued changes

    director->replaceScene(Scene::create());
    // The scene change takes effect while a frame is drawn, so this call is what lets the old
    // scene and its world go. Clearing the pool then drops the last temporary references.
    director->drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(dropped.get(), nullptr);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    // Shows that the queued setDynamic(false) was carried out and not just thrown away with the
    // world.
    EXPECT_EQ(cpBodyGetType(kept->getCPBody()), CP_BODY_TYPE_KINEMATIC);
    kept->release();
}
