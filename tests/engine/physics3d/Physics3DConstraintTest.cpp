/*
 * Checks the joints between bodies: that each kind holds a body up during simulation, and that
 * settings made on the wrapper reach the Bullet constraint inside it. A constraint is created from
 * one or two bodies, then added to the world, which is when it starts to act and when it shows up
 * in its body's list; removing it undoes both. The simulated tests read the ball's position after
 * stepping, while the others compare values directly or count references to see who keeps whom
 * alive.
 */
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <functional>

#include "tests/engine/physics3d/Physics3DFixture.h"

#include "engine/physics3d/Physics3DConstraint.h"

using ge::Mat4;
using ge::Physics3DConstraint;
using ge::Physics3DRigidBody;
using ge::Physics3DShape;
using ge::Vec3;

namespace {

using Physics3DConstraintTest = Physics3DFixture;

// A frame without rotation, so its axes match those of the body it belongs to.
Mat4 frameAt(float x, float y, float z)
{
    Mat4 m;
    Mat4::createTranslation(x, y, z, &m);
    return m;
}

// Each kind joins a falling ball (A) to a static anchor (B) one unit above
// it; after two seconds the constraint still holds the ball where its kind
// allows, instead of letting it fall freely.
TEST_F(Physics3DConstraintTest, EachKindHoldsItsBodyAgainstGravity)
{
    struct Case {
        // Printed with each failed check, since all kinds run through the same loop.
        const char* name;
        Physics3DConstraint::ConstraintType type;
        std::function<Physics3DConstraint*(Physics3DRigidBody*, Physics3DRigidBody*)> make;
    };
    const Case cases[] = {
        {"point to point", Physics3DConstraint::ConstraintType::POINT_TO_POINT,
         [](Physics3DRigidBody* a, Physics3DRigidBody* b) {
             // The pivots are given in each body's own space: one unit above the ball at y 9 is y
             // 10, the centre of the anchor, so the joint starts without any error to correct.
             return ge::Physics3DPointToPointConstraint::create(a, b, Vec3(0, 1, 0), Vec3(0, 0, 0));
         }},
        {"hinge", Physics3DConstraint::ConstraintType::HINGE,
         [](Physics3DRigidBody* a, Physics3DRigidBody* b) {
             // The two pivots come first and then the two axes, both along Z, so the ball can
             // swing only in the XY plane.
             return ge::Physics3DHingeConstraint::create(a, b, Vec3(0, 1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1),
                                                         Vec3(0, 0, 1));
         }},
        {"slider", Physics3DConstraint::ConstraintType::SLIDER,
         [](Physics3DRigidBody* a, Physics3DRigidBody* b) {
             // Slides along X only: gravity along Y cannot move it.
             auto* slider = ge::Physics3DSliderConstraint::create(a, b, frameAt(0, 1, 0), Mat4(), true);
             // Leaves one unit of travel to either side along X; nothing pushes the ball that way,
             // so it should stay at its x.
             slider->setLowerLinLimit(-1);
             slider->setUpperLinLimit(1);
             return slider;
         }},
        {"cone twist", Physics3DConstraint::ConstraintType::CONE_TWIST,
         [](Physics3DRigidBody* a, Physics3DRigidBody* b) {
             return ge::Physics3DConeTwistConstraint::create(a, b, frameAt(0, 1, 0), Mat4());
         }},
        {"six dof", Physics3DConstraint::ConstraintType::SIX_DOF,
         [](Physics3DRigidBody* a, Physics3DRigidBody* b) {
             auto* dof = ge::Physics3D6DofConstraint::create(a, b, frameAt(0, 1, 0), Mat4(), true);
             // Equal lower and upper limits lock an axis, so zero for both holds the ball on all
             // three.
             dof->setLinearLowerLimit(Vec3());
             dof->setLinearUpperLimit(Vec3());
             return dof;
         }},
    };
    float x = 0;
    for (const Case& c : cases) {
        // Each kind gets its own place, ten units from the last.
        x += 10;
        Physics3DRigidBody* anchor = addBody(Physics3DShape::createSphere(0.2f), 0, Vec3(x, 10, 0));
        Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(0.5f), 1, Vec3(x, 9, 0));
        // A ball at rest could fall asleep and then stay put without the constraint doing any
        // work.
        ball->getRigidBody()->setActivationState(DISABLE_DEACTIVATION);
        Physics3DConstraint* constraint = c.make(ball, anchor);
        ASSERT_NE(constraint, nullptr) << c.name;
        EXPECT_EQ(constraint->getConstraintType(), c.type) << c.name;
        world->addPhysics3DConstraint(constraint);
        // 120 steps are two seconds, in which a free ball would fall about 20 units; the tolerance
        // below is 0.05.
        steps(120);
        const Vec3 p = positionOf(ball);
        EXPECT_LT(std::abs(p.y - 9), 0.05f) << c.name;
        EXPECT_LT(std::abs(p.x - x), 0.05f) << c.name;
        // The constraint goes first because it still refers to both bodies.
        world->removePhysics3DConstraint(constraint);
        world->removePhysics3DObject(ball);
        world->removePhysics3DObject(anchor);
    }
}

TEST_F(Physics3DConstraintTest, ARemovedConstraintLetsGo)
{
    Physics3DRigidBody* anchor = addBody(Physics3DShape::createSphere(0.2f), 0, Vec3(0, 10, 0));
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(0.5f), 1, Vec3(0, 9, 0));
    auto* p2p = ge::Physics3DPointToPointConstraint::create(ball, anchor, Vec3(0, 1, 0), Vec3());
    world->addPhysics3DConstraint(p2p);
    steps(10);
    world->removePhysics3DConstraint(p2p);
    // One second of free fall from y 9 is about 4.9 units, which ends near y 4 and well under the
    // limit of 7.
    steps(60);
    EXPECT_LT(positionOf(ball).y, 7);
}

TEST_F(Physics3DConstraintTest, SingleBodySixDofIsBodyBAgainstAFixedFrame)
{
    Physics3DRigidBody* ball = addBody(Physics3DShape::createSphere(0.5f), 1, Vec3(0, 5, 0));
    // With a single body the wrapper makes it body B and leaves A null; the other side is fixed to
    // the world.
    auto* dof = ge::Physics3D6DofConstraint::create(ball, Mat4(), false);
    ASSERT_NE(dof, nullptr);
    EXPECT_EQ(dof->getBodyA(), nullptr);
    EXPECT_EQ(dof->getBodyB(), ball);
    // The axes are numbered 0 to 5, three linear and three angular, so 6 and -1 lie just outside
    // on either side and must give false.
    EXPECT_FALSE(dof->isLimited(6));
    EXPECT_FALSE(dof->isLimited(-1));
    dof->setLinearLowerLimit(Vec3(-1, -2, -3));
    EXPECT_EQ(dof->getLinearLowerLimit(), Vec3(-1, -2, -3));
    world->addPhysics3DConstraint(dof);
    // Adding to the world also enters the constraint in the body's own list, and removing it
    // clears that entry.
    EXPECT_EQ(ball->getConstraintCount(), 1u);
    world->removePhysics3DConstraint(dof);
    EXPECT_EQ(ball->getConstraintCount(), 0u);
}

TEST_F(Physics3DConstraintTest, DefaultArgumentsMatchTheLibraryDefaults)
{
    Physics3DRigidBody* a = body(Physics3DShape::createSphere(1), 1);
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    auto* hinge = ge::Physics3DHingeConstraint::create(a, Vec3(), Vec3(0, 0, 1));
    // The library object is read directly, because the defaults under test have to arrive there.
    // The cast must match the kind that was created.
    auto* library = static_cast<btHingeConstraint*>(hinge->getbtContraint());
    EXPECT_FALSE(library->getUseReferenceFrameA());
    // Only the two angles are given; softness, bias and relaxation take their defaults, which the
    // next lines read back.
    hinge->setLimit(-1, 1);
    EXPECT_FLOAT_EQ(library->getLimitSoftness(), 0.9f);
    EXPECT_FLOAT_EQ(library->getLimitBiasFactor(), 0.3f);
    EXPECT_FLOAT_EQ(library->getLimitRelaxationFactor(), 1.0f);
    EXPECT_FLOAT_EQ(hinge->getLowerLimit(), -1);
    hinge->enableAngularMotor(true, 2.5f, 3);
    EXPECT_FLOAT_EQ(hinge->getMotorTargetVelosity(), 2.5f);
    EXPECT_TRUE(hinge->getEnableAngularMotor());

    auto* cone = ge::Physics3DConeTwistConstraint::create(a, b, Mat4(), Mat4());
    // The three spans are given and the remaining arguments left out; the last of them, 0.7, is
    // the twist.
    cone->setLimit(0.5f, 0.6f, 0.7f);
    auto* coneLibrary = static_cast<btConeTwistConstraint*>(cone->getbtContraint());
    EXPECT_FLOAT_EQ(coneLibrary->getLimitSoftness(), 1.0f);
    EXPECT_FLOAT_EQ(coneLibrary->getBiasFactor(), 0.3f);
    EXPECT_FLOAT_EQ(coneLibrary->getRelaxationFactor(), 1.0f);
    EXPECT_FLOAT_EQ(cone->getTwistSpan(), 0.7f);

    auto* slider = ge::Physics3DSliderConstraint::create(a, b, Mat4(), Mat4(), true);
    slider->setSoftnessOrthoAng(0.4f);
    EXPECT_FLOAT_EQ(static_cast<btSliderConstraint*>(slider->getbtContraint())->getSoftnessOrthoAng(), 0.4f);
    slider->setPoweredLinMotor(true);
    EXPECT_TRUE(slider->getPoweredLinMotor());
}

TEST_F(Physics3DConstraintTest, MissingBodiesMakeNoConstraintAndAnUnusedOneReleasesItsBodiesOnce)
{
    Physics3DRigidBody* a = body(Physics3DShape::createSphere(1), 1);
    // A null body makes create return null, whether it is the only body or the second of two.
    EXPECT_EQ(ge::Physics3DPointToPointConstraint::create(nullptr, Vec3()), nullptr);
    EXPECT_EQ(ge::Physics3DSliderConstraint::create(a, nullptr, Mat4(), Mat4(), true), nullptr);
    EXPECT_EQ(ge::Physics3DHingeConstraint::create(nullptr, Mat4()), nullptr);
    // The cone is never added to a world, so any change in this count comes from the constraint
    // object alone.
    const unsigned int before = a->getReferenceCount();
    auto* cone = ge::Physics3DConeTwistConstraint::create(a, Mat4());
    // Lets the cone outlive the pool clearing below.
    cone->retain();
    EXPECT_EQ(a->getReferenceCount(), before + 1);
    // Drops the pool's references, which leaves the cone's hold as the only one on the body.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    // The body now has two references, the cone's and this one. Destroying the cone must take away
    // exactly one and leave 1; a second release would destroy the body while it is still in use
    // here.
    a->retain();
    cone->release();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
}

} // namespace
