/*
 * Checks how particle affectors change a particle's direction and position, which particles they
 * skip, and how their settings are copied and set by name. Affectors are run on particles built on
 * the stack, through the same hooks a system calls, so a single step can be compared with a result
 * worked out by hand. One small affector defined here only counts calls, which makes the skipping
 * of excluded emitters visible. The later tests move from behaviour to configuration: cloning,
 * position within a system, and the name tables for affectors and properties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ParticleFixture.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "tests/support/Growth.h"

using namespace ge;

namespace {

class AffectorTest : public ParticleFixture {
protected:
    // One frame of an affector's hooks over one particle, as the system runs them.
    static void step(PUAffector* affector, PUParticle3D& particle, float dt)
    {
        // The before and after hooks must enclose the particle, since an affector may prepare its
        // values for the frame there. The true marks the particle as the first of the frame, which
        // runs the first-particle hook too.
        affector->preUpdateAffector(dt);
        affector->processParticle(&particle, dt, true);
        affector->postUpdateAffector(dt);
    }
};

// Each row gives a starting direction, a step and the direction expected after a number of frames.
// Direction also carries the speed, so its length matters as well as its heading.
TEST_F(AffectorTest, ForceStepTables)
{
    struct Case {
        const char* name;
        // A function, not a ready affector, so each row builds and configures its own when its
        // turn comes.
        std::function<PUAffector*()> make;
        Vec3 direction;
        // The share of its life the particle has used up, from 0 to 1; it matters only to rows
        // whose effect changes with life.
        float timeFraction;
        float dt;
        int frames;
        Vec3 expected;
    };
    const Case cases[] = {
        {"linear add",
         [] {
             // Force times time is added: -10 * 0.1 = -1 in y, while x is left alone.
             PULinearForceAffector* a = PULinearForceAffector::create();
             a->setForceVector(Vec3(0, -10, 0));
             return a;
         },
         Vec3(1, 0, 0), 0.0f, 0.1f, 1, Vec3(1, -1, 0)},
        {"linear add fading with life",
         [] {
             // At 0.75 of its life a decreasing effect has 1 - 0.75 = 0.25 of its strength left,
             // so y changes by -1 * 0.25.
             PULinearForceAffector* a = PULinearForceAffector::create();
             a->setForceVector(Vec3(0, -10, 0));
             a->setAffectSpecialisation(PUAffector::AFSP_TTL_DECREASE);
             return a;
         },
         Vec3(1, 0, 0), 0.75f, 0.1f, 1, Vec3(1, -0.25f, 0)},
        {"linear average converges whatever the frame",
         [] {
             // Averaging takes the mean of direction and force once per frame and ignores the
             // step: x goes from 0 to 1 to 1.5, even with a step of 3 s. Scaling by time would
             // overshoot the force.
             PULinearForceAffector* a = PULinearForceAffector::create();
             a->setForceVector(Vec3(2, 0, 0));
             a->setForceApplication(PUBaseForceAffector::FA_AVERAGE);
             return a;
         },
         Vec3(), 0.0f, 3.0f, 2, Vec3(1.5f, 0, 0)},
        {"jet accelerates along the direction", [] { return PUJetAffector::create(); }, Vec3(0, 1, 0), 0.0f, 0.1f, 10,
         Vec3(0, std::pow(1.1f, 10.0f), 0)},
        {"gravity pulls towards the affector",
         [] {
             // The pull points from the particle at the origin to the affector at x = 2, and half
             // a second of it adds 0.5 in x.
             PUGravityAffector* a = PUGravityAffector::create();
             a->setGravity(2);
             a->setLocalPosition(Vec3(2, 0, 0));
             return a;
         },
         Vec3(), 0.0f, 0.5f, 1, Vec3(0.5f, 0, 0)},
    };
    for (const Case& c : cases) {
        PUAffector* affector = c.make();
        PUParticle3D particle;
        particle.direction = c.direction;
        particle.timeFraction = c.timeFraction;
        // The jet row needs its ten frames: each one multiplies the direction by 1 + 0.1, which
        // compounds to 1.1 to the tenth power, about 2.594.
        for (int i = 0; i < c.frames; ++i)
            step(affector, particle, c.dt);
        EXPECT_NEAR(particle.direction.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(particle.direction.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(particle.direction.z, c.expected.z, 1e-4f) << c.name;
    }

    // A still particle is pushed by a jet along the direction it was emitted with.
    PUJetAffector* jet = PUJetAffector::create();
    PUParticle3D still;
    // With no direction to scale, the jet falls back on this vector: 2 * 0.5 s at the default
    // acceleration gives 1 in z.
    still.emissionDirection = Vec3(0, 0, 2);
    step(jet, still, 0.5f);
    EXPECT_EQ(still.direction, Vec3(0, 0, 1));
    // A particle on the gravity affector stays as it was.
    PUGravityAffector* gravity = PUGravityAffector::create();
    // Both sit at the origin, so the distance is zero and gives neither a heading nor a finite
    // strength for the pull.
    PUParticle3D on;
    on.direction = Vec3(1, 2, 3);
    step(gravity, on, 0.5f);
    EXPECT_EQ(on.direction, Vec3(1, 2, 3));
}

TEST_F(AffectorTest, VortexTurnsAboutItsAxis)
{
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    PUVortexAffector* vortex = PUVortexAffector::create();
    system->addAffector(vortex);
    struct Case {
        Vec3 axis;
        bool frozen;
        Vec3 position, direction;
    };
    // At one radian a second, this many seconds make a turn of 90 degrees.
    const float quarter = 3.14159265f / 2; // speed 1 for a quarter-turn second
    for (const Case& c :
         {Case{Vec3(0, 0, 1), false, Vec3(0, 1, 0), Vec3(-1, 0, 0)},
          Case{Vec3(0, 0, 1), true, Vec3(1, 0, 0), Vec3(0, 1, 0)}, Case{Vec3(), false, Vec3(1, 0, 0), Vec3(0, 1, 0)}}) {
        // The first row turns both vectors about z, (1, 0, 0) to (0, 1, 0) and (0, 1, 0) to (-1,
        // 0, 0). The frozen particle and the zero axis, which defines no rotation, must leave both
        // as they were.
        vortex->setRotationVector(c.axis);
        PUParticle3D particle;
        particle.position = Vec3(1, 0, 0);
        particle.direction = Vec3(0, 1, 0);
        particle.frozen = c.frozen;
        step(vortex, particle, quarter);
        EXPECT_NEAR((particle.position - c.position).length(), 0.0f, 1e-5f);
        EXPECT_NEAR((particle.direction - c.direction).length(), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(PUAffectorManager::createAffector("Vortex")->setProperty("vortex_aff_speed", 2.0f));
}

// Counts the particles it is handed and those it affects.
struct Counting : PUAffector {
    static Counting* create() { return puAutoreleased(new Counting()); }
    PUAffector* clone() override { return puCopied(this, create()); }
    void onFirstParticle(PUParticle3D*, float) override { ++firsts; }
    void affectParticle(PUParticle3D*, float) override { ++affected; }
    int firsts = 0, affected = 0;
};

// The first-particle hook runs before the exclusion test, so an affector can do its per-frame work
// even if the first particle comes from an excluded emitter.
TEST_F(AffectorTest, ExcludedEmittersAndTheFirstParticleHook)
{
    Counting* affector = Counting::create();
    // Naming an emitter twice keeps a single entry, so one removal is enough to lift the
    // exclusion.
    affector->addEmitterToExclude("E");
    affector->addEmitterToExclude("E");
    EXPECT_EQ(affector->getExcludedEmitters().size(), 1u);
    PUPointEmitter* excluded = PUPointEmitter::create();
    excluded->setName("E");
    PUParticle3D fromE, orphan;
    fromE.parentEmitter = excluded;
    affector->processParticle(&fromE, 0.1f, true);
    affector->processParticle(&orphan, 0.1f, false);
    EXPECT_EQ(affector->firsts, 1); // runs even for a skipped particle
    // Only the orphan counts: it has no parent emitter, so no excluded name can match it.
    EXPECT_EQ(affector->affected, 1);
}

// One exclude_emitter line may name hundreds of thousands of emitters: each
// name is checked against those already named, and each particle against
// them all, in time that does not grow with their number.
TEST_F(AffectorTest, ManyExcludedEmittersAreNamedInLinearTime)
{
    // Writes the names 0 to count / 2 - 1 and then the same run again, so every name in the second
    // half is a duplicate to be detected.
    auto names = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "emitter" + std::to_string(i % (count / 2)) + " "; // each name twice
        return text;
    };
    PUPointEmitter* last = PUPointEmitter::create();
    PUParticle3D particle;
    particle.parentEmitter = last;
    const double growth = test::growthOverFourTimesTheInput(5000, [&](int count) {
        Counting* affector = Counting::create();
        affector->addEmittersToExclude(names(count));
        // An ASSERT leaves only this lambda when it fails, not the test, which is allowed because
        // the lambda returns nothing.
        ASSERT_EQ(affector->getExcludedEmitters().size(), static_cast<std::size_t>(count / 2));
        EXPECT_EQ(affector->getExcludedEmitters().back(), "emitter" + std::to_string(count / 2 - 1));
        // The last name is the worst case for a search through the list from the front, so such a
        // search would show up in the timing.
        last->setName("emitter" + std::to_string(count / 2 - 1));
        for (int i = 0; i < count; ++i)
            affector->processParticle(&particle, 0.1f, false);
        EXPECT_EQ(affector->affected, 0);
        // Removal must reach whatever the particle check looks names up in, not just the list, or
        // the next particle would still be skipped.
        affector->removeEmitterToExclude(last->getName());
        EXPECT_EQ(affector->getExcludedEmitters().size(), static_cast<std::size_t>(count / 2 - 1));
        affector->processParticle(&particle, 0.1f, false);
        EXPECT_EQ(affector->affected, 1);
    });
    // With four times the input, linear work costs about four times as much and quadratic work
    // about sixteen.
    EXPECT_LT(growth, test::kLinearGrowthLimit);
}

TEST_F(AffectorTest, BaseAttributesCopyAndDerivedPosition)
{
    PUGravityAffector* source = PUGravityAffector::create();
    source->setName("pull");
    source->setAffectorType("Gravity");
    source->setLocalPosition(Vec3(1, 0, 0));
    source->setAffectSpecialisation(PUAffector::AFSP_TTL_INCREASE);
    source->addEmitterToExclude("E");
    source->setGravity(9);
    source->setEnabled(false);
    // The copy is taken before the source is changed further down, and it must carry the base
    // attributes as well as the gravity value of the derived class.
    PUAffector* copy = source->clone();
    EXPECT_EQ(copy->getName(), "pull");
    EXPECT_EQ(copy->getAffectorType(), "Gravity");
    EXPECT_EQ(copy->getLocalPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(copy->getAffectSpecialisation(), PUAffector::AFSP_TTL_INCREASE);
    EXPECT_EQ(copy->getExcludedEmitters(), std::vector<std::string>{"E"});
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(static_cast<PUGravityAffector*>(copy)->getGravity(), 9.0f);

    PUParticle3D particle;
    particle.timeFraction = 0.3f;
    // For a life fraction of 0.3 the default ignores it, increase uses it as it is, and decrease
    // uses 1 - 0.3 = 0.7.
    const std::pair<PUAffector::AffectSpecialisation, float> factors[] = {
        {PUAffector::AFSP_DEFAULT, 1.0f}, {PUAffector::AFSP_TTL_INCREASE, 0.3f}, {PUAffector::AFSP_TTL_DECREASE, 0.7f}};
    for (const auto& [specialisation, factor] : factors) {
        source->setAffectSpecialisation(specialisation);
        EXPECT_FLOAT_EQ(source->calculateAffectSpecialisationFactor(&particle), factor);
    }

    // In a system at (10, 0, 0) turned 90 degrees about z, scaled 2.
    PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
    system->setPosition3D(Vec3(10, 0, 0));
    system->setRotationQuat(Quaternion(Vec3(0, 0, 1), 3.14159265f / 2));
    system->addAffector(source);
    source->notifyRescaled(Vec3(2, 2, 2));
    // Scale comes first, then rotation, then the system's position: (1, 0, 0) becomes (2, 0, 0),
    // turns to (0, 2, 0) and ends at (10, 2, 0).
    const Vec3 derived = source->getDerivedPosition();
    EXPECT_NEAR(derived.x, 10.0f, 1e-4f);
    EXPECT_NEAR(derived.y, 2.0f, 1e-4f);
}

TEST_F(AffectorTest, RegistryAndPropertyTables)
{
    // Names must match exactly, including case: "gravity" is unknown while "Gravity" below is
    // found.
    for (const char* missing : {"Dummy01", "Dummy02", "gravity", ""})
        EXPECT_EQ(PUAffectorManager::createAffector(missing), nullptr) << missing;
    PUAffector* gravity = PUAffectorManager::createAffector("Gravity");
    ASSERT_NE(gravity, nullptr);
    // The registry creates the object but does not record the type name on it; that is left to the
    // caller.
    EXPECT_TRUE(gravity->getAffectorType().empty());
    EXPECT_TRUE(gravity->setProperty("gravity", 4.0f));
    EXPECT_TRUE(gravity->setProperty("mass_affector", 2.0f));
    EXPECT_TRUE(gravity->setProperty("affect_specialisation", "special_ttl_decrease"));
    // An unknown word is refused and the earlier setting stays, as the next read shows.
    EXPECT_FALSE(gravity->setProperty("affect_specialisation", "special_sometimes"));
    EXPECT_EQ(gravity->getProperty("affect_specialisation").word, "special_ttl_decrease");
    EXPECT_EQ(gravity->getProperty("gravity").real, 4.0f);

    PUAffector* force = PUAffectorManager::createAffector("LinearForce");
    EXPECT_TRUE(force->setProperty("force_aff_application", "average"));
    EXPECT_EQ(static_cast<PULinearForceAffector*>(force)->getForceApplication(), PUBaseForceAffector::FA_AVERAGE);
    EXPECT_FALSE(force->setProperty("force_application", "sometimes"));
    EXPECT_EQ(static_cast<PULinearForceAffector*>(force)->getForceApplication(), PUBaseForceAffector::FA_AVERAGE);

    PUJetAffector* jet = PUJetAffector::create();
    PUDynamicAttributeRandom random;
    // With equal ends the random range can give only 3, so the checks are exact.
    random.setMin(3);
    random.setMax(3);
    EXPECT_TRUE(jet->setProperty("jet_aff_accel", &random));
    EXPECT_NE(jet->getDynAcceleration(), &random); // the jet keeps its own copy
    EXPECT_EQ(jet->getDynAcceleration()->getValue(0), 3.0f);
    PUAffector* copy = jet->clone();
    // Widening the original afterwards must not reach the clone, which has an acceleration of its
    // own.
    random.setMax(5);
    EXPECT_EQ(static_cast<PUJetAffector*>(copy)->getDynAcceleration()->getValue(0), 3.0f);
}

} // namespace
