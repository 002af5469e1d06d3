/*
 * Checks rigid bodies one at a time, from the record that describes them to the state of the
 * Bullet object underneath. Most tests fill a record or use the fixture's helpers, create a body,
 * and then compare the wrapper's getters or the Bullet body itself with what was asked for. Only
 * the test of unusable masses steps the world; the others look at bodies that are in no
 * simulation. The last test covers the list of constraints a body keeps and the references it
 * holds on them.
 */
#include <btBulletDynamicsCommon.h>

#include "tests/engine/physics3d/Physics3DFixture.h"

#include "engine/physics3d/Physics3DConstraint.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <string>
#include <vector>

using ge::Physics3DRigidBody;
using ge::Physics3DShape;
using ge::Vec3;

namespace {

using Physics3DBodyTest = Physics3DFixture;

TEST_F(Physics3DBodyTest, ARecordWithoutShapeMakesNoBody)
{
    // The record is complete but for the shape, so the missing shape alone makes creation fail; a
    // null record gives the same result.
    ge::Physics3DRigidBodyInfo info;
    info.mass = 1;
    EXPECT_EQ(Physics3DRigidBody::create(&info), nullptr);
    EXPECT_EQ(Physics3DRigidBody::create(nullptr), nullptr);
}

TEST_F(Physics3DBodyTest, ANewBodyStartsWhereItsRecordSays)
{
    ge::Physics3DRigidBodyInfo info;
    info.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
    // The rotation is written first because it fills the whole matrix; a translation set earlier
    // would be lost. Entries 12 and 13 are its x and y.
    ge::Mat4::createRotation(Vec3(0, 1, 0), 0.5f, &info.originalTransform);
    info.originalTransform.m[12] = 3;
    info.originalTransform.m[13] = -2;
    Physics3DRigidBody* b = Physics3DRigidBody::create(&info);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getObjType(), ge::Physics3DObject::ObjType::RIGID_BODY);
    EXPECT_EQ(b->getMask(), 0xFFFFFFFFu);
    // Creating a body does not put it in a world.
    EXPECT_EQ(b->getPhysicsWorld(), nullptr);
    EXPECT_FALSE(b->needCollisionCallback());
    const ge::Mat4 m = b->getWorldTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], info.originalTransform.m[i], 1e-6f) << i;
}

TEST_F(Physics3DBodyTest, InertiaComesFromTheRecordOnlyForStaticBodies)
{
    // The mass is left at its default, which makes the first body static.
    ge::Physics3DRigidBodyInfo info;
    info.shape = Physics3DShape::createBox(Vec3(2, 2, 2));
    info.localInertia = Vec3(4, 5, 8);
    Physics3DRigidBody* still = Physics3DRigidBody::create(&info);
    // A static body: no inverse mass, and the given inertia reaches the library.
    EXPECT_EQ(still->getInvMass(), 0.0f);
    EXPECT_FLOAT_EQ(still->getRigidBody()->getLocalInertia().x(), 4);
    EXPECT_FLOAT_EQ(still->getRigidBody()->getLocalInertia().z(), 8);

    // The record still carries the inertia (4, 5, 8). For a moving body it must be ignored in
    // favour of the one worked out from shape and mass.
    info.mass = 2;
    Physics3DRigidBody* moving = Physics3DRigidBody::create(&info);
    btVector3 boxInertia;
    // The expected value is computed separately by the library: a cube of side 2 and mass 2 has 2
    // / 12 x (4 + 4), about 1.33, on each axis, well away from the 4 and 8 in the record.
    info.shape->getbtShape()->calculateLocalInertia(2, boxInertia);
    EXPECT_FLOAT_EQ(moving->getInvMass(), 0.5f);
    EXPECT_FLOAT_EQ(moving->getRigidBody()->getLocalInertia().x(), boxInertia.x());
    EXPECT_FLOAT_EQ(moving->getRigidBody()->getLocalInertia().z(), boxInertia.z());
}

// A mass below 0, NaN or infinite makes a static body, said once for each
// value with what is used instead; a mass of 0 is a static body, unsaid.
TEST_F(Physics3DBodyTest, AMassThatIsNoMassMakesAStaticBodySaidOnce)
{
    const struct {
        float mass;
        const char* line; // null: nothing said
    } cases[] = {
        {0.0f, nullptr},
        {-1.0f, "Physics3DRigidBody: mass -1 is no mass; 0 is used, so the body is static (a body that moves has a "
                "mass above 0)"},
        {std::nanf(""), "Physics3DRigidBody: mass nan is no mass; 0 is used, so the body is static (a body that "
                        "moves has a mass above 0)"},
        {-INFINITY, "Physics3DRigidBody: mass -inf is no mass; 0 is used, so the body is static (a body that moves "
                    "has a mass above 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        // A fresh capture for each value, so a line from one case cannot count for the next.
        LogCapture log;
        // Three bodies share the same mass, yet at most one line may appear.
        for (int i = 0; i < 3; ++i) {
            Physics3DRigidBody* b = addBody(Physics3DShape::createSphere(1), c.mass, Vec3(0, 5, 0));
            EXPECT_EQ(b->getInvMass(), 0.0f);
            // A NaN or infinite mass must not leak into the inertia, from where it would spread
            // through the simulation.
            EXPECT_TRUE(std::isfinite(b->getRigidBody()->getLocalInertia().x()));
        }
        // Half a second of gravity would pull a moving body well below y 5.
        steps(30);
        for (ge::Physics3DObject* object : world->getPhysicsObjects())
            EXPECT_FLOAT_EQ(positionOf(object).y, 5.0f);
        EXPECT_EQ(log.lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        // The world is emptied so that the next case measures its own bodies only.
        world->removeAllPhysics3DObjects();
    }
}

// The order of requests matters: the kinematic step comes last because the state it sets cannot be
// left through ordinary requests, so the checks on setActive have to be made before it.
TEST_F(Physics3DBodyTest, ActivationStatesFollowSleepKinematicAndActiveRequests)
{
    ge::Physics3DRigidBodyInfo info;
    info.mass = 1;
    info.shape = Physics3DShape::createSphere(1);
    info.disableSleep = true;
    EXPECT_EQ(Physics3DRigidBody::create(&info)->getRigidBody()->getActivationState(), DISABLE_DEACTIVATION);

    Physics3DRigidBody* b = body(info.shape, 1);
    b->setActive(false);
    EXPECT_EQ(b->getRigidBody()->getActivationState(), WANTS_DEACTIVATION);
    b->setActive(true);
    EXPECT_EQ(b->getRigidBody()->getActivationState(), ACTIVE_TAG);
    b->setKinematic(true);
    EXPECT_TRUE(b->isKinematic());
    EXPECT_EQ(b->getRigidBody()->getActivationState(), DISABLE_DEACTIVATION);
    // The library keeps state 4 when asked for another.
    b->setKinematic(false);
    EXPECT_FALSE(b->isKinematic());
    EXPECT_EQ(b->getRigidBody()->getActivationState(), DISABLE_DEACTIVATION);
}

TEST_F(Physics3DBodyTest, ForwardedValuesReachTheLibraryBody)
{
    Physics3DRigidBody* b = body(Physics3DShape::createSphere(1), 1);
    // One number is spread over all three axes.
    b->setAngularFactor(0.25f);
    EXPECT_EQ(b->getAngularFactor(), Vec3(0.25f, 0.25f, 0.25f));
    b->setLinearVelocity(Vec3(1, 2, 3));
    EXPECT_EQ(b->getLinearVelocity(), Vec3(1, 2, 3));
    b->setDamping(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(b->getLinearDamping(), 0.5f);
    EXPECT_FLOAT_EQ(b->getAngularDamping(), 0.25f);
    // Forces add up until a step uses them; no step runs here, so the total is exactly what was
    // applied.
    b->applyCentralForce(Vec3(0, 10, 0));
    EXPECT_EQ(b->getTotalForce(), Vec3(0, 10, 0));
    b->setFriction(0.75f);
    EXPECT_FLOAT_EQ(b->getRigidBody()->getFriction(), 0.75f);
}

TEST_F(Physics3DBodyTest, ConstraintListKeepsOneReferencePerEntry)
{
    Physics3DRigidBody* a = body(Physics3DShape::createSphere(1), 1);
    auto* c = ge::Physics3DPointToPointConstraint::create(a, Vec3());
    // The count is taken after creation, so the later checks see only what the list adds or gives
    // back.
    const unsigned int before = c->getReferenceCount();
    a->addConstraint(c);
    // Adding the same constraint again changes neither the list nor the reference count.
    a->addConstraint(c);
    EXPECT_EQ(a->getConstraintCount(), 1u);
    EXPECT_EQ(c->getReferenceCount(), before + 1);
    // Out of range: nothing, not a crash.
    EXPECT_EQ(a->getConstraint(1), nullptr);
    // The u suffix picks the overload that takes an index; a plain 0 further down could equally
    // mean a null pointer and would not compile.
    a->removeConstraint(5u);
    // This constraint belongs to the same body but was never put in its list, so nothing is
    // removed.
    a->removeConstraint(ge::Physics3DPointToPointConstraint::create(a, Vec3()));
    EXPECT_EQ(a->getConstraintCount(), 1u);
    a->removeConstraint(0u);
    EXPECT_EQ(a->getConstraintCount(), 0u);
    // Removal gives back exactly the one reference that adding took.
    EXPECT_EQ(c->getReferenceCount(), before);
}

} // namespace
