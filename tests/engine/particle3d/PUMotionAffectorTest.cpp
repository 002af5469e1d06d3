// The motion affectors stepped by hand: randomiser clock and jitter, geometry
// rotator, line affector, flocking and following, and the path follower.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ParticleFixture.h"
#include "engine/particle3d/PUFlockingAffectors.h"
#include "engine/particle3d/PUGeometryRotator.h"
#include "engine/particle3d/PULineAffector.h"
#include "engine/particle3d/PUPathFollower.h"
#include "engine/particle3d/PURandomiser.h"
#include "engine/particle3d/PUUtil.h"

using namespace ge;

namespace {

// Compares component by component. A tolerance of 0 asks for equal values, and a NaN in any
// component fails, because no comparison with it holds.
void expectNear(const Vec3& got, const Vec3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

// Signs count here: q and -q describe the same rotation but do not pass as equal, so an expected
// value has to be built with the sign the affector produces.
void expectNear(const Quaternion& got, const Quaternion& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
    EXPECT_NEAR(got.w, expected.w, tolerance) << what;
}

class PUMotionAffectorTest : public ParticleFixture {
protected:
    // A system holding the affector; with `living` it has one live particle
    // of its own, which the hooks below never touch.
    template <class T>
    T* inSystem(T* affector, bool living)
    {
        // The two kinds of system separate the cases of the clock tests: affectors that keep time
        // look at whether their system has a living particle. The check below makes sure the live
        // one really was emitted.
        PUParticleSystem3D* system = living ? technique(10.0f, 100.0f, 0.0f) : hold(PUParticleSystem3D::create());
        if (living) {
            system->startParticleSystem();
            system->forceUpdate(0.1f);
            EXPECT_GT(system->getAliveParticleCount(), 0);
        }
        // Added after the system's own update, so that update has not run the affector's hooks.
        // Its clock and flags are still untouched when a test starts stepping it by hand.
        system->addAffector(affector);
        return affector;
    }

    // One frame of the hooks over a pass of particles, as the system runs them.
    static void pass(PUAffector* affector, std::vector<PUParticle3D*> particles, float dt, bool firstFlag = true)
    {
        // The order matters: clocks and flags are settled before the first particle, and what a
        // pass collected is concluded after the last. An empty list still runs both outer hooks,
        // which the flocking test uses for a frame without particles.
        affector->preUpdateAffector(dt);
        // With firstFlag false no particle is announced as the first. That imitates a pass whose
        // first particle did not reach this affector, in which case nothing remembered from an
        // earlier pass may be used.
        for (std::size_t i = 0; i < particles.size(); ++i)
            affector->processParticle(particles[i], dt, firstFlag && i == 0);
        affector->postUpdateAffector(dt);
    }

    // The unit draws a seed gives, then the seed set again.
    static std::vector<float> drawsAfterSeed(unsigned int value, int count)
    {
        // Seeds twice: once to record the sequence and once, after the loop, so that the code
        // under test meets the same numbers. Callers ask for one draw more than they expect to be
        // used; if the next puUnitRandom() equals that extra one, exactly the expected count was
        // taken.
        seed(value);
        std::vector<float> draws;
        for (int i = 0; i < count; ++i)
            draws.push_back(puUnitRandom());
        seed(value);
        return draws;
    }
};

} // namespace

// ---------------------------------------------------------------- randomiser

TEST_F(PUMotionAffectorTest, RandomiserClockRunsOnlyWithLivingParticles)
{
    // Without a living particle the clock does not move.
    PURandomiser* idle = inSystem(PURandomiser::create(), false);
    idle->setTimeStep(0.1f);
    idle->preUpdateAffector(0.03f);
    // Setting the step also sets the clock to it, and the 0.03 of the frame was not added. With a
    // living particle the clock would have moved.
    EXPECT_FLOAT_EQ(idle->getTimeSinceLastUpdate(), 0.1f);

    struct Case {
        const char* name;
        float step;
        std::vector<bool> jitters; // per frame of 0.03 s
        float clockAfter;
    };
    // Traced for step 0.1: the clock goes 0.1 + 0.03 = 0.13, jitters and keeps 0.03; then 0.06 and
    // 0.09 pass quietly; 0.12 jitters again and leaves 0.02. With step 0 nothing is ever taken
    // off, so four frames add up to 0.12.
    const Case cases[] = {
        // The clock starts at the step, so the first frame jitters.
        {"step 0.1", 0.1f, {true, false, false, true}, 0.02f},
        {"step 0 jitters every frame", 0.0f, {true, true, true, true}, 0.12f},
    };
    for (const Case& c : cases) {
        PURandomiser* randomiser = inSystem(PURandomiser::create(), true);
        randomiser->setMaxDeviationX(1.0f);
        randomiser->setTimeStep(c.step);
        for (std::size_t frame = 0; frame < c.jitters.size(); ++frame) {
            // A fresh particle has no direction, so a nonzero x can only come from a jitter in
            // this very frame.
            PUParticle3D particle;
            pass(randomiser, {&particle}, 0.03f);
            EXPECT_EQ(particle.direction.x != 0.0f, c.jitters[frame]) << c.name << " frame " << frame;
        }
        EXPECT_NEAR(randomiser->getTimeSinceLastUpdate(), c.clockAfter, 1e-5f) << c.name;
    }
}

TEST_F(PUMotionAffectorTest, RandomiserJittersDirectionOrPosition)
{
    struct Case {
        const char* name;
        bool direction;
        Vec3 deviation;
        Vec3 scale;
        bool frozen;
        // Checked against the recorded sequence after the pass, so that a particle taking more or
        // fewer numbers is noticed even where its movement looks right.
        int draws; // how many random numbers the particle takes
        // Expected change, from the three draws r.
        std::function<Vec3(const float* r)> change;
    };
    // Maps a unit draw to the range -1 to 1: 0 becomes -1, 0.5 becomes 0 and 0.75 becomes 0.5.
    auto r11 = [](float r) { return 2.0f * r - 1.0f; };
    // The scale applies to positions but not to directions: the first row's scale of 5 leaves no
    // trace in its expected change, while the second row doubles x. The frame time of 0.5 appears
    // in neither, so a jitter is a jump and not a speed.
    const Case cases[] = {
        {"direction, x drawn first", true, Vec3(1, 2, 3), Vec3(5, 5, 5), false, 3,
         [&](const float* r) { return Vec3(r11(r[0]), 2 * r11(r[1]), 3 * r11(r[2])); }},
        {"position scaled per axis", false, Vec3(1, 2, 3), Vec3(2, 1, 1), false, 3,
         [&](const float* r) { return Vec3(2 * r11(r[0]), 2 * r11(r[1]), 3 * r11(r[2])); }},
        {"frozen particle stays", false, Vec3(1, 2, 3), Vec3(1, 1, 1), true, 0, [](const float*) { return Vec3(); }},
        {"zero deviation still draws", true, Vec3(), Vec3(1, 1, 1), false, 3, [](const float*) { return Vec3(); }},
    };
    for (const Case& c : cases) {
        PURandomiser* randomiser = inSystem(PURandomiser::create(), true);
        randomiser->setRandomDirection(c.direction);
        randomiser->setMaxDeviationX(c.deviation.x);
        randomiser->setMaxDeviationY(c.deviation.y);
        randomiser->setMaxDeviationZ(c.deviation.z);
        randomiser->notifyRescaled(c.scale);
        PUParticle3D particle;
        particle.position = Vec3(10, 10, 10);
        particle.direction = Vec3(1, 1, 1);
        particle.frozen = c.frozen;
        // Seeding has to come after the system is set up, because its update may draw numbers of
        // its own and shift the sequence.
        const std::vector<float> draws = drawsAfterSeed(11, 4);
        pass(randomiser, {&particle}, 0.5f);
        const Vec3 change = c.change(draws.data());
        const Vec3 moved = c.direction ? particle.direction - Vec3(1, 1, 1) : particle.position - Vec3(10, 10, 10);
        // The vector the randomiser was not told to change; it must stay exactly as it was.
        const Vec3 still = c.direction ? particle.position - Vec3(10, 10, 10) : particle.direction - Vec3(1, 1, 1);
        expectNear(moved, change, 1e-5f, c.name);
        EXPECT_EQ(still, Vec3()) << c.name;
        // The frozen particle leaves the sequence at its first number, the others at the fourth.
        EXPECT_EQ(puUnitRandom(), draws[c.draws]) << c.name;
    }
}

TEST_F(PUMotionAffectorTest, RandomiserCopyRestartsTheClockAtTheStep)
{
    PURandomiser* source = inSystem(PURandomiser::create(), true);
    source->setName("jitter");
    source->setMaxDeviationX(1);
    source->setMaxDeviationY(2);
    source->setMaxDeviationZ(3);
    source->setRandomDirection(false);
    source->setTimeStep(0.2f);
    // Moves the source's clock off the step before cloning. A copy that took over the clock as it
    // stands would then fail the last check, which expects 0.2.
    source->preUpdateAffector(0.05f);
    auto* copy = static_cast<PURandomiser*>(source->clone());
    EXPECT_EQ(copy->getName(), "jitter");
    EXPECT_EQ(copy->getMaxDeviationX(), 1.0f);
    EXPECT_EQ(copy->getMaxDeviationY(), 2.0f);
    EXPECT_EQ(copy->getMaxDeviationZ(), 3.0f);
    EXPECT_FALSE(copy->isRandomDirection());
    EXPECT_EQ(copy->getTimeStep(), 0.2f);
    EXPECT_EQ(copy->getTimeSinceLastUpdate(), 0.2f);
}

// ---------------------------------------------------------------- geometry rotator

TEST_F(PUMotionAffectorTest, GeometryRotatorEmission)
{
    // Without an axis each particle gets a random unit orientation and axis:
    // seven draws.
    PUGeometryRotator* random = PUGeometryRotator::create();
    // Four draws make the orientation, three the axis, and the eighth is there to show that no
    // more were taken.
    const std::vector<float> draws = drawsAfterSeed(3, 8);
    PUParticle3D particle;
    random->initParticleForEmission(&particle);
    const Quaternion& q = particle.orientation;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_NEAR(particle.rotationAxis.length(), 1.0f, 1e-5f);
    // The axis uses the draws as they come, normalised but not mapped to -1 to 1 as the
    // randomiser's are.
    const Vec3 axis = Vec3(draws[4], draws[5], draws[6]).getNormalized();
    expectNear(particle.rotationAxis, axis, 1e-6f, "random axis");
    EXPECT_EQ(puUnitRandom(), draws[7]);

    // With an axis nothing is drawn and the particle keeps what it had; its own
    // speed is set only when the rotator uses own speeds.
    for (bool own : {false, true}) {
        PUGeometryRotator* fixed = PUGeometryRotator::create();
        fixed->setRotationAxis(Vec3(1, 0, 0));
        fixed->setRotationSpeed(new PUDynamicAttributeFixed(3.0f));
        fixed->setUseOwnRotationSpeed(own);
        PUParticle3D still;
        // A value the speed attribute cannot give here, so it shows whether the speed was written:
        // it stays -1 without own speeds and becomes 3 with them.
        still.rotationSpeed = -1.0f;
        seed(3);
        fixed->initParticleForEmission(&still);
        EXPECT_EQ(still.orientation, Quaternion());
        EXPECT_EQ(still.rotationAxis, Vec3(0, 0, 1));
        EXPECT_EQ(still.rotationSpeed, own ? 3.0f : -1.0f);
        // The next number is still the first after the seed, so nothing was drawn.
        EXPECT_EQ(puUnitRandom(), draws[0]);
    }
}

TEST_F(PUMotionAffectorTest, GeometryRotatorTurnsOrientation)
{
    struct Case {
        const char* name;
        // Kept apart from the axis value because a zero axis that was set differs from no axis at
        // all: unset, the rotator falls back to the particle's axis; set to zero, it turns
        // nothing.
        bool axisSet;
        Vec3 axis; // the rotator's, when set
        bool own; // use the particle's own speed (7)
        Quaternion turn; // expected over two frames of 0.05 s
    };
    const Quaternion identity;
    // Angles are in radians and follow from speed times time: two frames of 0.05 s at speed 10
    // give 1, and at the particle's own speed of 7 they give 0.7. The second row's axis has length
    // 2 and still turns by 1, so an axis is normalised before use.
    const Case cases[] = {
        {"default speed 10 about the particle's axis", false, Vec3(), false, Quaternion(Vec3(0, 0, 1), 1.0f)},
        {"the rotator's axis wins", true, Vec3(0, 2, 0), false, Quaternion(Vec3(0, 1, 0), 1.0f)},
        {"own speed", true, Vec3(1, 0, 0), true, Quaternion(Vec3(1, 0, 0), 0.7f)},
        // A zero axis would otherwise shrink the orientation every frame.
        {"zero axis leaves it", true, Vec3(), false, identity},
    };
    for (const Case& c : cases) {
        PUGeometryRotator* rotator = PUGeometryRotator::create();
        if (c.axisSet)
            rotator->setRotationAxis(c.axis);
        rotator->setUseOwnRotationSpeed(c.own);
        PUParticle3D particle;
        particle.rotationAxis = Vec3(0, 0, 1);
        particle.rotationSpeed = 7.0f;
        // Starts from a turn about z instead of the identity. Turns about x or y do not commute
        // with it, so those rows also check that the new turn is multiplied on the left.
        const Quaternion start(Vec3(0, 0, 1), 0.3f);
        particle.orientation = start;
        for (int frame = 0; frame < 2; ++frame)
            rotator->processParticle(&particle, 0.05f, frame == 0);
        expectNear(particle.orientation, c.turn * start, 1e-5f, c.name);
    }
}

TEST_F(PUMotionAffectorTest, GeometryRotatorCopyOwnsItsSpeed)
{
    PUGeometryRotator* source = PUGeometryRotator::create();
    source->setRotationAxis(Vec3(0, 1, 0));
    source->setUseOwnRotationSpeed(true);
    source->setRotationSpeed(new PUDynamicAttributeFixed(4.0f));
    auto* copy = static_cast<PUGeometryRotator*>(source->clone());
    ASSERT_NE(copy->getRotationSpeed(), nullptr);
    // Equal values in separate objects. With a shared pointer, replacing the source's speed below
    // would change or invalidate the copy's.
    EXPECT_NE(copy->getRotationSpeed(), source->getRotationSpeed());
    EXPECT_EQ(copy->getRotationSpeed()->getValue(0), 4.0f);
    EXPECT_TRUE(copy->isRotationAxisSet());
    EXPECT_EQ(copy->getRotationAxis(), Vec3(0, 1, 0));
    EXPECT_TRUE(copy->useOwnRotationSpeed());
    source->setRotationSpeed(new PUDynamicAttributeFixed(1.0f)); // the copy's survives
    EXPECT_EQ(copy->getRotationSpeed()->getValue(0), 4.0f);
    EXPECT_FALSE(PUGeometryRotator::create()->isRotationAxisSet());
}

// ---------------------------------------------------------------- line

TEST_F(PUMotionAffectorTest, LineDeviationFollowsTheScale)
{
    PULineAffector* line = PULineAffector::create();
    // The plain default, not yet multiplied by the scale. The factor comes in with the first
    // setMaxDeviation() or notifyRescaled().
    EXPECT_EQ(line->getScaledMaxDeviation(), 1.0f);
    line->setMaxDeviation(2.0f);
    // The factor is the length of the scale vector, so even the neutral scale (1, 1, 1) multiplies
    // by the square root of 3.
    EXPECT_NEAR(line->getScaledMaxDeviation(), 2.0f * 1.7320508f, 1e-5f);
    line->notifyRescaled(Vec3(2, 0, 0));
    // The scale (2, 0, 0) has length 2, and 2 * 2 = 4. Below, the new deviation of 3 gives 3 * 2 =
    // 6.
    EXPECT_NEAR(line->getScaledMaxDeviation(), 4.0f, 1e-5f);
    // A deviation set after a rescale keeps the system's scale.
    line->setMaxDeviation(3.0f);
    EXPECT_NEAR(line->getScaledMaxDeviation(), 6.0f, 1e-5f);
    line->setDrift(0.25f);
    line->setEnd(Vec3(0, 5, 0));
    line->setTimeStep(0.5f);
    auto* copy = static_cast<PULineAffector*>(line->clone());
    EXPECT_EQ(copy->getMaxDeviation(), 3.0f);
    // The copy carries the scaled value along, without a rescale of its own.
    EXPECT_NEAR(copy->getScaledMaxDeviation(), 6.0f, 1e-5f);
    EXPECT_EQ(copy->getDrift(), 0.25f);
    EXPECT_EQ(copy->getEnd(), Vec3(0, 5, 0));
    EXPECT_EQ(copy->getTimeStep(), 0.5f);
}

TEST_F(PUMotionAffectorTest, LineClockKeepsWhatIsLeftOfAStep)
{
    struct Case {
        const char* name;
        float step;
        std::vector<float> frames;
        float clockAfter;
    };
    // A frame of 0.25 holds two whole steps of 0.1 and leaves 0.05. A further 0.05 brings the
    // clock to 0.1, which stays as it is: a step is taken off when the clock is past it, not when
    // it is equal. With no step the clock is cleared, unlike the randomiser's, which keeps adding
    // up.
    const Case cases[] = {
        {"one frame past two steps", 0.1f, {0.25f}, 0.05f},
        {"whole steps leave a full step", 0.1f, {0.25f, 0.05f}, 0.1f},
        {"below the step nothing is taken", 0.1f, {0.04f, 0.04f}, 0.08f},
        // Far below the clock's precision: must not take it off step by step.
        {"tiny step", 1e-10f, {0.5f, 0.5f}, 1e-10f},
        {"no step", 0.0f, {0.5f}, 0.0f},
    };
    // The tiny step shows why a subtracting loop won't do: neighbouring floats near 0.5 lie about
    // 3e-8 apart, so 0.5f - 1e-10f is 0.5f again and the loop would not end.
    for (const Case& c : cases) {
        PULineAffector* line = inSystem(PULineAffector::create(), true);
        line->setTimeStep(c.step);
        for (float frame : c.frames) {
            PUParticle3D particle;
            pass(line, {&particle}, frame);
        }
        // Checked on its own because the tolerance below would let a slightly negative clock
        // through.
        EXPECT_GE(line->getTimeSinceLastUpdate(), 0.0f) << c.name;
        EXPECT_NEAR(line->getTimeSinceLastUpdate(), c.clockAfter, 1e-6f) << c.name;
    }
}

TEST_F(PUMotionAffectorTest, LineDeviatesAfterEachStepButNeverTheFirstParticle)
{
    struct Case {
        const char* name;
        float drift;
        float step;
        float frame;
        Vec3 end;
        std::vector<bool> deviates; // per frame: whether any particle moved
    };
    // In the row with short frames, three of 0.04 add up to 0.12, so the third is past the step of
    // 0.1 and deviates. That leaves 0.02, and the fourth frame reaches just 0.06 and stays quiet.
    const Case cases[] = {
        {"drift 1, every frame past the step", 1.0f, 0.1f, 0.25f, Vec3(0, 10, 0), {true, true, true}},
        {"drift 0 never moves", 0.0f, 0.1f, 0.25f, Vec3(0, 10, 0), {false, false, false}},
        // A new affector starts in a deviating frame.
        {"frames shorter than the step", 1.0f, 0.1f, 0.04f, Vec3(0, 10, 0), {true, false, true, false}},
        // Subtracting a zero step would never end.
        {"step 0 deviates every frame", 1.0f, 0.0f, 0.04f, Vec3(0, 10, 0), {true, true}},
        // No line, no perpendicular: the particle goes back to its origin.
        {"end at the start pulls back", 1.0f, 0.1f, 0.25f, Vec3(), {true}},
    };
    for (const Case& c : cases) {
        // A fixed seed for each row, so that the draws behind the drift and the targets are the
        // same on every run.
        seed(5);
        PULineAffector* line = inSystem(PULineAffector::create(), true);
        line->setDrift(c.drift);
        line->setTimeStep(c.step);
        line->setEnd(c.end);
        line->setMaxDeviation(1.0f);
        for (std::size_t frame = 0; frame < c.deviates.size(); ++frame) {
            std::vector<std::unique_ptr<PUParticle3D>> particles;
            std::vector<PUParticle3D*> passed;
            for (int i = 0; i < 16; ++i) {
                particles.push_back(std::make_unique<PUParticle3D>());
                // Every particle starts one unit above its emission point. That offset runs along
                // the line in the rows whose end is (0, 10, 0), so a particle that was merely
                // nudged, rather than placed beside the line, would fail the perpendicular check.
                particles.back()->emissionPosition = Vec3(static_cast<float>(i), 0, 0);
                particles.back()->position = Vec3(static_cast<float>(i), 1, 0);
                passed.push_back(particles.back().get());
            }
            pass(line, passed, c.frame);
            EXPECT_EQ(passed[0]->position, Vec3(0, 1, 0)) << c.name << " frame " << frame;
            bool moved = false;
            for (int i = 1; i < 16; ++i) {
                const PUParticle3D& p = *passed[i];
                // A particle left in place is no error. The table asks whether any of the fifteen
                // moved, not whether all of them did.
                if (p.position == Vec3(static_cast<float>(i), 1, 0))
                    continue;
                moved = true;
                // A jump onto a target beside the line: perpendicular to it and
                // within the deviation of the origin.
                const Vec3 offset = p.position - p.emissionPosition;
                EXPECT_FALSE(std::isnan(offset.x)) << c.name;
                EXPECT_LE(offset.length(), line->getScaledMaxDeviation() + 1e-5f) << c.name;
                // For the end (0, 10, 0) this requires an offset without a y part. For a zero end
                // the product is 0 anyway, and the length check above does the work.
                EXPECT_NEAR(offset.dot(c.end), 0.0f, 1e-4f) << c.name;
            }
            EXPECT_EQ(moved, c.deviates[frame]) << c.name << " frame " << frame;
        }
    }
}

// ---------------------------------------------------------------- flocking

TEST_F(PUMotionAffectorTest, FlockCenteringSteersTowardsTheLastFramesCentre)
{
    // Steering needs the centre of a finished frame, so the tests come in pairs: one pass to set
    // the centre and one to see its effect.
    PUFlockCenteringAffector* flock = PUFlockCenteringAffector::create();
    flock->setLocalPosition(Vec3(5, 0, 0)); // without a system: the derived position
    PUParticle3D a, b, c, centre;
    a.position = Vec3(0, 0, 0);
    b.position = Vec3(3, 0, 0);
    c.position = Vec3(0, 3, 0);
    // First frame: towards the affector.
    pass(flock, {&a}, 0.5f);
    // The step is the way to the target times the frame time: (5 - 0) * 0.5 = 2.5.
    expectNear(a.direction, Vec3(2.5f, 0, 0), 1e-6f, "first frame");
    a.direction = Vec3();
    // The centre of these three is (3/3, 3/3, 0) = (1, 1, 0). This pass itself still steers
    // towards the centre of the pass before it.
    pass(flock, {&a, &b, &c}, 0.5f); // the frame whose centre counts
    // Cloned between two passes, so the copy must take the remembered centre with it to give the
    // same result as the source.
    auto* copy = static_cast<PUFlockCenteringAffector*>(flock->clone());
    for (PUFlockCenteringAffector* affector : {flock, copy}) {
        PUParticle3D far, on;
        far.position = Vec3(3, 0, 0);
        on.position = Vec3(1, 1, 0);
        pass(affector, {&far, &on}, 0.5f);
        // From (3, 0, 0) the way to the centre is (-2, 1, 0), and half a second of it gives (-1,
        // 0.5, 0).
        expectNear(far.direction, Vec3(-1, 0.5f, 0), 1e-6f, "towards (1, 1, 0)");
        EXPECT_EQ(on.direction, Vec3()); // already at the centre
    }
    // After a frame without particles: the affector again.
    pass(flock, {}, 0.5f);
    PUParticle3D late;
    pass(flock, {&late}, 1.0f);
    // The empty pass dropped the old centre, so the target is the affector's own position again:
    // (5 - 0) * 1 = 5.
    expectNear(late.direction, Vec3(5, 0, 0), 1e-6f, "after an empty frame");
}

TEST_F(PUMotionAffectorTest, AlignTurnsTowardsThePreviousParticle)
{
    PUAlignAffector* align = PUAlignAffector::create();
    align->setResize(true);
    PUParticle3D first, second, third;
    first.position = Vec3(0, 0, 0);
    second.position = Vec3(0, 2, 0);
    third.position = Vec3(0, 2, 3);
    // A start value with all four parts set shows which of them the affector writes: x, y and z
    // are replaced by a direction, while w keeps its 0.25.
    for (PUParticle3D* p : {&first, &second, &third})
        p->orientation = Quaternion(0.5f, 0.5f, 0.5f, 0.25f);
    pass(align, {&first, &second, &third}, 0.1f);
    // The first particle is its own predecessor: no direction, height kept.
    expectNear(first.orientation, Quaternion(0, 0, 0, 0.25f), 0, "first");
    EXPECT_EQ(first.height, 1.0f);
    // The direction is from the particle to its predecessor: (0, 0, 0) - (0, 2, 0), normalised, is
    // (0, -1, 0). The distance of 2 becomes the height.
    expectNear(second.orientation, Quaternion(0, -1, 0, 0.25f), 1e-6f, "second");
    EXPECT_EQ(second.height, 2.0f);
    expectNear(third.orientation, Quaternion(0, 0, -1, 0.25f), 1e-6f, "third");
    // Measured from the second particle at (0, 2, 0), not from the first, which would be farther
    // away than 3.
    EXPECT_EQ(third.height, 3.0f);

    // Without resize the dimensions stay.
    align->setResize(false);
    auto* copy = static_cast<PUAlignAffector*>(align->clone());
    EXPECT_FALSE(copy->isResize());
    PUParticle3D one, two;
    two.position = Vec3(4, 0, 0);
    pass(align, {&one, &two}, 0.1f);
    // The distance is 4, but without resize the height keeps its initial 1 while the orientation
    // still turns.
    EXPECT_EQ(two.height, 1.0f);
    expectNear(two.orientation, Quaternion(-1, 0, 0, 1), 1e-6f, "no resize");

    // A pass that reaches the affector without its first particle never
    // follows a particle of an earlier pass, which may be gone by then.
    auto gone = std::make_unique<PUParticle3D>();
    gone->position = Vec3(9, 9, 9);
    pass(align, {gone.get()}, 0.1f);
    // The particle is destroyed between the passes, so an affector that still used its pointer
    // would read freed memory.
    gone.reset();
    PUParticle3D lone;
    lone.position = Vec3(1, 0, 0);
    align->setResize(true);
    // The flag is false, so this particle isn't announced as the first. It must be treated as
    // having no predecessor, although an earlier pass had one.
    pass(align, {&lone}, 0.1f, false);
    expectNear(lone.orientation, Quaternion(0, 0, 0, 1), 0, "lone");
    EXPECT_EQ(lone.height, 1.0f);
}

TEST_F(PUMotionAffectorTest, ParticleFollowerKeepsTheDistanceBand)
{
    struct Case {
        const char* name;
        float minimum, maximum;
        Vec3 scale;
        Vec3 offset; // of the follower from its predecessor
        Vec3 expected; // its offset afterwards
    };
    // Practically no upper limit. It is also compared with the default maximum further down.
    const float max = 3.40282e+38f;
    // The offset (15, 20, 0) has length 25 and direction (0.6, 0.8, 0). Past the minimum of 10 the
    // follower is drawn in to just under it, 9.999. A scale of 2 moves the minimum to 20 and the
    // result to 19.998. The scale's length, which the line affector uses, would make it 34.6 and
    // leave the particle alone.
    const Case cases[] = {
        {"pulled to the minimum", 10, max, Vec3(1, 1, 1), Vec3(15, 20, 0), Vec3(0.6f, 0.8f, 0) * 9.999f},
        {"inside the minimum stays", 10, max, Vec3(1, 1, 1), Vec3(3, 4, 0), Vec3(3, 4, 0)},
        {"beyond the maximum stays", 10, 20, Vec3(1, 1, 1), Vec3(15, 20, 0), Vec3(15, 20, 0)},
        {"the scale widens the band", 10, max, Vec3(2, 2, 2), Vec3(15, 20, 0), Vec3(0.6f, 0.8f, 0) * 19.998f},
        // On top of the predecessor there is no line to pull along.
        {"no distance, no pull", -1, max, Vec3(1, 1, 1), Vec3(), Vec3()},
    };
    for (const Case& c : cases) {
        PUParticleFollower* follower = PUParticleFollower::create();
        follower->setMinDistance(c.minimum);
        follower->setMaxDistance(c.maximum);
        follower->notifyRescaled(c.scale);
        PUParticle3D leader, next;
        leader.position = Vec3(1, 1, 1);
        next.position = leader.position + c.offset;
        pass(follower, {&leader, &next}, 0.1f);
        // The first particle of a pass has no predecessor and is not moved.
        EXPECT_EQ(leader.position, Vec3(1, 1, 1)) << c.name;
        expectNear(next.position - leader.position, c.expected, 1e-3f, c.name);
    }

    PUParticleFollower* follower = PUParticleFollower::create();
    EXPECT_EQ(follower->getMinDistance(), 10.0f);
    EXPECT_EQ(follower->getMaxDistance(), max);
    follower->setMinDistance(2);
    follower->setMaxDistance(7);
    auto* copy = static_cast<PUParticleFollower*>(follower->clone());
    EXPECT_EQ(copy->getMinDistance(), 2.0f);
    EXPECT_EQ(copy->getMaxDistance(), 7.0f);
    // A pass without its first particle does not follow the last pass.
    PUParticle3D last, lone;
    // The two are 5 apart, inside the band of 2 to 7 set above. If the second followed the first
    // it would be pulled in, so an unchanged position proves that it didn't.
    last.position = Vec3(0, 0, 0);
    lone.position = Vec3(5, 0, 0);
    pass(follower, {&last}, 0.1f);
    pass(follower, {&lone}, 0.1f, false);
    EXPECT_EQ(lone.position, Vec3(5, 0, 0));
}

TEST_F(PUMotionAffectorTest, RadiusAffectorsLeaveParticlesAlone)
{
    PUVelocityMatchingAffector* matching = PUVelocityMatchingAffector::create();
    PUCollisionAvoidanceAffector* avoidance = PUCollisionAvoidanceAffector::create();
    // The list names the base type because the two pointers have different types, from which a
    // plain braced list could not deduce one.
    for (PURadiusAffector* affector : std::initializer_list<PURadiusAffector*>{matching, avoidance}) {
        EXPECT_EQ(affector->getRadius(), 100.0f);
        // Both particles share one position, so they are within reach of each other at any
        // positive radius. Even so, neither the position nor the direction may change.
        for (float radius : {0.0f, 1.0f, 1e6f}) {
            affector->setRadius(radius);
            PUParticle3D a, b;
            for (PUParticle3D* p : {&a, &b}) {
                p->position = Vec3(1, 2, 3);
                p->direction = Vec3(4, 5, 6);
            }
            pass(affector, {&a, &b}, 0.5f);
            EXPECT_EQ(b.position, Vec3(1, 2, 3));
            EXPECT_EQ(b.direction, Vec3(4, 5, 6));
        }
        affector->setRadius(12);
        EXPECT_EQ(static_cast<PURadiusAffector*>(affector->clone())->getRadius(), 12.0f);
    }
}

// ---------------------------------------------------------------- path follower

TEST_F(PUMotionAffectorTest, PathFollowerStepsAlongThePath)
{
    struct Case {
        const char* name;
        std::vector<Vec3> points;
        Vec3 scale;
        // The fraction already travelled is (total - left) / total, and the frame adds dt / total
        // to it.
        float total, left, dt;
        // Expected step, from the path's own points at the two fractions.
        float from, to;
    };
    const std::vector<Vec3> straight{Vec3(0, 0, 0), Vec3(100, 0, 0)};
    // With 2 s in total, 2 left and a frame of 0.5, the step runs from 0 to 0.25. With 0.05 of 1 s
    // left it starts at 0.95, and 1.05 is clamped to 1. With 3 of 1 s left both ends are negative
    // and clamp to 0, so the particle stays.
    const Case cases[] = {
        {"first frame", straight, Vec3(1, 1, 1), 2, 2, 0.5f, 0, 0.25f},
        {"scaled per axis", {Vec3(), Vec3(10, 10, 10), Vec3(0, 20, 0)}, Vec3(2, 0, 1), 1, 0.5f, 0.25f, 0.5f, 0.75f},
        {"last frame clamps to the end", straight, Vec3(1, 1, 1), 1, 0.05f, 0.1f, 0.95f, 1},
        {"no points", {}, Vec3(1, 1, 1), 1, 1, 0.1f, 0, 0},
        // Neither NaN from a zero life nor a fraction below the start.
        {"no lifetime", straight, Vec3(1, 1, 1), 0, 0, 0.1f, 0, 0},
        {"more left than its life", straight, Vec3(1, 1, 1), 1, 3, 0.1f, 0, 0},
    };
    for (const Case& c : cases) {
        PUPathFollower* follower = PUPathFollower::create();
        for (const Vec3& point : c.points)
            follower->addPoint(point);
        follower->notifyRescaled(c.scale);
        PUParticle3D particle;
        particle.position = Vec3(1, 1, 1);
        particle.totalTimeToLive = c.total;
        particle.timeToLive = c.left;
        pass(follower, {&particle}, c.dt);
        // Expected steps are taken from the follower's own path, so this test checks the fractions
        // and the scaling but leaves the shape of the curve open.
        const Vec3 step = follower->getPath().interpolate(c.to) - follower->getPath().interpolate(c.from);
        const Vec3 expected = Vec3(1, 1, 1) + Vec3(c.scale.x * step.x, c.scale.y * step.y, c.scale.z * step.z);
        expectNear(particle.position, expected, 1e-4f, c.name);
    }
    // A path without points gives the zero vector, which is why the row without points expects no
    // movement.
    EXPECT_NEAR(PUPathFollower::create()->getPath().interpolate(0.5f).length(), 0.0f, 0.0f);
}

TEST_F(PUMotionAffectorTest, PathFollowerCarriesAParticleTheWholePath)
{
    // A still particle living one second crosses the whole path in a system
    // (frames of an eighth, so its clock runs out exactly).
    PUParticleSystem3D* system = technique(8.0f, 1.0f, 0.0f);
    PUPathFollower* follower = PUPathFollower::create();
    follower->addPoint(Vec3(0, 0, 0));
    follower->addPoint(Vec3(100, 0, 0));
    system->addAffector(follower);
    system->startParticleSystem();
    system->forceUpdate(0.125f); // emits the particle and moves it the first eighth
    ASSERT_EQ(system->getAliveParticleCount(), 1);
    PUParticle3D* particle = particleAt(system->getParticlePool(), 0);
    // The emission point, not the current position: the update that emitted the particle has
    // already moved it.
    const Vec3 start = particle->emissionPosition;
    // Keeps new particles from joining during the remaining seven frames.
    system->getEmitters()[0]->setEnabled(false);
    for (int frame = 1; frame < 8; ++frame)
        system->forceUpdate(0.125f);
    // Each frame adds the difference between two points of the path, so over the whole life the
    // sums cancel down to the end minus the start, here 100 along x.
    expectNear(particle->position - start, Vec3(100, 0, 0), 1e-3f, "whole path");

    // The copy walks the same path and keeps it when the source changes.
    auto* copy = static_cast<PUPathFollower*>(follower->clone());
    follower->clearPoints();
    // Both points must still be there after the source was cleared. The check also stops the test
    // before getPoint(1) could ask for a missing point.
    ASSERT_EQ(copy->getPath().getNumPoints(), 2u);
    expectNear(copy->getPath().getPoint(1), Vec3(100, 0, 0), 0, "copied point");
}
