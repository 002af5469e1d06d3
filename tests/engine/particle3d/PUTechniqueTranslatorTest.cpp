// The technique translator: every technique keyword read into the settings
// record as a table, the material lookup, and the hand-over to the runtime's
// builder before the nested blocks are translated.
#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUScriptKeywords.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <map>

using namespace ge;

namespace {

// Turns an optional setting into text so that one table can compare settings of different types.
// An empty optional becomes "unset", which keeps a keyword that gave no value apart from one read
// as false or zero.
template <class T>
std::string show(const std::optional<T>& value)
{
    if (!value)
        return "unset";
    // The branch is picked at compile time, so a type without a std::to_string overload, such as
    // Vec3, is never compiled into the last one. Floats do land there and get six decimals: 2.5
    // becomes "2.500000". Vec3 parts are cut to int, so 1.9 would show as 1.
    if constexpr (std::is_same_v<T, bool>)
        return *value ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else if constexpr (std::is_same_v<T, Vec3>)
        return std::to_string(int(value->x)) + " " + std::to_string(int(value->y)) + " " +
               std::to_string(int(value->z));
    else if constexpr (std::is_same_v<T, BlendFunc>)
        return std::to_string(value->src) + " " + std::to_string(value->dst);
    else
        return std::to_string(*value);
}

// Flattens the record into text under short keys, which lets a table row name the setting it
// checks with a plain string.
std::map<std::string, std::string> fields(const PUTechniqueSettings& s)
{
    return {
        {"name", s.name},
        {"enabled", show(s.enabled)},
        {"position", show(s.position)},
        {"keepLocal", show(s.keepLocal)},
        {"quota", show(s.visualParticleQuota)},
        {"emitterQuota", show(s.emittedEmitterQuota)},
        {"techniqueQuota", show(s.emittedTechniqueQuota)},
        {"material", show(s.materialName)},
        {"blend", show(s.blendFunc)},
        {"width", show(s.defaultWidth)},
        {"height", show(s.defaultHeight)},
        {"depth", show(s.defaultDepth)},
        {"maxVelocity", show(s.maxVelocity)},
    };
}

// Wraps body in a system with one technique and runs a fresh translator on that inner block
// directly, without going through the manager. The settings are returned by value, because the
// translator and the compiler end with this call.
PUTechniqueSettings translate(const std::string& body, const std::string& name = "t")
{
    // The body gets lines of its own, so it may be empty or hold several properties separated by
    // newlines.
    const std::string script = "system s {\n technique " + name + " {\n" + body + "\n }\n}\n";
    ge::test::keepAsFuzzSeed("pu-script", script);
    PUScriptCompiler compiler;
    bool first = false;
    const PUAbstractNodeList* nodes = compiler.compileText(script, "technique.pu", first);
    auto* system = static_cast<PUObjectAbstractNode*>(nodes->front());
    PUTechniqueTranslator translator;
    translator.translate(&compiler, system->children.front());
    return translator.getSettings();
}

struct TestParent : Ref {};
struct TestTechnique : Ref {
    PUTechniqueSettings settings;
    Ref* parent = nullptr;
};

// recordTechnique has no parameter that could carry a test's own list, so what it builds is
// collected here. The test that installs it must release the entries and clear the list.
std::vector<TestTechnique*> s_built;

Ref* recordTechnique(Ref* parent, const PUTechniqueSettings& settings)
{
    auto* technique = new TestTechnique();
    technique->settings = settings;
    technique->parent = parent;
    // The reference from new stays with this list; the caller gets the same plain pointer back.
    s_built.push_back(technique);
    return technique;
}

} // namespace

TEST(PUTechniqueTranslator, KeywordsReadIntoTheSettings)
{
    // A flag with a word other than the exact "true" becomes false, not unset. Numbers that don't
    // fit stay unset: 99999999999 is beyond 32 bits and 1e40 beyond the float range of about
    // 3.4e38. A wrong count of values also leaves the setting unset, keywords are case sensitive,
    // and of two equal keywords the later one wins.
    const struct {
        const char* lines;
        const char* field;
        const char* expected;
    } cases[] = {
        {"", "enabled", "unset"},
        {"enabled true", "enabled", "true"},
        {"enabled yes", "enabled", "false"},
        {"enabled True", "enabled", "false"},
        {"position 1 2 3", "position", "1 2 3"},
        {"position 1 2", "position", "unset"},
        {"position 1 2 3 4", "position", "unset"},
        {"keep_local true", "keepLocal", "true"},
        {"visual_particle_quota 250", "quota", "250"},
        {"visual_particle_quota many", "quota", "unset"},
        {"visual_particle_quota 99999999999", "quota", "unset"},
        {"emitted_emitter_quota 7", "emitterQuota", "7"},
        {"emitted_technique_quota 3", "techniqueQuota", "3"},
        {"emitted_system_quota 3", "techniqueQuota", "unset"},
        {"emitted_affector_quota 3", "emitterQuota", "unset"},
        {"material no/such/material", "material", "no/such/material"},
        {"material no/such/material", "blend", "unset"},
        {"material a b", "material", "unset"},
        {"default_particle_width 2.5", "width", "2.500000"},
        {"default_particle_height 3", "height", "3.000000"},
        {"default_particle_depth 1e40", "depth", "unset"},
        {"max_velocity 12", "maxVelocity", "12.000000"},
        {"Max_velocity 12", "maxVelocity", "unset"},
        {"visual_particle_quota 10\nvisual_particle_quota 20", "quota", "20"},
    };
    // Looking up a key that fields() lacks yields an empty string. No row expects one, so a
    // misspelt field name fails here instead of passing unnoticed.
    for (const auto& c : cases)
        EXPECT_EQ(fields(translate(c.lines))[c.field], c.expected) << c.lines;
    EXPECT_EQ(fields(translate("", "flame"))["name"], "flame");
}

TEST(PUTechniqueTranslator, MaterialLendsItsBlendFunction)
{
    auto* material = new PUMaterial();
    material->name = "technique-test/additive";
    material->blendFunc = BlendFunc{1, 1};
    // The material must be in the cache before the script is translated, since the blend function
    // is copied during translation. An unknown name leaves blend unset, as the keyword table
    // shows.
    PUMaterialCache::getInstance()->addMaterial(material);
    material->release();
    const PUTechniqueSettings settings = translate("material technique-test/additive");
    EXPECT_EQ(show(settings.materialName), "technique-test/additive");
    EXPECT_EQ(show(settings.blendFunc), "1 1");
}

TEST(PUTechniqueTranslator, EveryKeywordIsInTheSharedTable)
{
    for (const auto& entry : PUTechniqueTranslator::properties()) {
        bool found = false;
        // The scan stops at the first match. An empty keyword counts as not found, even if the
        // shared table holds an empty entry.
        for (std::size_t i = 0; i < PU_KEYWORD_TABLE_SIZE && !found; ++i)
            found = !entry.keyword.empty() && puKeyword(i) == entry.keyword;
        EXPECT_TRUE(found) << entry.keyword;
    }
}

TEST(PUTechniqueTranslator, BuilderGetsTheParentsObjectAndNestedBlocksSeeTheTechnique)
{
    PUTechniqueTranslator::setBuilder(&recordTechnique);
    // The builder is static and would carry over into later tests. A destructor resets it and
    // releases the recorded techniques even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore()
        {
            PUTechniqueTranslator::setBuilder(nullptr);
            for (TestTechnique* technique : s_built)
                technique->release();
            s_built.clear();
        }
    } restore;

    PUScriptCompiler compiler;
    bool first = false;
    const PUAbstractNodeList* nodes = compiler.compileText(R"(
system s {
  technique fire {
    emitter Box {}
    visual_particle_quota 40
    material late
  }
}
)",
                                                           "builder.pu", first);
    auto* system = static_cast<PUObjectAbstractNode*>(nodes->front());
    auto* techniqueNode = static_cast<PUObjectAbstractNode*>(system->children.front());
    auto* parent = new TestParent();
    // The system node isn't translated here, so its context is set by hand. The technique
    // translator takes the builder's parent argument from there.
    system->context = parent;

    PUTechniqueTranslator* translator = PUTranslateManager::Instance()->getTechniqueTranslator();
    ASSERT_NE(translator, nullptr);
    translator->translate(&compiler, techniqueNode);

    // This has to be an ASSERT: the lines below index the first entry, which would be out of
    // bounds on an empty list.
    ASSERT_EQ(s_built.size(), 1u);
    EXPECT_EQ(s_built[0]->parent, parent);
    EXPECT_EQ(techniqueNode->context, s_built[0]);
    EXPECT_EQ(translator->getTechnique(), s_built[0]);
    // Properties written after the nested block still reached the builder.
    EXPECT_EQ(show(s_built[0]->settings.visualParticleQuota), "40");
    EXPECT_EQ(show(s_built[0]->settings.materialName), "late");
    parent->release();
}

// The settings are read with or without a builder. Without one, the translator's technique and the
// node's context both stay null, and the nested emitter block must cope with that.
TEST(PUTechniqueTranslator, WithoutABuilderNothingIsBuilt)
{
    PUScriptCompiler compiler;
    bool first = false;
    const PUAbstractNodeList* nodes = compiler.compileText(
        "system s {\n technique t {\n  visual_particle_quota 5\n  emitter Box {}\n }\n}", "bare.pu", first);
    auto* system = static_cast<PUObjectAbstractNode*>(nodes->front());
    PUAbstractNode* technique = system->children.front();
    PUTechniqueTranslator translator;
    translator.translate(&compiler, technique);
    EXPECT_EQ(show(translator.getSettings().visualParticleQuota), "5");
    EXPECT_EQ(translator.getTechnique(), nullptr);
    EXPECT_EQ(technique->context, nullptr);
}

namespace {
// A builder that swaps the technique translator while that translator runs.
Ref* replaceTranslatorWhileBuilding(Ref*, const PUTechniqueSettings& settings)
{
    // This runs inside the translate call of the very translator it replaces, so that object still
    // has work to do after the swap.
    PUTranslateManager::Instance()->setTranslator(PUTranslateManager::TECHNIQUE,
                                                  std::make_unique<PUTechniqueTranslator>());
    return nullptr;
}
} // namespace

// The builder runs during technique a, so b falls to a replacement. That the old translator still
// reports "a" shows that it didn't go on to translate b. Reading it at the end relies on the
// manager keeping a replaced translator alive.
TEST(PUTechniqueTranslator, ABuilderMayReplaceTheRunningTranslator)
{
    PUTechniqueTranslator::setBuilder(&replaceTranslatorWhileBuilding);
    PUScriptCompiler compiler;
    bool first = false;
    const PUAbstractNodeList* nodes =
        compiler.compileText("system s {\n technique a {\n  emitter Box {}\n }\n technique b {}\n}", "swap.pu", first);
    PUTechniqueTranslator* before = PUTranslateManager::Instance()->getTechniqueTranslator();
    PUTranslateManager::Instance()->translateParticleSystem(nullptr, nodes);
    PUTechniqueTranslator::setBuilder(nullptr);
    EXPECT_NE(PUTranslateManager::Instance()->getTechniqueTranslator(), before);
    // The replaced translator finished its block: its fields are still readable.
    EXPECT_EQ(before->getSettings().name, "a");
}
