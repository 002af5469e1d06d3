// The force field affector: what reaches a particle (box edges, octaves, the
// ignore flags), the moving box, and its script rows holding generation off.
#include <gtest/gtest.h>

#include <functional>

#include "ParticleFixture.h"
#include "engine/particle3d/PUForceFieldAffector.h"

using namespace ge;

namespace {

class PUForceFieldAffectorTest : public ParticleFixture {
protected:
    // Goes through the manager with the script's type name, so each test also covers that
    // registration. The check is an EXPECT because a fatal ASSERT cannot be used in a function
    // that returns a value.
    PUForceFieldAffector* makeAffector()
    {
        PUAffector* made = PUAffectorManager::createAffector("ForceField");
        auto* affector = dynamic_cast<PUForceFieldAffector*>(made);
        EXPECT_NE(affector, nullptr);
        return hold(affector);
    }

    // The direction change one step gives a still particle at the position.
    static Vec3 push(PUForceFieldAffector* affector, const Vec3& position, float step = 0.01f)
    {
        // A new particle on every call starts with no direction, so what comes back is the change
        // from this one step alone, and calls do not build on each other.
        PUParticle3D particle;
        particle.position = position;
        affector->affectParticle(&particle, step);
        return particle.direction;
    }

    // The field's own force at the position, as the affector scales it.
    static Vec3 expected(PUForceFieldAffector* affector, const Vec3& position, float step = 0.01f)
    {
        // Asks the field directly, so the box limits and ignore flags that the affector applies
        // are not part of this value. The step has to match the one given to push: with a scale of
        // 7 and a step of 0.01 the force is multiplied by 0.07.
        Vec3 force;
        affector->getForceField().determineForce(position, force, affector->getDelta());
        return force * (affector->getScaleForce() * step);
    }
};

} // namespace

TEST_F(PUForceFieldAffectorTest, OnlyParticlesInsideTheBoxArePushed)
{
    PUForceFieldAffector* affector = makeAffector();
    EXPECT_EQ(push(affector, Vec3::ZERO), Vec3::ZERO); // no field before preparing
    affector->setDelta(0.1f);
    affector->prepare();
    // The box reaches 250 each way from the origin and its faces belong to it, so 250 and -250 are
    // still pushed while 250.1 and -251 are not.
    for (const Vec3& inside : {Vec3::ZERO, Vec3(250, 0, 0), Vec3(-250, 100, 30)}) {
        const Vec3 change = push(affector, inside);
        // Without this check the next comparison would also pass if the field and the affector
        // both gave zero.
        EXPECT_NE(change, Vec3::ZERO) << inside.x;
        EXPECT_EQ(change, expected(affector, inside)) << inside.x;
    }
    for (const Vec3& outside : {Vec3(250.1f, 0, 0), Vec3(0, 0, -251)})
        EXPECT_EQ(push(affector, outside), Vec3::ZERO) << outside.x;

    // Octaves 0: no force anywhere.
    affector->setOctaves(0);
    EXPECT_EQ(push(affector, Vec3(10, 20, 30)), Vec3::ZERO);
}

TEST_F(PUForceFieldAffectorTest, IgnoreFlagsZeroTheirComponentWhateverItsSign)
{
    PUForceFieldAffector* affector = makeAffector();
    affector->prepare();
    // Points where the field pushes both ways on some axis.
    const Vec3 points[] = {Vec3(40, 10, -30), Vec3(-120, 60, 90), Vec3(5, -200, 17)};
    // Each flag is tried alone first, to show that it leaves the other two axes untouched, and
    // then all three together.
    struct Case {
        bool x, y, z;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (const Case& c : cases) {
        // All three flags are written in every round, so nothing carries over from the case
        // before.
        affector->setIgnoreNegativeX(c.x);
        affector->setIgnoreNegativeY(c.y);
        affector->setIgnoreNegativeZ(c.z);
        for (const Vec3& point : points) {
            // Taken from the field without the flags. A flagged axis must be exactly zero even
            // where this value is positive, despite the setter's name, and the others must match
            // it exactly.
            const Vec3 full = expected(affector, point);
            const Vec3 change = push(affector, point);
            EXPECT_EQ(change.x, c.x ? 0.0f : full.x);
            EXPECT_EQ(change.y, c.y ? 0.0f : full.y);
            EXPECT_EQ(change.z, c.z ? 0.0f : full.z);
        }
    }
}

// Both setters write the same on/off state: a zero argument turns movement off and a nonzero one
// turns it on. The earlier call does not matter, so script rows for the two can change the outcome
// by their order.
TEST_F(PUForceFieldAffectorTest, WhicheverMovementSetterRunsLastDecides)
{
    using Step = std::function<void(PUForceFieldAffector*)>;
    const Step zeroMovement = [](PUForceFieldAffector* a) { a->setMovement(Vec3::ZERO); };
    const Step someMovement = [](PUForceFieldAffector* a) { a->setMovement(Vec3(0, 10, 0)); };
    const Step zeroFrequency = [](PUForceFieldAffector* a) { a->setMovementFrequency(0.0f); };
    const Step someFrequency = [](PUForceFieldAffector* a) { a->setMovementFrequency(2.0f); };
    struct Case {
        const char* name;
        Step first, second;
        bool moves;
    } cases[] = {
        {"frequency 0 after movement", someMovement, zeroFrequency, false},
        {"zero movement after frequency", someFrequency, zeroMovement, false},
        {"frequency after frequency 0", zeroFrequency, someFrequency, true},
        {"movement after zero movement", zeroMovement, someMovement, true},
    };
    for (const Case& c : cases) {
        // A new affector per case keeps the state left by one pair of setters out of the next.
        PUForceFieldAffector* affector = makeAffector();
        c.first(affector);
        c.second(affector);
        EXPECT_EQ(affector->isMovementSet(), c.moves) << c.name;
        affector->prepare();
        // Read after prepare and before the update, so the comparison sees only what the update
        // moved.
        const Vec3 base = affector->getForceField().getForceFieldPositionBase();
        affector->preUpdateAffector(0.25f);
        EXPECT_EQ(affector->getForceField().getForceFieldPositionBase() != base, c.moves) << c.name;
    }
}

TEST_F(PUForceFieldAffectorTest, TheBoxSwingsOnASineAndALongFrameLeavesItWhereItIs)
{
    PUForceFieldAffector* affector = makeAffector();
    affector->setMovement(Vec3(100, 0, 0));
    affector->setMovementFrequency(1.0f); // one cycle per second
    affector->prepare();
    const Vec3 base = affector->getForceField().getForceFieldPositionBase();
    // The offset is the movement times the sine of the cycle: sin(2π × 0.25) = 1, which gives +100
    // on x. The tolerance is there for float rounding in the sine.
    affector->preUpdateAffector(0.25f); // a quarter cycle: the full swing
    EXPECT_NEAR(affector->getForceField().getForceFieldPositionBase().x, base.x + 100.0f, 1e-3f);
    affector->preUpdateAffector(1.5f); // longer than a cycle: skipped
    EXPECT_NEAR(affector->getForceField().getForceFieldPositionBase().x, base.x + 100.0f, 1e-3f);
    // The swing stood at 0.25 and the skipped frame did not count, so this makes 0.75 and sin(2π ×
    // 0.75) = -1. Had the 1.5 seconds been added, the total of 2.25 would land on +100 again. The
    // offset is measured from the base each time and does not pile up.
    affector->preUpdateAffector(0.5f); // three quarters: the other side
    EXPECT_NEAR(affector->getForceField().getForceFieldPositionBase().x, base.x - 100.0f, 1e-3f);
    // A restart begins the cycle again.
    affector->notifyStart();
    // Without the reset in notifyStart the cycle would go from 0.75 to 1.0, where the sine is 0
    // and the box would be back at its base rather than at +100.
    affector->preUpdateAffector(0.25f);
    EXPECT_NEAR(affector->getForceField().getForceFieldPositionBase().x, base.x + 100.0f, 1e-3f);
}

TEST_F(PUForceFieldAffectorTest, ScriptRowsHoldGenerationOffUntilPrepare)
{
    PUForceFieldAffector* affector = makeAffector();
    affector->prepare();
    const Vec3 point(40, 10, -30);
    const Vec3 before = push(affector, point);

    // Script rows store without touching the prepared field...
    EXPECT_TRUE(affector->setProperty("frequency", PUValue(2.0f)));
    // The affector and its field each hold a frequency. The row changes the affector's at once,
    // while the field keeps 1.0 and pushes as before, so several rows cost a single generation.
    EXPECT_EQ(affector->getFrequency(), 2.0);
    EXPECT_EQ(affector->getForceField().getFrequency(), 1.0);
    EXPECT_EQ(push(affector, point), before);
    // ... which the next prepare builds with the new values.
    affector->prepare();
    EXPECT_EQ(affector->getForceField().getFrequency(), 2.0);
    EXPECT_NE(push(affector, point), before);
    // A setter called outside a script regenerates at once.
    affector->setFrequency(1.0);
    // Going back to 1.0 gives exactly the first push, so the field depends on its settings alone
    // and generating it again is repeatable.
    EXPECT_EQ(push(affector, point), before);
}

TEST_F(PUForceFieldAffectorTest, ScriptRowsCheckAndBoundTheirValues)
{
    PUForceFieldAffector* affector = makeAffector();
    // The rows run in order on one affector and some lean on the row before: the rejected "Matrix"
    // must leave the type at 1 set by "matrix", and the frequency row turns on the movement that
    // the zero vector turned off. For octaves the cut to 16 bits comes before the cap: 65538 -
    // 65536 = 2, whereas capping first would give 32.
    struct Case {
        const char* keyword;
        PUValue value;
        bool accepted;
        std::function<bool(const PUForceFieldAffector&)> holds;
    } cases[] = {
        {"forcefield_type", PUValue("matrix"), true, [](auto& a) { return a.getForceFieldType() == 1; }},
        {"forcefield_type", PUValue("Matrix"), false, [](auto& a) { return a.getForceFieldType() == 1; }},
        {"forcefield_type", PUValue("realtime"), true, [](auto& a) { return a.getForceFieldType() == 0; }},
        {"octaves", PUValue(65538u), true, [](auto& a) { return a.getOctaves() == 2; }}, // 16 bits
        {"octaves", PUValue(1000u), true, [](auto& a) { return a.getOctaves() == 32; }}, // capped
        {"worldsize", PUValue(Vec3(10, 20, 30)), true, [](auto& a) { return a.getWorldSize() == Vec3(10, 20, 30); }},
        {"force", PUValue(12.0f), true, [](auto& a) { return a.getScaleForce() == 12.0f; }},
        {"ignore_negative_y", PUValue(true), true, [](auto& a) { return a.getIgnoreNegativeY(); }},
        {"movement", PUValue(Vec3(0, 0, 0)), true, [](auto& a) { return !a.isMovementSet(); }},
        {"movement_frequency", PUValue(3.0f), true, [](auto& a) { return a.isMovementSet(); }},
    };
    for (const Case& c : cases) {
        // The return value and the stored state are checked separately, since a refused value must
        // also leave the old one in place.
        EXPECT_EQ(affector->setProperty(c.keyword, c.value), c.accepted) << c.keyword;
        EXPECT_TRUE(c.holds(*affector)) << c.keyword;
    }
}

TEST_F(PUForceFieldAffectorTest, CopiesTakeTheSettingsButBuildTheirOwnField)
{
    PUForceFieldAffector* affector = makeAffector();
    affector->setName("wind");
    affector->setScaleForce(7.0f);
    affector->setPersistence(2.0);
    affector->setWorldSize(Vec3(100, 100, 100));
    affector->setIgnoreNegativeZ(true);
    affector->setMovement(Vec3(0, 5, 0));
    affector->prepare();
    // Cloned after the source was prepared, so the test can tell copied settings from a shared
    // field.
    auto* copy = hold(static_cast<PUForceFieldAffector*>(affector->clone()));
    EXPECT_EQ(copy->getName(), "wind");
    EXPECT_EQ(copy->getAffectorType(), affector->getAffectorType());
    EXPECT_EQ(copy->getScaleForce(), 7.0f);
    EXPECT_EQ(copy->getPersistence(), 2.0);
    EXPECT_EQ(copy->getWorldSize(), Vec3(100, 100, 100));
    EXPECT_TRUE(copy->getIgnoreNegativeZ());
    EXPECT_TRUE(copy->isMovementSet());
    // Not prepared yet: no field, no force.
    EXPECT_EQ(push(copy, Vec3(1, 2, 3)), Vec3::ZERO);
    copy->prepare();
    // Equal settings build equal fields, so the copy matches the source exactly once it has its
    // own.
    EXPECT_EQ(push(copy, Vec3(1, 2, 3)), push(affector, Vec3(1, 2, 3)));
}

TEST_F(PUForceFieldAffectorTest, ATechniquePreparesAndRunsIt)
{
    PUParticleSystem3D* system = technique(10.0f, 10.0f, 0.0f);
    PUForceFieldAffector* affector = makeAffector();
    system->addAffector(affector);
    // The test never calls prepare itself. A push on the particle therefore shows that the
    // technique did so while starting or updating.
    system->startParticleSystem();
    system->forceUpdate(0.1f);
    system->forceUpdate(0.1f);
    // The box is centred on the technique; the still particle at its centre was pushed.
    EXPECT_EQ(affector->getForceField().getForceFieldPositionBase(), Vec3(-250, -250, -250));
    EXPECT_NE(particleAt(system->getParticlePool(), 0)->direction, Vec3::ZERO);
}
