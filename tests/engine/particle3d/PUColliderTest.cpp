// Colliders: what one frame does to a particle at a plane, box or sphere
// (bounce, flow, none, inner and outer sides), the spin a contact leaves,
// copies, the keyword tables, and a scripted fountain over a floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "ParticleFixture.h"
#include "engine/particle3d/PUBoxCollider.h"
#include "engine/particle3d/PUInterParticleCollider.h"
#include "engine/particle3d/PUObservers.h"
#include "engine/particle3d/PUPlaneCollider.h"
#include "engine/particle3d/PUSphereCollider.h"
#include "engine/particle3d/PUUtil.h"
#include "tests/support/FuzzSeeds.h"

using namespace ge;

namespace {

// Absolute, per component. Positions here reach about 150, where neighbouring floats are about
// 1.5e-5 apart, so rounding passes while a wrong step, push or reflection does not.
constexpr float kTolerance = 1e-4f;

// Checks each component on its own, so a failure names the axis through its source line. The
// checks are non-fatal, and a NaN fails them because no comparison with NaN holds.
void expectNear(const Vec3& got, const Vec3& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(got.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(got.z, expected.z, kTolerance) << what;
}

// True only when no component is NaN or infinite.
bool finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A particle before a frame, and what the frame should leave.
struct Frame {
    Vec3 position;
    Vec3 direction;
    Vec3 expectedPosition;
    Vec3 expectedDirection;
    // Whether the COLLIDED flag is set after the frame. It is separate from the vectors, since a
    // contact of type none can flag a particle and leave its direction as it was.
    bool collided;
};

// Runs a collider over a hand-built particle, so most cases need no particle system: the plane,
// box or sphere then sits around the origin and the velocity scale is just the frame time.
class PUColliderTest : public ParticleFixture {
protected:
    // Creates a collider by its script keyword, as a loaded script would, and hands it to the
    // fixture's hold. Asking for PUAffector as T accepts whatever kind the keyword makes; a
    // derived T also checks the kind through the dynamic_cast.
    template <class T>
    T* make(const char* type)
    {
        auto* collider = dynamic_cast<T*>(PUAffectorManager::createAffector(type));
        EXPECT_NE(collider, nullptr) << type;
        return hold(collider);
    }

    // One frame of a collider over one particle, as a system runs it; true
    // when the particle came out flagged as collided.
    static bool step(PUAffector* collider, PUParticle3D& particle, float dt)
    {
        // The pre-update has to come first: it takes the frame time into the velocity scale that
        // processParticle uses to predict where the particle will be.
        collider->preUpdateAffector(dt);
        collider->processParticle(&particle, dt, true);
        collider->postUpdateAffector(dt);
        return particle.hasEventFlags(PUParticle3D::COLLIDED);
    }

    // Checks the flag, the position and the direction after one step. The width goes to all three
    // sides of the particle and matters only to a collider that intersects by box.
    static void check(PUAffector* collider, const Frame& frame, float dt, const char* name, float width = 1.0f)
    {
        SCOPED_TRACE(name);
        // A new particle for each case, so a COLLIDED flag left by an earlier contact cannot count
        // for this one.
        PUParticle3D particle;
        particle.position = frame.position;
        particle.direction = frame.direction;
        particle.width = particle.height = particle.depth = width;
        EXPECT_EQ(step(collider, particle, dt), frame.collided);
        expectNear(particle.position, frame.expectedPosition, "position");
        expectNear(particle.direction, frame.expectedDirection, "direction");
    }
};

// The plane passes through the origin facing up. A frame of 0.05 at speed 30 moves a particle 1.5,
// which is the step that the expected positions go back by.
TEST_F(PUColliderTest, PlaneColliderFrames)
{
    struct Case {
        const char* name;
        PUBaseCollider::CollisionType collision;
        PUBaseCollider::IntersectionType intersection;
        Frame frame;
    };
    using C = PUBaseCollider;
    // A particle in front that would cross, 1 - 1.5 = -0.5, turns where it is: -30 reflects to 30
    // and bouncyness 0.5 makes it 15. One on or behind the plane and still heading in first goes
    // back a step, -0.1 + 1.5 = 1.4. Flow then adds another 1.5 along the normal, giving 2.9, and
    // keeps the direction. None also goes back the step but leaves the direction alone. Heading
    // out is not a contact, whichever side the particle is on.
    const Case cases[] = {
        {"heading through bounces where it is",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(0, 1, 0), Vec3(0, -30, 0), Vec3(0, 1, 0), Vec3(0, 15, 0), true}},
        {"a slanted path keeps its slide",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(0, 1, 0), Vec3(10, -30, 0), Vec3(0, 1, 0), Vec3(5, 15, 0), true}},
        {"already behind goes back a step, then bounces",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(0, -0.1f, 0), Vec3(0, -30, 0), Vec3(0, 1.4f, 0), Vec3(0, 15, 0), true}},
        {"lying on the plane collides",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(4, 0, 0), Vec3(0, -30, 0), Vec3(4, 1.5f, 0), Vec3(0, 15, 0), true}},
        {"flow goes back, then out along the normal",
         C::COLLISION_FLOW,
         C::INTERSECTION_POINT,
         {Vec3(0, -0.1f, 0), Vec3(0, -30, 0), Vec3(0, 2.9f, 0), Vec3(0, -30, 0), true}},
        {"none only flags",
         C::COLLISION_NONE,
         C::INTERSECTION_POINT,
         {Vec3(0, -0.1f, 0), Vec3(0, -30, 0), Vec3(0, 1.4f, 0), Vec3(0, -30, 0), true}},
        {"far in front is left alone",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(0, 5, 0), Vec3(0, -30, 0), Vec3(0, 5, 0), Vec3(0, -30, 0), false}},
        // Sending it back and turning it would trap a particle emitted on the plane.
        {"on the plane heading out is let go",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_POINT,
         {Vec3(0, 0, 0), Vec3(3, 30, 0), Vec3(0, 0, 0), Vec3(3, 30, 0), false}},
        {"behind heading out is let go",
         C::COLLISION_FLOW,
         C::INTERSECTION_POINT,
         {Vec3(0, -2, 0), Vec3(0, 30, 0), Vec3(0, -2, 0), Vec3(0, 30, 0), false}},
        {"box intersection makes no test",
         C::COLLISION_BOUNCE,
         C::INTERSECTION_BOX,
         {Vec3(0, -0.1f, 0), Vec3(0, -30, 0), Vec3(0, -0.1f, 0), Vec3(0, -30, 0), false}},
    };
    // The normal's length does not change the plane, the push or the reflection.
    for (const Vec3& normal : {Vec3(0, 1, 0), Vec3(0, 4, 0), Vec3(0, 0.1f, 0)})
        for (const Case& c : cases) {
            // Each combination gets its own collider, so no setting carries over from the row
            // before.
            auto* plane = make<PUPlaneCollider>("PlaneCollider");
            // Lengths other than one show that the normal is normalised before use. Reflecting -30
            // about a raw normal of length 4 would give -30 + 2 x 120 x 4 = 930 instead of 30.
            plane->setNormal(normal);
            plane->setBouncyness(0.5f);
            plane->setCollisionType(c.collision);
            plane->setIntersectionType(c.intersection);
            // The joined string is a temporary that lives until the end of this full expression,
            // so the pointer stays valid for the whole call.
            check(plane, c.frame, 0.05f, (std::string(c.name) + ", normal length " + std::to_string(normal.y)).c_str());
        }
}

TEST_F(PUColliderTest, PlaneWithoutANormalIsNoPlane)
{
    // The first pass keeps the default normal, which is also zero; the second sets zero
    // explicitly, so the setter's path is covered too.
    for (bool set : {false, true}) {
        auto* plane = make<PUPlaneCollider>("PlaneCollider");
        if (set)
            plane->setNormal(Vec3::ZERO);
        // Behind, on and in front of where an upward plane would be. Moving down 1.5, a particle
        // would collide from each of these places if the zero normal still made a plane.
        for (const Vec3& position : {Vec3(0, -1, 0), Vec3::ZERO, Vec3(0, 1, 0)})
            check(plane, {position, Vec3(0, -30, 0), position, Vec3(0, -30, 0), false}, 0.05f, "zero normal");
    }
    auto* plane = make<PUPlaneCollider>("PlaneCollider");
    // One NaN component makes the length NaN, and NaN compares unequal to zero, so a plain test
    // for zero length would let this normal through and spread NaN into the particle.
    plane->setNormal(Vec3(NAN, 1, 0));
    check(plane, {Vec3(0, -1, 0), Vec3(0, -30, 0), Vec3(0, -1, 0), Vec3(0, -30, 0), false}, 0.05f, "NaN normal");
}

// The plane is placed when its normal is set or the system is rescaled, not
// each frame.
TEST_F(PUColliderTest, PlaneStaysUntilSetOrRescaled)
{
    // The plane needs a parent system here, because its place comes from the system's position.
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    auto* plane = make<PUPlaneCollider>("PlaneCollider");
    system->addAffector(plane);
    // Set while the system is still at the origin, which is where the plane stays until the
    // rescale below.
    plane->setNormal(Vec3(0, 1, 0));
    system->setPosition3D(Vec3(0, 10, 0));
    // At y = 5 this particle is in front of a plane at y = 0 but behind one at y = 10, so the
    // frame tells whether the plane has moved.
    const Frame above{Vec3(0, 5, 0), Vec3(0, -1, 0), Vec3(0, 5, 0), Vec3(0, -1, 0), false};
    check(plane, above, 0.1f, "the plane still goes through the origin");
    EXPECT_FLOAT_EQ(plane->getPlane().distance, 0.0f);

    // The rescale is used for its side effect of placing the plane again at the system's current
    // position.
    plane->notifyRescaled(Vec3(2, 2, 2));
    EXPECT_EQ(plane->getAffectorScale(), Vec3(1, 1, 1)); // the scale is not kept
    // The distance is minus the dot product of the unit normal and a point on the plane, so a
    // plane at y = 10 facing up has -10.
    EXPECT_FLOAT_EQ(plane->getPlane().distance, -10.0f);
    // Now the particle is behind and heading in. It goes back 1 x 0.1 to 5.1 and turns with the
    // default bouncyness, which keeps its full speed. It is still behind the plane, but from here
    // on it is heading out.
    check(plane, {Vec3(0, 5, 0), Vec3(0, -1, 0), Vec3(0, 5.1f, 0), Vec3(0, 1, 0), true}, 0.1f,
          "the plane followed the system");

    system->setPosition3D(Vec3(0, -10, 0));
    // Setting the same normal again still places the plane anew; the setter does not skip an
    // unchanged value.
    plane->setNormal(Vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(plane->getPlane().distance, 10.0f);
}

// The spin after a contact: its size times 1 - friction, its sign flipped
// when the draw is at most one half; only visual particles spin.
TEST_F(PUColliderTest, FrictionDampsOrFlipsTheSpin)
{
    // Only the position and direction are read below. The particle would pass from 1 to -0.5, so
    // each step is sure to make a contact.
    const Frame hit{Vec3(0, 1, 0), Vec3(0, -30, 0), Vec3(0, 1, 0), Vec3(0, 30, 0), true};
    // No friction keeps the size of the spin, 0.25 leaves three quarters of it, and 1 stops it
    // whichever way the draw goes.
    for (float friction : {0.0f, 0.25f, 1.0f}) {
        bool flipped = false, kept = false;
        // Several seeds, so that both signs come up; the check after the loop fails if they do
        // not.
        for (unsigned int s = 1; s <= 16; ++s) {
            auto* plane = make<PUPlaneCollider>("PlaneCollider");
            plane->setNormal(Vec3(0, 1, 0));
            plane->setFriction(friction);
            // Seeds, takes the draw to learn its value, then seeds again so the collider gets the
            // same number. This holds only while the contact's spin draw is the first one in the
            // step. The collider is made and set up before the seeding, so that work cannot use up
            // a number.
            seed(s);
            const float draw = puUnitRandom();
            seed(s);
            PUParticle3D particle;
            particle.position = hit.position;
            particle.direction = hit.direction;
            particle.rotationSpeed = 2.0f;
            particle.zRotationSpeed = -4.0f;
            ASSERT_TRUE(step(plane, particle, 0.05f));
            // One draw decides the sign for both spins. With friction 0.25, a draw above one half
            // turns 2 and -4 into 1.5 and -3; otherwise they become -1.5 and 3.
            const float factor = draw > 0.5f ? 1.0f - friction : friction - 1.0f;
            EXPECT_FLOAT_EQ(particle.rotationSpeed, 2.0f * factor) << friction;
            EXPECT_FLOAT_EQ(particle.zRotationSpeed, -4.0f * factor) << friction;
            (draw > 0.5f ? kept : flipped) = true;
        }
        EXPECT_TRUE(flipped && kept) << "the seeds should draw both ways";
    }

    // The particle types that do not spin. They still collide, so the step must report a contact
    // while both speeds stay exactly as set.
    for (auto type : {PUParticle3D::EMITTER, PUParticle3D::TECHNIQUE, PUParticle3D::AFFECTOR, PUParticle3D::SYSTEM}) {
        auto* plane = make<PUPlaneCollider>("PlaneCollider");
        plane->setNormal(Vec3(0, 1, 0));
        // Full friction would bring a visual particle's spin to zero, so values that come through
        // unchanged show that the spin was not touched.
        plane->setFriction(1.0f);
        PUParticle3D particle;
        particle.particleType = type;
        particle.position = hit.position;
        particle.direction = hit.direction;
        particle.rotationSpeed = 2.0f;
        particle.zRotationSpeed = 3.0f;
        const int before = std::rand();
        seed(3);
        EXPECT_TRUE(step(plane, particle, 0.05f));
        EXPECT_EQ(particle.rotationSpeed, 2.0f);
        EXPECT_EQ(particle.zRotationSpeed, 3.0f);
        seed(3);
        EXPECT_NE(std::rand(), before); // sanity: the seed above is what is drawn next
    }
}

// The default box is 100 on each side around the origin, so its faces lie at 50 and -50. The frame
// time is 1, which makes a direction equal to the distance moved in the frame.
TEST_F(PUColliderTest, BoxColliderFrames)
{
    using C = PUBaseCollider;
    struct Case {
        const char* name;
        // A function rather than fixed fields, so that a row can also set the bouncyness, the
        // intersection type or the scale.
        std::function<void(PUBoxCollider*)> configure;
        Frame frame;
        // Used by the two rows that start at -66. They predict -66 + 10 = -56, outside as a point;
        // with half of 20 added the particle box reaches -46, past the face at -50.
        float width;
    };
    // Builds the setup step for the common settings. Friction does more than slow the spin here:
    // flow multiplies the remaining direction by its negative.
    const auto with = [](C::CollisionType collision, bool inner, float friction = 0.0f) {
        // Captures by copy, since the returned function is called long after these parameters are
        // gone.
        return [=](PUBoxCollider* box) {
            box->setCollisionType(collision);
            box->setInnerCollision(inner);
            box->setFriction(friction);
        };
    };
    const auto bounce = with(C::COLLISION_BOUNCE, false);
    const auto inner = with(C::COLLISION_BOUNCE, true);
    // From -60 the next place is -40, inside, so the particle turns where it stands. One already
    // inside at -45 and heading in first goes back 20 to -65. Flow with friction 0.5 drops x from
    // (20, 10, 0) and scales the rest by -0.5, giving (0, -5, 0). With inner collision the sides
    // swap: 40 + 20 = 60 would leave, so it turns, and one already out at 60 goes back to 40
    // first. At a scale of 2 in x the face moves to -100, and -110 + 20 = -90 reaches it.
    const Case cases[] = {
        {"heading in bounces off the x face",
         bounce,
         {Vec3(-60, 0, 0), Vec3(20, 0, 0), Vec3(-60, 0, 0), Vec3(-20, 0, 0), true},
         1},
        {"heading in bounces off the y face",
         bounce,
         {Vec3(0, -60, 5), Vec3(0, 20, 0), Vec3(0, -60, 5), Vec3(0, -20, 0), true},
         1},
        {"already inside goes back a step, then bounces",
         bounce,
         {Vec3(-45, 0, 0), Vec3(20, 0, 0), Vec3(-65, 0, 0), Vec3(-20, 0, 0), true},
         1},
        {"inside heading out is let go",
         bounce,
         {Vec3(-45, 0, 0), Vec3(-20, 0, 0), Vec3(-45, 0, 0), Vec3(-20, 0, 0), false},
         1},
        {"out of reach", bounce, {Vec3(-100, 0, 0), Vec3(20, 0, 0), Vec3(-100, 0, 0), Vec3(20, 0, 0), false}, 1},
        {"flow without friction stops",
         with(C::COLLISION_FLOW, false),
         {Vec3(-60, 0, 0), Vec3(20, 0, 0), Vec3(-60, 0, 0), Vec3(0, 0, 0), true},
         1},
        {"flow drops the face's axis and scales by -friction",
         with(C::COLLISION_FLOW, false, 0.5f),
         {Vec3(-60, 0, 0), Vec3(20, 10, 0), Vec3(-60, 0, 0), Vec3(0, -5, 0), true},
         1},
        {"none only flags",
         with(C::COLLISION_NONE, false),
         {Vec3(-60, 0, 0), Vec3(20, 0, 0), Vec3(-60, 0, 0), Vec3(20, 0, 0), true},
         1},
        {"inner: moving about inside", inner, {Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(0, 0, 0), Vec3(20, 0, 0), false}, 1},
        {"inner: about to leave bounces back in",
         inner,
         {Vec3(40, 0, 0), Vec3(20, 0, 0), Vec3(40, 0, 0), Vec3(-20, 0, 0), true},
         1},
        {"inner: outside going further goes back, then bounces",
         inner,
         {Vec3(60, 0, 0), Vec3(20, 0, 0), Vec3(40, 0, 0), Vec3(-20, 0, 0), true},
         1},
        {"inner: outside coming back in is let go",
         inner,
         {Vec3(60, 0, 0), Vec3(-20, 0, 0), Vec3(60, 0, 0), Vec3(-20, 0, 0), false},
         1},
        {"bouncyness scales the whole direction",
         [](PUBoxCollider* box) { box->setBouncyness(0.5f); },
         {Vec3(-60, 0, 0), Vec3(20, 8, 0), Vec3(-60, 0, 0), Vec3(-10, 4, 0), true},
         1},
        // As a point the predicted -55 is still outside; as a 20 wide box it reaches in.
        {"a point stays out", bounce, {Vec3(-66, 0, 0), Vec3(10, 0, 0), Vec3(-66, 0, 0), Vec3(10, 0, 0), false}, 20},
        {"a particle box reaches the box",
         [](PUBoxCollider* box) { box->setIntersectionType(C::INTERSECTION_BOX); },
         {Vec3(-66, 0, 0), Vec3(10, 0, 0), Vec3(-66, 0, 0), Vec3(-10, 0, 0), true},
         20},
        {"the affector scale stretches the box",
         [](PUBoxCollider* box) { box->notifyRescaled(Vec3(2, 1, 1)); },
         {Vec3(-110, 0, 0), Vec3(20, 0, 0), Vec3(-110, 0, 0), Vec3(-20, 0, 0), true},
         1},
    };
    for (const Case& c : cases) {
        auto* box = make<PUBoxCollider>("BoxCollider");
        c.configure(box);
        // The frame time of 1 must match the table, whose expected positions go back by the full
        // direction.
        check(box, c.frame, 1.0f, c.name, c.width);
    }
}

// The frame time is 1 here too, and the surface lies at 99.99 from the origin. A contact is judged
// by distance from the centre, and the normal is the line from the centre out.
TEST_F(PUColliderTest, SphereColliderFrames)
{
    using C = PUBaseCollider;
    struct Case {
        const char* name;
        C::CollisionType collision;
        bool inner;
        Frame frame;
    };
    // From -110 the next place is -90, inside, so the particle turns where it is. On the glancing
    // path the next place is (0, -90, 0), where the normal has no x part, so only y flips; the
    // normal at the starting place would have changed x as well. Flow keeps the direction and
    // moves the particle along the line from the centre to the surface, from (0, 50, 0) to (0,
    // 99.99, 0). With inner collision, 150 - 20 = 130 is still outside, but a particle on its way
    // back is let go.
    const Case cases[] = {
        {"heading in bounces",
         C::COLLISION_BOUNCE,
         false,
         {Vec3(-110, 0, 0), Vec3(20, 0, 0), Vec3(-110, 0, 0), Vec3(-20, 0, 0), true}},
        {"a glancing path turns about the normal",
         C::COLLISION_BOUNCE,
         false,
         {Vec3(-20, -110, 0), Vec3(20, 20, 0), Vec3(-20, -110, 0), Vec3(20, -20, 0), true}},
        {"inside heading in goes back, then bounces",
         C::COLLISION_BOUNCE,
         false,
         {Vec3(-50, 0, 0), Vec3(20, 0, 0), Vec3(-70, 0, 0), Vec3(-20, 0, 0), true}},
        {"inside heading out is let go",
         C::COLLISION_BOUNCE,
         false,
         {Vec3(-50, 0, 0), Vec3(-20, 0, 0), Vec3(-50, 0, 0), Vec3(-20, 0, 0), false}},
        {"flow puts the entering particle on the surface",
         C::COLLISION_FLOW,
         false,
         {Vec3(-110, 0, 0), Vec3(20, 0, 0), Vec3(-99.99f, 0, 0), Vec3(20, 0, 0), true}},
        {"flow lifts a particle inside onto the surface",
         C::COLLISION_FLOW,
         false,
         {Vec3(0, 50, 0), Vec3(0, -20, 0), Vec3(0, 99.99f, 0), Vec3(0, -20, 0), true}},
        {"none only flags",
         C::COLLISION_NONE,
         false,
         {Vec3(-110, 0, 0), Vec3(20, 0, 0), Vec3(-110, 0, 0), Vec3(20, 0, 0), true}},
        {"inner: about to leave bounces back",
         C::COLLISION_BOUNCE,
         true,
         {Vec3(90, 0, 0), Vec3(20, 0, 0), Vec3(90, 0, 0), Vec3(-20, 0, 0), true}},
        {"inner: moving about inside",
         C::COLLISION_BOUNCE,
         true,
         {Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(0, 0, 0), Vec3(20, 0, 0), false}},
        {"inner: outside coming back is let go",
         C::COLLISION_BOUNCE,
         true,
         {Vec3(150, 0, 0), Vec3(-20, 0, 0), Vec3(150, 0, 0), Vec3(-20, 0, 0), false}},
        // At the centre there is no way out to reflect about or to flow along.
        {"bounce at the centre keeps a finite direction",
         C::COLLISION_BOUNCE,
         false,
         {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), true}},
        {"flow at the centre stays put",
         C::COLLISION_FLOW,
         false,
         {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), true}},
    };
    // The radius is scaled by the mean scale times 0.3333: 99.99 at scale 1.
    for (const Case& c : cases) {
        // No rescale is called, so these rows use the radius the sphere has from its creation, 100
        // x 3 x 0.3333 = 99.99.
        auto* sphere = make<PUSphereCollider>("SphereCollider");
        sphere->setCollisionType(c.collision);
        sphere->setInnerCollision(c.inner);
        check(sphere, c.frame, 1.0f, c.name);
    }

    // As a box a particle passes.
    auto* sphere = make<PUSphereCollider>("SphereCollider");
    // The same place and direction made a contact as a point in the table above, so the
    // intersection type alone makes the difference.
    sphere->setIntersectionType(C::INTERSECTION_BOX);
    check(sphere, {Vec3(-50, 0, 0), Vec3(20, 0, 0), Vec3(-50, 0, 0), Vec3(20, 0, 0), false}, 1.0f, "box");
}

TEST_F(PUColliderTest, SphereRadiusFollowsTheMeanScale)
{
    auto* sphere = make<PUSphereCollider>("SphereCollider");
    // The three scale parts are added and multiplied by 0.3333, not divided by 3, so a scale of 2
    // gives 1.9998 rather than 2.
    sphere->notifyRescaled(Vec3(2, 2, 2));
    // 100 x 6 x 0.3333 = 199.98: just inside 200.
    for (float x : {199.97f, 199.99f}) {
        // The two particles lie 0.01 to either side of the surface at 199.98, close enough to tell
        // 0.3333 from an exact third, which would put both inside 200.
        PUParticle3D particle;
        particle.position = Vec3(-x, 0, 0);
        EXPECT_EQ(step(sphere, particle, 1.0f), x < 199.98f) << x;
    }
    sphere->setLocalPosition(Vec3(5, 0, 0));
    // A radius set directly is taken as it is. The scale of 2 from the rescale above is not
    // applied to it, neither here nor by the pre-update, so 7 stays 7.
    sphere->setRadius(7);
    sphere->preUpdateAffector(0.5f);
    EXPECT_EQ(sphere->getSphere().centre, Vec3(5, 0, 0));
    EXPECT_EQ(sphere->getSphere().radius, 7.0f);
    // Without a parent system, the velocity scale is the frame time alone.
    EXPECT_EQ(sphere->getVelocityScale(), 0.5f);
}

TEST_F(PUColliderTest, VelocityScaleComesFromTheSystem)
{
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    auto* box = make<PUBoxCollider>("BoxCollider");
    EXPECT_EQ(box->getVelocityScale(), 1.0f); // before the first frame
    system->addAffector(box);
    system->setParticleSystemScaleVelocity(4.0f);
    // Multiplies the frame time by the system's velocity scale, 0.25 x 4 = 1.
    box->preUpdateAffector(0.25f);
    EXPECT_EQ(box->getVelocityScale(), 1.0f);
    // 20 per second for a quarter second at 4x reaches -40: inside.
    PUParticle3D particle;
    particle.position = Vec3(-60, 0, 0);
    particle.direction = Vec3(20, 0, 0);
    // Works from the velocity scale that the pre-update left behind. With the frame time alone the
    // particle would only reach -60 + 5 = -55 and pass without a contact.
    box->processParticle(&particle, 0.25f, true);
    EXPECT_EQ(particle.direction, Vec3(-20, 0, 0));
}

// Every keyword a kind reads comes through a clone: set each row away from
// its default, copy, and read every row back.
TEST_F(PUColliderTest, ClonesCarryEveryKeyword)
{
    struct Case {
        const char* type;
        // The value's kind follows from the literal: a number, a boolean, a word or a vector.
        std::vector<std::pair<const char*, PUValue>> values;
    };
    const Case cases[] = {
        {"PlaneCollider",
         {{"normal", Vec3(0, 0, 3)},
          {"friction", 0.25f},
          {"bouncyness", 0.5f},
          {"intersection", "box"},
          {"collision_type", "flow"},
          {"mass_affector", 3.0f}}},
        {"BoxCollider",
         {{"box_width", 1.0f},
          {"box_height", 2.0f},
          {"box_depth", 3.0f},
          {"inner_collision", true},
          {"collision_friction", 0.75f},
          {"collision_bouncyness", 0.1f},
          {"collision_intersection", "box"},
          {"collision_type", "flow"}}},
        {"SphereCollider",
         {{"radius", 9.0f}, {"inner_collision", true}, {"friction", 0.5f}, {"collision_type", "flow"}}},
        {"InterParticleCollider", {{"adjustment", 4.0f}, {"collision_response", "angle_based_velocity"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The base type is enough, since the test goes only through the property interface that
        // the kinds share.
        PUAffector* original = make<PUAffector>(c.type);
        for (const auto& [name, value] : c.values)
            EXPECT_TRUE(original->setProperty(name, value)) << name;
        PUAffector* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        // Dereferencing makes typeid look at the dynamic type, so a clone that came back as a base
        // or sibling kind fails even if its properties match.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        // Walks the whole property table rather than the list above, so a readable row missing
        // from that list is still compared.
        for (const PUProperty& row : original->propertyTable().rows()) {
            // A row without a getter cannot be read back, so there is nothing to compare.
            if (!row.get)
                continue;
            // The kind says which field holds the value, but the fields are compared one by one
            // whatever the kind, so a stray difference in an unused one shows too.
            const PUValue a = original->getProperty(row.name), b = copy->getProperty(row.name);
            EXPECT_EQ(a.kind, b.kind) << row.name;
            EXPECT_EQ(a.real, b.real) << row.name;
            EXPECT_EQ(a.boolean, b.boolean) << row.name;
            EXPECT_EQ(a.word, b.word) << row.name;
            EXPECT_EQ(a.vec4, b.vec4) << row.name;
        }
        // The original and the copy could agree because neither took a value, so the numbers are
        // also compared with what was set.
        for (const auto& [name, value] : c.values) {
            if (value.kind == PUValue::Kind::REAL) {
                EXPECT_EQ(copy->getProperty(name).real, value.real) << name;
            }
        }
    }

    // A copy sets its plane where the system is now, not where the
    // original's plane was set.
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    auto* plane = make<PUPlaneCollider>("PlaneCollider");
    system->addAffector(plane);
    // Placed while the system is at the origin. The original keeps that plane after the move
    // below.
    plane->setNormal(Vec3(0, 2, 0));
    system->setPosition3D(Vec3(0, 6, 0));
    auto* copy = static_cast<PUPlaneCollider*>(plane->clone());
    EXPECT_EQ(copy->getNormal(), Vec3(0, 2, 0));
    EXPECT_FLOAT_EQ(plane->getPlane().distance, 0.0f);
    // The copy places its plane from the unit normal, which gives -6. The stored normal keeps its
    // length of 2, which used as it is would have given -12.
    EXPECT_FLOAT_EQ(copy->getPlane().distance, -6.0f);
}

TEST_F(PUColliderTest, KeywordTablesRefuseWhatTheyDoNotRead)
{
    // One attempt to set a keyword, and what the collider reads back afterwards.
    struct Case {
        const char* type;
        const char* keyword;
        PUValue value;
        bool accepted;
        const char* readBack; // the row that shows the result
        PUValue expected;
    };
    // A refused value leaves the default in place, so those rows expect it back. Words must match
    // exactly, with case, and the kind must fit: the word "true" is not a boolean. Longer and
    // shorter spellings reach the same value, which is why the row read back may differ from the
    // one set. A keyword the kind does not have reads back as an empty PUValue.
    const Case cases[] = {
        {"PlaneCollider", "collision_type", "flow", true, "collision_type", "flow"},
        {"PlaneCollider", "collision_type", "none", false, "collision_type", "bounce"},
        {"PlaneCollider", "collision_type", "Bounce", false, "collision_type", "bounce"},
        {"PlaneCollider", "collision_intersection", "box", true, "intersection", "box"},
        {"PlaneCollider", "intersection", "sphere", false, "intersection", "point"},
        {"PlaneCollider", "intersection", 1.0f, false, "intersection", "point"},
        {"PlaneCollider", "plane_collider_normal", Vec3(1, 0, 0), true, "normal", Vec3(1, 0, 0)},
        {"PlaneCollider", "normal", 1.0f, false, "normal", Vec3(0, 0, 0)},
        {"BoxCollider", "box_collider_depth", 5.0f, true, "box_depth", 5.0f},
        {"BoxCollider", "box_width", "wide", false, "box_width", 100.0f},
        {"BoxCollider", "inner_collision", "true", false, "inner_collision", false},
        {"BoxCollider", "radius", 5.0f, false, "radius", PUValue()},
        {"SphereCollider", "sphere_collider_radius", 5.0f, true, "radius", 5.0f},
        {"SphereCollider", "bouncyness", 0.0f, true, "collision_bouncyness", 0.0f},
        {"SphereCollider", "box_width", 5.0f, false, "box_width", PUValue()},
        {"InterParticleCollider", "ip_adjustment", 2.0f, true, "adjustment", 2.0f},
        {"InterParticleCollider", "ip_collision_response", "angle_based_velocity", true, "collision_response",
         "angle_based_velocity"},
        {"InterParticleCollider", "collision_response", "elastic", false, "collision_response", "average_velocity"},
        // The shared collider keywords are not this kind's.
        {"InterParticleCollider", "friction", 0.5f, false, "friction", PUValue()},
        {"InterParticleCollider", "collision_type", "flow", false, "collision_type", PUValue()},
        {"InterParticleCollider", "mass_affector", 2.0f, true, "mass_affector", 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.keyword);
        // A new collider for each row, so that the defaults expected after a refusal are really
        // defaults.
        PUAffector* collider = make<PUAffector>(c.type);
        EXPECT_EQ(collider->setProperty(c.keyword, c.value), c.accepted);
        const PUValue got = collider->getProperty(c.readBack);
        // Compares the kind along with the fields, so an empty value is told apart from a real
        // zero or false.
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.word, c.expected.word);
        EXPECT_EQ(got.real, c.expected.real);
        EXPECT_EQ(got.boolean, c.expected.boolean);
        EXPECT_EQ(got.vec4, c.expected.vec4);
    }
    for (const char* nothing : {"Dummy01", "Dummy02", "Collider", "planecollider"})
        EXPECT_EQ(PUAffectorManager::createAffector(nothing), nullptr) << nothing;
}

// ---------------------------------------------------------------- scripts

// Counts the collisions an observer reports.
class CollisionCount : public PUEventHandler {
public:
    // Adds one for each call and ignores the arguments; the observer it is attached to decides
    // when a call is made.
    void handle(PUParticleSystem3D*, PUParticle3D*, float) override { ++count; }
    int count = 0;
};

// GE_TEST_DATA gives the data directory. Without it the path is relative, so the test must then
// run from a directory that contains tests/data.
std::string collidersScript()
{
    const char* data = std::getenv("GE_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/particle3d/colliders.pu";
}

// Returns the first direct child that is a particle system with this name, or null. It does not
// search deeper, and children of other node types are skipped.
PUParticleSystem3D* techniqueNamed(PUParticleSystem3D* system, const std::string& name)
{
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child); technique && technique->getName() == name)
            return technique;
    return nullptr;
}

TEST_F(PUColliderTest, ScriptSetsEveryColliderKeyword)
{
    std::ifstream file(collidersScript());
    // Passes the script's exact text on as a fuzzing seed. The stream buffer iterators read it
    // raw, so white space and line ends are kept.
    test::keepAsFuzzSeed("pu-script", std::string(std::istreambuf_iterator<char>(file), {}));
    PUParticleSystem3D* system = PUParticleSystem3D::create(collidersScript());
    ASSERT_NE(system, nullptr);
    hold(system);
    PUParticleSystem3D* shapes = techniqueNamed(system, "shapes");
    ASSERT_NE(shapes, nullptr);
    // The count is fixed before the affectors are looked up by name below, so an extra one would
    // show even if no lookup asks for it.
    EXPECT_EQ(shapes->getAffectorCount(), 7u); // the Dummy02 block makes nothing

    auto* plane = dynamic_cast<PUPlaneCollider*>(shapes->getAffector("plane"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getAffectorType(), "PlaneCollider");
    EXPECT_EQ(plane->getNormal(), Vec3(0, 0, 2));
    EXPECT_EQ(plane->getLocalPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(plane->getFriction(), 0.25f);
    EXPECT_EQ(plane->getBouncyness(), 0.75f);
    EXPECT_EQ(plane->getIntersectionType(), PUBaseCollider::INTERSECTION_BOX);
    EXPECT_EQ(plane->getCollisionType(), PUBaseCollider::COLLISION_FLOW);

    auto* box = dynamic_cast<PUBoxCollider*>(shapes->getAffector("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getWidth(), 10.0f);
    EXPECT_EQ(box->getHeight(), 20.0f);
    EXPECT_EQ(box->getDepth(), 30.0f);
    EXPECT_TRUE(box->isInnerCollision());
    EXPECT_EQ(box->getFriction(), 0.5f);
    EXPECT_EQ(box->getCollisionType(), PUBaseCollider::COLLISION_FLOW);

    auto* boxLong = dynamic_cast<PUBoxCollider*>(shapes->getAffector("box_long"));
    ASSERT_NE(boxLong, nullptr);
    EXPECT_EQ(boxLong->getWidth(), 11.0f);
    EXPECT_EQ(boxLong->getHeight(), 21.0f);
    EXPECT_EQ(boxLong->getDepth(), 31.0f);
    EXPECT_FALSE(boxLong->isInnerCollision()); // only the word "true" is true
    EXPECT_EQ(boxLong->getIntersectionType(), PUBaseCollider::INTERSECTION_BOX);

    auto* sphere = dynamic_cast<PUSphereCollider*>(shapes->getAffector("sphere"));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->getRadius(), 40.0f);
    // The sphere that does the colliding has the scripted radius straight after loading, before a
    // frame has run and without the 0.3333 factor.
    EXPECT_EQ(sphere->getSphere().radius, 40.0f);
    EXPECT_TRUE(sphere->isInnerCollision());
    EXPECT_EQ(sphere->getBouncyness(), 0.3f);

    auto* sphereLong = dynamic_cast<PUSphereCollider*>(shapes->getAffector("sphere_long"));
    ASSERT_NE(sphereLong, nullptr);
    EXPECT_EQ(sphereLong->getRadius(), 41.0f);
    EXPECT_EQ(sphereLong->getCollisionType(), PUBaseCollider::COLLISION_BOUNCE);
    EXPECT_EQ(sphereLong->getIntersectionType(), PUBaseCollider::INTERSECTION_POINT);
    EXPECT_EQ(sphereLong->getBouncyness(), 1.0f);

    using IP = PUParticle3DInterParticleCollider;
    auto* ip = dynamic_cast<IP*>(shapes->getAffector("ip"));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->getAdjustment(), 2.5f);
    EXPECT_EQ(ip->getCollisionResponse(), IP::RESPONSE_ANGLE_BASED_VELOCITY);
    // The keyword table for this kind refuses friction, so the value stays at zero.
    EXPECT_EQ(ip->getFriction(), 0.0f);
    auto* ipLong = dynamic_cast<IP*>(shapes->getAffector("ip_long"));
    ASSERT_NE(ipLong, nullptr);
    EXPECT_EQ(ipLong->getAdjustment(), 3.5f);
    EXPECT_EQ(ipLong->getCollisionResponse(), IP::RESPONSE_ANGLE_BASED_VELOCITY);

    auto* floor = dynamic_cast<PUPlaneCollider*>(techniqueNamed(system, "fountain")->getAffector("floor"));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->getNormal(), Vec3(0, 1, 0));
    EXPECT_EQ(floor->getBouncyness(), 0.6f);
    EXPECT_EQ(floor->getFriction(), 0.2f);
    EXPECT_EQ(floor->getIntersectionType(), PUBaseCollider::INTERSECTION_POINT);
    EXPECT_EQ(floor->getCollisionType(), PUBaseCollider::COLLISION_BOUNCE);
}

// The fountain's emitter sits on the floor: its particles rise, fall back and
// never go below it; without the floor they do.
TEST_F(PUColliderTest, FountainStaysAboveItsFloor)
{
    // Index 0 is the run with the floor, index 1 the run without. Starting from zero, the height
    // of the floor, means the lowest value changes only when a particle goes below it.
    float lowest[2] = {0.0f, 0.0f};
    int collisions[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        // Both runs start from the same random sequence, so the floor is the only difference set
        // up between them.
        seed(5);
        PUParticleSystem3D* system = hold(PUParticleSystem3D::create(collidersScript()));
        ASSERT_NE(system, nullptr);
        PUParticleSystem3D* fountain = techniqueNamed(system, "fountain");
        ASSERT_NE(fountain, nullptr);
        fountain->getAffector("floor")->setEnabled(run == 0);
        auto* counter = new CollisionCount();
        PUOnCollisionObserver* observer = PUOnCollisionObserver::create();
        observer->addEventHandler(counter);
        // Drops the test's own reference once the observer has the handler. The count read after
        // the frames relies on the observer, which belongs to the fountain, still being alive, so
        // the order of adding and releasing matters.
        counter->release();
        fountain->addObserver(observer);
        system->startParticleSystem();
        // 90 frames of a thirtieth make three seconds, long enough for particles to rise, fall
        // back and meet the floor again.
        for (int frame = 0; frame < 90; ++frame) {
            // Steps the fountain alone with a fixed frame time, so the result does not depend on
            // the clock or on the script's other technique.
            fountain->forceUpdate(1.0f / 30.0f);
            for (Particle3D* p : fountain->getParticlePool().getActiveDataList()) {
                // Has to come before the minimum: std::min keeps its first argument when the
                // second is NaN, so a broken position would otherwise go unnoticed.
                ASSERT_TRUE(finite(p->position));
                lowest[run] = std::min(lowest[run], p->position.y);
            }
        }
        collisions[run] = counter->count;
        // Shows that plenty of particles are still alive at the end, so the height check is not
        // passing on an empty pool.
        EXPECT_GT(fountain->getAliveParticleCount(), 50u);
        system->stopParticleSystem();
    }
    // No tolerance is needed. A particle that would cross the plane in the next step is turned
    // while it is still above, so it does not dip below first.
    EXPECT_GE(lowest[0], 0.0f);
    EXPECT_GT(collisions[0], 50);
    // Without the floor the same fountain falls well below zero, which shows that the collider
    // held the particles up in the first run.
    EXPECT_LT(lowest[1], -1.0f);
    // A disabled collider flags nothing, so the observer has nothing to report.
    EXPECT_EQ(collisions[1], 0);
}

} // namespace
