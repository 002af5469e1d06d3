// The system translator and the whole road from a particle script file to
// the runtime's hooks: system settings, techniques built under the system,
// and the technique's material found among the loaded material scripts.
#include "engine/foundation/Director.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUParticleSystem3DTranslator.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ge;

namespace {

struct TestSystem : Ref {
    std::vector<PUSystemSettings> applied;
    std::vector<PUTechniqueSettings> techniques;
};

void applySystem(Ref* system, const PUSystemSettings& settings)
{
    static_cast<TestSystem*>(system)->applied.push_back(settings);
}

// Techniques are recorded on the system they are built under.
Ref* buildTechnique(Ref* parent, const PUTechniqueSettings& settings)
{
    if (auto* system = dynamic_cast<TestSystem*>(parent))
        system->techniques.push_back(settings);
    return nullptr;
}

class PUSystemTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance();
        PUParticleSystem3DTranslator::setApplier(&applySystem);
        PUTechniqueTranslator::setBuilder(&buildTechnique);
    }
    void TearDown() override
    {
        PUParticleSystem3DTranslator::setApplier(nullptr);
        PUTechniqueTranslator::setBuilder(nullptr);
        system->release();
    }

    void translate(const std::string& script)
    {
        ge::test::keepAsFuzzSeed("pu-script", script);
        bool first = false;
        PUTranslateManager::Instance()->translateParticleSystem(system,
                                                                compiler.compileText(script, "system.pu", first));
    }

    PUScriptCompiler compiler;
    TestSystem* system = new TestSystem();
};

} // namespace

TEST_F(PUSystemTranslatorTest, SystemPropertiesIntoTheSettings)
{
    translate(R"(
system first {
  scale 1 2 3
  scale_velocity 0.5
  keep_local yes
  unknown 1
  technique a {}
}
system second {
  scale 1 2
  keep_local true
}
system "quoted" {
  technique hidden {}
}
system {
  technique nameless {}
}
loose 1
)");
    ASSERT_EQ(system->applied.size(), 2u);
    const PUSystemSettings& first = system->applied[0];
    EXPECT_EQ(first.name, "first");
    EXPECT_EQ(first.scale.value_or(Vec3()), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(first.scaleVelocity.value_or(0.0f), 0.5f);
    EXPECT_EQ(first.keepLocal, std::optional<bool>(false));
    const PUSystemSettings& second = system->applied[1];
    EXPECT_EQ(second.name, "second");
    EXPECT_FALSE(second.scale.has_value());
    EXPECT_EQ(second.keepLocal, std::optional<bool>(true));
    // Blocks without a name are not applied, nor are their techniques made.
    ASSERT_EQ(system->techniques.size(), 1u);
    EXPECT_EQ(system->techniques[0].name, "a");
}

TEST_F(PUSystemTranslatorTest, FixtureScriptWithItsMaterials)
{
    const char* data = std::getenv("GE_TEST_DATA");
    const std::string folder = std::string(data ? data : "tests/data") + "/particle3d";
    ASSERT_TRUE(PUMaterialCache::getInstance()->loadMaterialsFromSearchPaths(folder + "/materials"));

    bool first = false;
    const PUAbstractNodeList* nodes = PUScriptCompiler::Instance()->compile(folder + "/fire.pu", first);
    ASSERT_NE(nodes, nullptr);
    // Every system made from the file is translated, the cached list included.
    PUTranslateManager::Instance()->translateParticleSystem(system, nodes);
    PUTranslateManager::Instance()->translateParticleSystem(
        system, PUScriptCompiler::Instance()->compile(folder + "/fire.pu", first));
    EXPECT_FALSE(first);

    ASSERT_EQ(system->applied.size(), 2u);
    EXPECT_EQ(system->applied[0].name, "fire");
    ASSERT_EQ(system->techniques.size(), 2u);
    const PUTechniqueSettings& flames = system->techniques[0];
    EXPECT_EQ(flames.name, "flames");
    EXPECT_EQ(flames.visualParticleQuota.value_or(0), 200u);
    EXPECT_EQ(flames.materialName.value_or(""), "fx/flare");
    ASSERT_TRUE(flames.blendFunc.has_value());
    EXPECT_EQ(flames.blendFunc->src, 1u);
    EXPECT_EQ(flames.blendFunc->dst, 1u);
    EXPECT_EQ(nodes->front()->context, system);
}

// The manager does not keep the system it translated into: a system block
// reached afterwards by another road applies to nothing, not to a system
// that may be gone by then.
TEST_F(PUSystemTranslatorTest, SystemBlockLaterAppliesToNoStaleTarget)
{
    translate("system first {}");
    ASSERT_EQ(system->applied.size(), 1u);
    bool first = false;
    const PUAbstractNodeList* nodes = compiler.compileText("system later {}", "later.pu", first);
    ASSERT_NE(nodes, nullptr);
    PUTranslateManager::Instance()->getSlotTranslator(PUTranslateManager::SYSTEM)->translate(&compiler, nodes->front());
    EXPECT_EQ(system->applied.size(), 1u);
}
