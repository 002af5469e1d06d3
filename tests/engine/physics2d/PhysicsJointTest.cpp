/*
 * Checks that each kind of joint holds its constraint in the Chipmunk space, and that joints,
 * bodies and worlds let go of each other in whatever order they are removed. The fixture sets a
 * static anchor at (200, 200) and a ball 60 to its right. A test constructs a joint, hands it to
 * the world and calls update(0), which builds the waiting constraints without time passing;
 * steps() then lets the solver work. The later tests take joints, bodies or worlds away at
 * different points of that path and look at the joint lists of both sides.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>

#include <cmath>
#include <functional>

#include "PhysicsFixture.h"
#include "engine/physics2d/PhysicsJoint.h"
#include "engine/physics2d/PhysicsShape.h"

using namespace ge;

namespace {

// A static anchor body and a swinging ball under gravity.
class PhysicsJointTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        anchor = PhysicsBody::createCircle(5);
        // The anchor must not move, because the expected positions are worked out from (200, 200)
        // while gravity pulls on the ball.
        anchor->setDynamic(false);
        addBody(anchor, Vec2(200, 200));
        ball = PhysicsBody::createCircle(5, PhysicsMaterial(1, 0, 0));
        ballNode = addBody(ball, Vec2(260, 200));
        world->update(0);
    }

    PhysicsBody* anchor = nullptr;
    PhysicsBody* ball = nullptr;
    Node* ballNode = nullptr;
};

// Measures between two points given in each body's own coordinates, after taking both into the
// world.
float distance(PhysicsBody* a, const Vec2& anchrA, PhysicsBody* b, const Vec2& anchrB)
{
    return a->local2World(anchrA).distance(b->local2World(anchrB));
}

TEST_F(PhysicsJointTest, EachKindHoldsItsConstraint)
{
    struct Case {
        const char* name;
        // Construction is put off until the loop has reset the ball, since some joints take their
        // measure from where the bodies stand at that moment.
        std::function<PhysicsJoint*()> make;
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"distance keeps the length",
         [&] { return PhysicsJointDistance::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO); },
         [&] { EXPECT_NEAR(distance(anchor, Vec2::ZERO, ball, Vec2::ZERO), 60, 0.5f); }},
        {"pin at a world point keeps the ball on the circle",
         [&] { return PhysicsJointPin::construct(anchor, ball, Vec2(200, 200)); },
         [&] { EXPECT_NEAR(ball->getPosition().distance(Vec2(200, 200)), 60, 0.5f); }},
        {"pin with two anchors joins them",
         [&] { return PhysicsJointPin::construct(anchor, ball, Vec2(60, 0), Vec2::ZERO); },
         [&] { EXPECT_NEAR(ball->getPosition().distance(Vec2(260, 200)), 0, 0.5f); }},
        {"limit keeps the length within min and max",
         [&] { return PhysicsJointLimit::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO, 10, 80); },
         [&] {
             const float d = distance(anchor, Vec2::ZERO, ball, Vec2::ZERO);
             // The ball starts 60 away, inside the range of 10 to 80. It drops until the upper
             // bound stops it, so a result still near 60 would mean it never fell.
             EXPECT_LE(d, 80.5f);
             EXPECT_GT(d, 70); // it fell until the limit held
         }},
        {"groove keeps the anchor on the groove",
         [&] { return PhysicsJointGroove::construct(anchor, ball, Vec2(0, 0), Vec2(100, 0), Vec2::ZERO); },
         [&] { EXPECT_NEAR(ball->getPosition().y, 200, 0.5f); }},
        {"fixed welds the ball to the anchor's point",
         [&] { return PhysicsJointFixed::construct(anchor, ball, Vec2(200, 200)); },
         [&] {
             // The weld pulls the body over from 60 away, and the node has to follow it, so both
             // positions are checked.
             EXPECT_NEAR(ball->getPosition().distance(Vec2(200, 200)), 0, 0.5f);
             EXPECT_NEAR(ballNode->getPosition().distance(Vec2(200, 200)), 0, 0.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the node comes first, and update(0) carries the place to the body. The velocities
        // are cleared after that, so nothing of the previous case is left when the joint is made.
        ballNode->setPosition(260, 200);
        ballNode->setRotation(0);
        world->update(0);
        ball->setVelocity(Vec2::ZERO);
        ball->setAngularVelocity(0);
        PhysicsJoint* joint = c.make();
        world->addJoint(joint);
        steps(120);
        c.expect();
        world->removeJoint(joint);
        // The joint is off the ball's list as soon as it is removed, with no update in between.
        EXPECT_TRUE(ball->getJoints().empty());
    }
}

TEST_F(PhysicsJointTest, RotaryKindsHoldTheirAngles)
{
    world->setGravity(Vec2::ZERO);
    PhysicsBody* wheel = PhysicsBody::createCircle(10, PhysicsMaterial(1, 0, 0));
    addBody(wheel, Vec2(100, 100));
    world->update(0);
    // The ball pinned in place so that only its angle is free.
    world->addJoint(PhysicsJointPin::construct(anchor, ball, Vec2(260, 200)));
    world->addJoint(PhysicsJointPin::construct(anchor, wheel, Vec2(100, 100)));

    // With a ratio of 2 the ball's angle is twice the wheel's. After 60 steps, one second, the
    // motor has turned the ball to -1 radian and the gear has brought the wheel to about -0.5.
    PhysicsJointGear* gear = PhysicsJointGear::construct(ball, wheel, 0, 2);
    world->addJoint(gear);
    PhysicsJointMotor* motor = PhysicsJointMotor::construct(anchor, ball, 1);
    world->addJoint(motor);
    steps(60);
    // The motor spins the ball at its rate; the gear turns the ball at twice the wheel's speed.
    EXPECT_NEAR(ball->getAngularVelocity(), -1, 0.05f);
    EXPECT_NEAR(cpBodyGetAngle(ball->getCPBody()), 2 * cpBodyGetAngle(wheel->getCPBody()), 0.05);
    EXPECT_NEAR(cpBodyGetAngle(ball->getCPBody()), -1, 0.1);
    EXPECT_FLOAT_EQ(gear->getRatio(), 2);
    EXPECT_FLOAT_EQ(motor->getRate(), 1);
}

TEST_F(PhysicsJointTest, RotaryLimitStopsTheTurn)
{
    world->setGravity(Vec2::ZERO);
    world->addJoint(PhysicsJointPin::construct(anchor, ball, Vec2(260, 200)));
    PhysicsJointRotaryLimit* limit = PhysicsJointRotaryLimit::construct(anchor, ball, -0.5f, 0.5f);
    world->addJoint(limit);
    world->update(0);
    // At 20 radians a second the ball would turn 20 radians in these 60 steps; the limit has to
    // hold it at half a radian.
    ball->setAngularVelocity(20);
    steps(60);
    EXPECT_NEAR(std::fabs(cpBodyGetAngle(ball->getCPBody())), 0.5, 0.05);
    EXPECT_FLOAT_EQ(limit->getMax(), 0.5f);
}

TEST_F(PhysicsJointTest, RatchetTurnsOneWayOnly)
{
    world->setGravity(Vec2::ZERO);
    world->addJoint(PhysicsJointPin::construct(anchor, ball, Vec2(260, 200)));
    PhysicsJointRatchet* ratchet = PhysicsJointRatchet::construct(anchor, ball, 0, 0.5f);
    world->addJoint(ratchet);
    // Half a second at -3 would reach -1.5 radians. The ratchet may give way by at most one click
    // of 0.5, with a little slack in the check, while the same speed forwards must gain more than
    // 1.
    ball->setAngularVelocity(-3); // backwards against the ratchet
    steps(30);
    const double stopped = cpBodyGetAngle(ball->getCPBody());
    EXPECT_GT(stopped, -0.6);
    ball->setAngularVelocity(3);
    steps(30);
    EXPECT_GT(cpBodyGetAngle(ball->getCPBody()), stopped + 1);
    EXPECT_FLOAT_EQ(ratchet->getRatchet(), 0.5f);
}

TEST_F(PhysicsJointTest, SpringRestsAtItsBuildLengthAndConvertsTheRestAngle)
{
    world->setGravity(Vec2::ZERO);
    PhysicsJointSpring* spring = PhysicsJointSpring::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO, 100, 1);
    world->addJoint(spring);
    steps(60);
    // The rest length is taken from the distance at construction, so with gravity off the spring
    // is at ease and the ball stays where it is.
    EXPECT_NEAR(spring->getRestLength(), 60, 1e-4f);
    EXPECT_NEAR(ball->getPosition().x, 260, 1e-3f);

    // Rotations of 0 and 10 degrees clockwise: the library measures A's angle
    // less B's, counter-clockwise, in radians.
    ballNode->setRotation(10);
    // Passes the node's new rotation on to the body before the rotary spring reads its angles.
    world->update(0);
    PhysicsJointRotarySpring* rotary = PhysicsJointRotarySpring::construct(anchor, ball, 100, 1);
    world->addJoint(rotary);
    world->update(0);
    // The node's 10 degrees clockwise are -0.1745 radians in the library, so 0 less that gives
    // +0.1745. A wrong sign would make the spring turn the ball away from 10 degrees in the steps
    // that follow.
    EXPECT_NEAR(rotary->getRestAngle(), 0.17453292f, 1e-5f);
    steps(60);
    EXPECT_NEAR(ballNode->getRotation(), 10, 0.01f);
}

TEST_F(PhysicsJointTest, LimitBuiltWithoutBoundsStartsAtTheCurrentDistance)
{
    PhysicsJointLimit* limit = PhysicsJointLimit::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO);
    EXPECT_FLOAT_EQ(limit->getMin(), 0);
    EXPECT_NEAR(limit->getMax(), 60, 1e-4f);
    // The constraint does not exist yet, so the joint has to remember the value and pass it on
    // when it is built.
    limit->setMax(70); // before the build: kept and used by it
    world->addJoint(limit);
    world->update(0);
    EXPECT_FLOAT_EQ(cpSlideJointGetMax(limit->getCPConstraints()[0]), 70);
}

TEST_F(PhysicsJointTest, MaxForceReachesEveryConstraint)
{
    PhysicsJointFixed* joint = PhysicsJointFixed::construct(anchor, ball, Vec2(230, 200));
    // Set before the build, the force must reach the second of the two constraints as well as the
    // first. The later call must then update both live ones.
    joint->setMaxForce(50);
    world->addJoint(joint);
    EXPECT_FALSE(joint->isEnabled()); // addJoint alone does not enable
    world->update(0);
    ASSERT_EQ(joint->getCPConstraints().size(), 2u);
    EXPECT_EQ(cpConstraintGetMaxForce(joint->getCPConstraints()[1]), 50);
    joint->setMaxForce(100);
    for (cpConstraint* constraint : joint->getCPConstraints())
        EXPECT_EQ(cpConstraintGetMaxForce(constraint), 100);
    EXPECT_FALSE(joint->isCollisionEnabled());
}

// A joint taken out without being destroyed, and never added back, is still
// its bodies': it goes with them (the leak check of the sanitizer build sees
// one that does not), whether or not it was ever in the world.
TEST_F(PhysicsJointTest, AJointTakenOutAndDroppedGoesWithItsBodies)
{
    PhysicsJointDistance* added = PhysicsJointDistance::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO);
    world->addJoint(added);
    world->update(0);
    world->removeJoint(added, false);
    PhysicsJointPin* neverAdded = PhysicsJointPin::construct(anchor, ball, Vec2::ZERO);
    // Asking for a joint that was never added must still take it off its bodies' lists, as the
    // checks below show.
    world->removeJoint(neverAdded, false);
    world->update(0);
    EXPECT_TRUE(ball->getJoints().empty());
    EXPECT_TRUE(world->getJoints().empty());
}

TEST_F(PhysicsJointTest, RemovingWithoutDestroyingAndAddingBack)
{
    PhysicsJointDistance* joint = PhysicsJointDistance::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO);
    world->addJoint(joint);
    world->update(0);
    // The same pointer is looked for after the joint has come back, so removal without destruction
    // has to keep the built constraint.
    cpConstraint* constraint = joint->getCPConstraints()[0];
    world->removeJoint(joint, false);
    EXPECT_EQ(joint->getWorld(), nullptr);
    EXPECT_FALSE(cpSpaceContainsConstraint(world->getCPSpace(), constraint));
    EXPECT_TRUE(ball->getJoints().empty());

    // Back in: the constraints go into the space again and the bodies know it.
    world->addJoint(joint);
    world->update(0);
    EXPECT_TRUE(cpSpaceContainsConstraint(world->getCPSpace(), constraint));
    EXPECT_EQ(ball->getJoints().size(), 1u);
    EXPECT_EQ(world->getJoints().size(), 1u);
    // The joint is already in the world, so enabling it must not queue it a second time.
    joint->setEnable(true);
    world->update(0);
    EXPECT_EQ(world->getJoints().size(), 1u); // not listed twice
    joint->setEnable(false);
    EXPECT_FALSE(cpSpaceContainsConstraint(world->getCPSpace(), constraint));
    // Adding the disabled joint again has to put its constraint back in force. Without it the ball
    // would fall away from the anchor during the 60 steps.
    world->addJoint(joint);
    world->update(0);
    steps(60);
    EXPECT_NEAR(distance(anchor, Vec2::ZERO, ball, Vec2::ZERO), 60, 0.5f);
}

TEST_F(PhysicsJointTest, AddedAndRemovedBeforeTheUpdateIsNeverBuilt)
{
    PhysicsJointGear* joint = PhysicsJointGear::construct(anchor, ball, 0, 1);
    world->addJoint(joint);
    // The joint is destroyed while it still waits to be built, so the world must drop it from its
    // queue; the next update would otherwise build from a deleted object.
    world->removeJoint(joint, true);
    EXPECT_TRUE(ball->getJoints().empty());
    world->update(0);
    EXPECT_TRUE(world->getJoints().empty());
}

TEST_F(PhysicsJointTest, AJointOfOneBodyTwiceIsRefused)
{
    world->addJoint(PhysicsJointGear::construct(ball, ball, 0, 1));
    // Both lists are looked at after the update, which is when a waiting joint would have been
    // built.
    world->update(0);
    EXPECT_TRUE(world->getJoints().empty());
    EXPECT_TRUE(ball->getJoints().empty());
}

TEST_F(PhysicsJointTest, RemovingABodyDeletesItsJoints)
{
    PhysicsJoint* joint = PhysicsJointDistance::construct(anchor, ball, Vec2::ZERO, Vec2::ZERO);
    world->addJoint(joint);
    world->update(0);
    ballNode->removeFromParent();
    // The anchor is the surviving side, and its list would keep a dangling pointer if the joint
    // told just the body that left.
    EXPECT_TRUE(anchor->getJoints().empty());
    EXPECT_TRUE(world->getJoints().empty());
    steps(10);
}

TEST_F(PhysicsJointTest, DestroyingABodyWithAJointStillWaitingToBeBuilt)
{
    PhysicsBody* loose = PhysicsBody::createCircle(3);
    world->addJoint(PhysicsJointDistance::construct(anchor, loose, Vec2::ZERO, Vec2::ZERO));
    // The body goes with the pool and deletes the joint, which the world must forget.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(anchor->getJoints().empty());
    world->update(0);
    EXPECT_TRUE(world->getJoints().empty());
}

// A world takes out only its own joints: one that another world asks to take
// out stays in its world, and goes with its bodies as that world's joint.
TEST_F(PhysicsJointTest, AnotherWorldCannotTakeAJointOut)
{
    Scene* other = Scene::createWithPhysics();
    // This scene is never run, so the extra reference keeps it and its world alive past the drain
    // of the pool further down.
    other->retain();
    PhysicsJoint* joint = PhysicsJointPin::construct(anchor, ball, Vec2(230, 200));
    world->addJoint(joint);
    world->update(0);
    cpConstraint* constraint = joint->getCPConstraints()[0];
    other->getPhysicsWorld()->removeJoint(joint, false);
    EXPECT_EQ(joint->getWorld(), world);
    EXPECT_TRUE(cpSpaceContainsConstraint(world->getCPSpace(), constraint));
    EXPECT_EQ(world->getJoints().size(), 1u);
    // The body goes, and its joint with it, out of the world's lists and space.
    ballNode->removeFromParent();
    // The drain below destroys the ball, so the fixture's pointer is cleared first.
    ball = nullptr;
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(world->getJoints().empty());
    EXPECT_TRUE(anchor->getJoints().empty());
    // Steps the space once the body is gone, when a constraint left behind would still refer to
    // it.
    steps(10);
    other->release();
}

} // namespace
