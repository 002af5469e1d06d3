// Motion affectors from particle scripts: every keyword and synonym lands on
// its affector, values that do not fit change nothing, and a loaded system
// with all of them runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "ParticleFixture.h"
#include "engine/particle3d/PUFlockingAffectors.h"
#include "engine/particle3d/PUGeometryRotator.h"
#include "engine/particle3d/PULineAffector.h"
#include "engine/particle3d/PUPathFollower.h"
#include "engine/particle3d/PURandomiser.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;

namespace {

// Looks only at direct children and returns the first match in child order. Children that are not
// particle systems fail the cast and are skipped, and null means no child technique carries that
// name.
PUParticleSystem3D* techniqueNamed(PUParticleSystem3D* system, const std::string& name)
{
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child); technique && technique->getName() == name)
            return technique;
    return nullptr;
}

// Accepts a null technique, and treats a missing name and an affector of another class alike: both
// give null. The failure recorded here does not stop the test, so a caller must assert on the
// result before dereferencing it.
template <class T>
T* affectorOf(PUParticleSystem3D* technique, const std::string& name)
{
    auto* affector = technique ? dynamic_cast<T*>(technique->getAffector(name)) : nullptr;
    EXPECT_NE(affector, nullptr) << name;
    return affector;
}

class PUMotionScriptTest : public ParticleFixture {
protected:
    PUParticleSystem3D* loadMotion()
    {
        // The environment variable replaces the data root. Without it the path is relative, so the
        // test then depends on the working directory it is started from.
        const char* data = std::getenv("GE_TEST_DATA");
        const std::string path = std::string(data ? data : "tests/data") + "/particle3d/motion.pu";
        std::ifstream file(path);
        // The text is read whole and kept as a seed before the system is created, so a script that
        // fails to load is still recorded.
        test::keepAsFuzzSeed("pu-script", std::string(std::istreambuf_iterator<char>(file), {}));
        PUParticleSystem3D* system = PUParticleSystem3D::create(path);
        return system ? hold(system) : nullptr;
    }

    // The affector "a" of a one-technique system written from a block.
    PUAffector* loadAffector(const std::string& block)
    {
        // The names are fixed here because the lookups below ask for technique "t" and affector
        // "a". A block that names its affector differently makes this function return null even
        // when the script loads.
        const std::string script = "system s {\n technique t {\n" + block + "\n }\n}\n";
        test::keepAsFuzzSeed("pu-script", script);
        // The counter gives each script its own file, m0.pu, then m1.pu and so on, so a test that
        // loads many blocks does not overwrite an earlier one.
        const std::string path = folder.write("particles/m" + std::to_string(count++) + ".pu", script);
        PUParticleSystem3D* system = PUParticleSystem3D::create(path);
        if (!system)
            return nullptr;
        hold(system);
        PUParticleSystem3D* technique = techniqueNamed(system, "t");
        // Hands back the base class. The callers downcast without a check, so the kind written in
        // the block has to match the class their check expects.
        return technique ? technique->getAffector("a") : nullptr;
    }

    test::ScratchFolder folder{"pu-motion"};
    // GoogleTest builds a new fixture object for each test, so the numbering restarts at zero
    // every time.
    int count = 0;
};

} // namespace

TEST_F(PUMotionScriptTest, EveryKeywordReachesItsAffector)
{
    PUParticleSystem3D* system = loadMotion();
    ASSERT_NE(system, nullptr);
    PUParticleSystem3D* shortNames = techniqueNamed(system, "short");
    PUParticleSystem3D* longNames = techniqueNamed(system, "long");
    ASSERT_NE(shortNames, nullptr);
    ASSERT_NE(longNames, nullptr);

    // Both techniques use the same affector names with different values. A lookup that mixed up
    // the techniques, or a keyword that wrote to the wrong axis, would therefore show as a wrong
    // number.
    struct RandomiserCase {
        PUParticleSystem3D* technique;
        Vec3 deviation;
        float step;
        bool direction;
    };
    for (const RandomiserCase& c : {RandomiserCase{shortNames, Vec3(1, 2, 3), 0.25f, false},
                                    RandomiserCase{longNames, Vec3(4, 5, 6), 0.5f, true}}) {
        auto* jitter = affectorOf<PURandomiser>(c.technique, "jitter");
        ASSERT_NE(jitter, nullptr);
        EXPECT_EQ(jitter->getAffectorType(), "Randomiser");
        EXPECT_EQ(Vec3(jitter->getMaxDeviationX(), jitter->getMaxDeviationY(), jitter->getMaxDeviationZ()),
                  c.deviation);
        EXPECT_EQ(jitter->getTimeStep(), c.step);
        // Reading the step also sets the elapsed time to the same value: with a step of 0.25 the
        // affector already stands at 0.25 before its first update. Code that changes the step has
        // to keep the two together.
        EXPECT_EQ(jitter->getTimeSinceLastUpdate(), c.step);
        EXPECT_EQ(jitter->isRandomDirection(), c.direction);
    }

    // One table covers three forms of rotation speed: a curve, a fixed number and an oscillation.
    // They are compared through the same call, getValue(0.5), so the test needs no knowledge of
    // how each form stores its data.
    struct RotatorCase {
        PUParticleSystem3D* technique;
        const char* name;
        // The flag is tested apart from the axis itself, because a zero vector alone would not
        // tell an axis that was never given from one that was. "swing" is the case with no axis:
        // flag false, vector zero.
        bool own, axisSet;
        Vec3 axis;
        PUDynamicAttribute::Type speedType;
        float speedAtHalf;
    };
    for (const RotatorCase& c :
         {RotatorCase{shortNames, "spin", true, true, Vec3(0, 1, 0), PUDynamicAttribute::CURVED, 2},
          RotatorCase{longNames, "spin", true, true, Vec3(1, 0, 0), PUDynamicAttribute::FIXED, 3},
          RotatorCase{longNames, "swing", false, false, Vec3(), PUDynamicAttribute::OSCILLATE, 5}}) {
        auto* rotator = affectorOf<PUGeometryRotator>(c.technique, c.name);
        ASSERT_NE(rotator, nullptr);
        EXPECT_EQ(rotator->useOwnRotationSpeed(), c.own) << c.name;
        EXPECT_EQ(rotator->isRotationAxisSet(), c.axisSet) << c.name;
        EXPECT_EQ(rotator->getRotationAxis(), c.axis) << c.name;
        ASSERT_NE(rotator->getRotationSpeed(), nullptr);
        EXPECT_EQ(rotator->getRotationSpeed()->getType(), c.speedType) << c.name;
        // The curve and the oscillation compute their value, so a small tolerance is allowed here,
        // while the values read straight from the script are compared exactly.
        EXPECT_NEAR(rotator->getRotationSpeed()->getValue(0.5f), c.speedAtHalf, 1e-5f) << c.name;
    }

    // Deviation, step and drift are all floats, so each row gives them three different numbers.
    // Two keywords that were swapped could not pass.
    struct LineCase {
        PUParticleSystem3D* technique;
        float deviation, step, drift;
        Vec3 end;
    };
    for (const LineCase& c :
         {LineCase{shortNames, 4, 0.5f, 0.25f, Vec3(0, 10, 0)}, LineCase{longNames, 2, 0.75f, 0.5f, Vec3(1, 0, 0)}}) {
        auto* line = affectorOf<PULineAffector>(c.technique, "line");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->getMaxDeviation(), c.deviation);
        EXPECT_EQ(line->getTimeStep(), c.step);
        EXPECT_EQ(line->getDrift(), c.drift);
        EXPECT_EQ(line->getEnd(), c.end);
    }

    for (PUParticleSystem3D* technique : {shortNames, longNames}) {
        auto* align = affectorOf<PUAlignAffector>(technique, "align");
        ASSERT_NE(align, nullptr);
        EXPECT_TRUE(align->isResize());
    }
    auto* follow = affectorOf<PUParticleFollower>(shortNames, "follow");
    auto* followLong = affectorOf<PUParticleFollower>(longNames, "follow");
    // One combined assertion is enough, since affectorOf has already reported the name of the
    // affector that was not found.
    ASSERT_TRUE(follow && followLong);
    EXPECT_EQ(follow->getMinDistance(), 2.0f);
    EXPECT_EQ(follow->getMaxDistance(), 30.0f);
    EXPECT_EQ(followLong->getMinDistance(), 3.0f);
    EXPECT_EQ(followLong->getMaxDistance(), 40.0f);

    auto* path = affectorOf<PUPathFollower>(shortNames, "path");
    ASSERT_NE(path, nullptr);
    // The count is a fatal check because the indexed reads that follow need three points. They
    // also fix the order: points are kept in the order the script lists them.
    ASSERT_EQ(path->getPath().getNumPoints(), 3u);
    EXPECT_EQ(path->getPath().getPoint(0), Vec3(0, 0, 0));
    EXPECT_EQ(path->getPath().getPoint(1), Vec3(10, 0, 0));
    EXPECT_EQ(path->getPath().getPoint(2), Vec3(10, 10, 0));

    auto* flock = affectorOf<PUFlockCenteringAffector>(shortNames, "flock");
    ASSERT_NE(flock, nullptr);
    EXPECT_EQ(flock->getLocalPosition(), Vec3(1, 2, 3));
    auto* match = affectorOf<PUVelocityMatchingAffector>(shortNames, "match");
    auto* matchLong = affectorOf<PUVelocityMatchingAffector>(longNames, "match");
    auto* avoid = affectorOf<PUCollisionAvoidanceAffector>(shortNames, "avoid");
    // Guards the three pointers before the radius checks. The two "match" affectors hold 5 and 7,
    // and "avoid" holds 6, so a radius read into a neighbouring affector would be noticed.
    ASSERT_TRUE(match && matchLong && avoid);
    EXPECT_EQ(match->getRadius(), 5.0f);
    EXPECT_EQ(matchLong->getRadius(), 7.0f);
    EXPECT_EQ(avoid->getRadius(), 6.0f);
}

TEST_F(PUMotionScriptTest, LoadedMotionRunsWithFiniteParticles)
{
    PUParticleSystem3D* system = loadMotion();
    ASSERT_NE(system, nullptr);
    PUParticleSystem3D* shortNames = techniqueNamed(system, "short");
    ASSERT_NE(shortNames, nullptr);
    // The whole system is started, but only the "short" technique is stepped afterwards, so the
    // particles examined are those moved by its affectors.
    system->startParticleSystem();
    // Forty steps of 0.05 make two seconds of simulated time, long enough for the time steps of
    // 0.25 and 0.5 in this technique to elapse several times.
    for (int frame = 0; frame < 40; ++frame)
        shortNames->forceUpdate(0.05f);
    // Without this check the loop below would pass on an empty pool. Asking for more than one
    // particle also gives the affectors that relate particles to each other something to work on.
    ASSERT_GT(shortNames->getAliveParticleCount(), 1);
    for (Particle3D* particle : shortNames->getParticlePool().getActiveDataList()) {
        const Vec3& p = particle->position;
        const Quaternion& q = particle->orientation;
        // isfinite rejects NaN as well as both infinities. Each component is tested because a bad
        // value in one of them need not spread to the others.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    }
}

TEST_F(PUMotionScriptTest, ValuesThatDoNotFitChangeNothing)
{
    // The check receives the base class and casts it statically, so block and lambda must be
    // changed together: a Line block paired with a Randomiser check would be undefined behaviour,
    // not a test failure.
    struct Case {
        const char* block;
        std::function<void(PUAffector*)> check;
    };
    // Refused values are recognised by what was there before. "end 1 2" has too few numbers and
    // leaves the zero vector, "min_distance far" leaves 10, and "radius 3" on CollisionAvoidance
    // leaves 100. In the path case the two-number point is dropped and the full one kept, giving a
    // count of 1. Changing a default in an affector means changing the number here.
    const Case cases[] = {
        {"affector Line a {\nend 1 2\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PULineAffector*>(a)->getEnd(), Vec3()); }},
        {"affector Line a {\nend 1 2 3\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PULineAffector*>(a)->getEnd(), Vec3(1, 2, 3)); }},
        // Any word but "true" is false; two words are no flag at all.
        {"affector Align a {\nresize true\nresize maybe\n}",
         [](PUAffector* a) { EXPECT_FALSE(static_cast<PUAlignAffector*>(a)->isResize()); }},
        {"affector Align a {\nresize true\nresize true false\n}",
         [](PUAffector* a) { EXPECT_TRUE(static_cast<PUAlignAffector*>(a)->isResize()); }},
        {"affector Randomiser a {\nuse_direction yes\n}",
         [](PUAffector* a) { EXPECT_FALSE(static_cast<PURandomiser*>(a)->isRandomDirection()); }},
        {"affector Randomiser a {\nmax_deviation_x wide\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PURandomiser*>(a)->getMaxDeviationX(), 0.0f); }},
        {"affector GeometryRotator a {\nrotation_axis 1 0\n}",
         [](PUAffector* a) { EXPECT_FALSE(static_cast<PUGeometryRotator*>(a)->isRotationAxisSet()); }},
        {"affector PathFollower a {\npath_follower_point 1 2\npath_follower_point 1 2 3\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PUPathFollower*>(a)->getPath().getNumPoints(), 1u); }},
        {"affector ParticleFollower a {\nmin_distance far\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PUParticleFollower*>(a)->getMinDistance(), 10.0f); }},
        // Each kind reads only its own keywords.
        {"affector CollisionAvoidance a {\nradius 3\n}",
         [](PUAffector* a) { EXPECT_EQ(static_cast<PUCollisionAvoidanceAffector*>(a)->getRadius(), 100.0f); }},
        {"affector FlockCentering a {\nradius 3\nresize true\n}",
         [](PUAffector* a) { EXPECT_EQ(a->getAffectorType(), "FlockCentering"); }},
        // The same keyword in two kinds sets each kind's own step.
        {"affector Line a {\ntime_step 0.3\n}",
         [](PUAffector* a) { EXPECT_FLOAT_EQ(static_cast<PULineAffector*>(a)->getTimeStep(), 0.3f); }},
        {"affector Randomiser a {\ntime_step 0.3\n}",
         [](PUAffector* a) {
             EXPECT_FLOAT_EQ(static_cast<PURandomiser*>(a)->getTimeStep(), 0.3f);
             // The elapsed time follows the step on this route too, as it does for the script file
             // loaded from the test data.
             EXPECT_FLOAT_EQ(static_cast<PURandomiser*>(a)->getTimeSinceLastUpdate(), 0.3f);
         }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas, where a failure would only point at the lambda. The trace
        // adds the script block to the message.
        SCOPED_TRACE(c.block);
        PUAffector* affector = loadAffector(c.block);
        // A refused value must not cost the affector: even the blocks whose only property is
        // rejected have to produce an object.
        ASSERT_NE(affector, nullptr);
        c.check(affector);
    }
}

// Scripts reach the same rows through the property interface.
TEST_F(PUMotionScriptTest, PropertyRowsReadBack)
{
    // The value's own type matters as much as its number, because the kind is compared on the way
    // back. A float, a bool and a Vec3 each construct a different kind of PUValue.
    struct Case {
        const char* type;
        const char* keyword;
        PUValue value;
    };
    const Case cases[] = {
        {"Randomiser", "rand_aff_max_deviation_y", 2.5f},
        {"Randomiser", "use_direction", false},
        {"GeometryRotator", "geom_rot_axis", Vec3(0, 0, 1)},
        {"GeometryRotator", "use_own_rotation", true},
        {"Line", "line_aff_drift", 0.75f},
        {"Line", "end", Vec3(1, 2, 3)},
        {"Align", "align_aff_resize", true},
        {"ParticleFollower", "follower_max_distance", 9.0f},
        {"VelocityMatching", "radius", 4.0f},
        {"CollisionAvoidance", "avoidance_radius", 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        PUAffector* affector = PUAffectorManager::createAffector(c.type);
        ASSERT_NE(affector, nullptr);
        // Stops the test when the keyword is refused, since reading back a value that was never
        // stored would prove nothing.
        ASSERT_TRUE(affector->setProperty(c.keyword, c.value));
        const PUValue got = affector->getProperty(c.keyword);
        // All four fields are compared whatever the kind is, so the fields a kind does not use
        // must also match those of a freshly built value. The dynamic pointer is not among them,
        // which is why rotation speed is tested separately below.
        EXPECT_EQ(got.kind, c.value.kind);
        EXPECT_EQ(got.real, c.value.real);
        EXPECT_EQ(got.boolean, c.value.boolean);
        EXPECT_EQ(got.vec4, c.value.vec4);
    }
    PUAffector* rotator = PUAffectorManager::createAffector("GeometryRotator");
    // A plain float is accepted for a property that is read back as a dynamic attribute, so 6
    // returns as an attribute whose value is 6. Writing through one keyword and reading through
    // its synonym shows that both reach the same row.
    ASSERT_TRUE(rotator->setProperty("rotation_speed", 6.0f));
    EXPECT_EQ(rotator->getProperty("geom_rot_rotation_speed").dynamic->getValue(0), 6.0f);
    PUAffector* path = PUAffectorManager::createAffector("PathFollower");
    // Setting this property appends instead of replacing: two calls leave two points. A float is
    // the wrong kind and is refused with false.
    ASSERT_TRUE(path->setProperty("path_follower_point", Vec3(1, 1, 1)));
    ASSERT_TRUE(path->setProperty("path_follower_point", Vec3(2, 2, 2)));
    EXPECT_EQ(static_cast<PUPathFollower*>(path)->getPath().getNumPoints(), 2u);
    EXPECT_FALSE(path->setProperty("path_follower_point", 1.0f));
    // FlockCentering adds no rows to the base table, so the comparison is with the size of that
    // table and not with a number that would go stale when a base property is added.
    EXPECT_EQ(PUAffectorManager::createAffector("FlockCentering")->propertyTable().rows().size(),
              PUAffector::baseProperties().rows().size());
}
