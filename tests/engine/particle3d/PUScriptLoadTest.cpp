// Systems loaded from particle scripts: the scripted values land on the
// runtime's emitters, affectors and renderers, and a loaded system runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/Random.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PURender.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/engine/scene/SceneGLFixture.h"

using namespace ge;

namespace {

// Loads particle scripts from data files and from text written on the spot, then checks the
// objects built from them. Values are read back through the property table of the emitter,
// affector or renderer, which ties the script's words to the runtime's fields. The fixture seeds
// the random sources, holds references to the loaded systems until tear-down, and can run a system
// for a few drawn steps. Later tests cover dynamic attributes, repeatable runs, bad scripts and
// the folder that materials are found in.
std::string dataFolder()
{
    const char* data = std::getenv("GE_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/particle3d";
}

// Counts just the children that are particle systems themselves, in child order, so other nodes do
// not shift the index. Past the end it gives null; tests that use the result unchecked rely on the
// technique having been built.
PUParticleSystem3D* techniqueAt(PUParticleSystem3D* system, std::size_t index)
{
    std::vector<PUParticleSystem3D*> techniques;
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
            techniques.push_back(technique);
    return index < techniques.size() ? techniques[index] : nullptr;
}

// Renderers build GL state when made, so the loads run with a GL view.
class PUScriptLoadTest : public SceneGLFixture {
protected:
    // The base fixture comes first because the loads need its GL view. The fixed seed then keeps a
    // test's random draws independent of the tests run before it.
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        seed(7);
    }
    // The held systems are released before the base fixture is torn down, while the GL view their
    // renderers were built with still stands.
    void TearDown() override
    {
        for (Ref* ref : held)
            ref->release();
        SceneGLFixture::TearDown();
    }

    // Both generators are set, since seeding one leaves the other wherever earlier draws had
    // brought it.
    static void seed(unsigned int value)
    {
        std::srand(value);
        getRandomEngine().seed(value);
    }

    // Takes a reference that TearDown gives back, so a system outlives its removal from the scene.
    // The pointer must not be null: load() and the tests check it first.
    template <class T>
    T* hold(T* ref)
    {
        ref->retain();
        held.push_back(ref);
        return ref;
    }

    // A system from one technique's body, written under a folder of its own.
    PUParticleSystem3D* load(const std::string& body)
    {
        const std::string script = "system s {\n technique t {\n" + body + "\n }\n}\n";
        test::keepAsFuzzSeed("pu-script", script);
        // The counter gives each script a path of its own within the test. The "particles" folder
        // matters too: it makes "materials" a sibling folder, which the last test depends on.
        const std::string path = folder.write("particles/s" + std::to_string(count++) + ".pu", script);
        PUParticleSystem3D* system = PUParticleSystem3D::create(path);
        return system ? hold(system) : nullptr;
    }

    // Started in the scene, its techniques updated by fixed steps and the
    // scene drawn after each, then taken out again.
    void runAndDraw(PUParticleSystem3D* system)
    {
        scene->addChild(system);
        system->startParticleSystem();
        for (int i = 0; i < 3; ++i) {
            // Each technique is stepped directly by 0.1, so three rounds advance it by 0.3
            // whatever the real clock says.
            for (Node* child : system->getChildren())
                if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
                    technique->update(0.1f);
            frame(0.0f);
        }
        // Taken out so that the next case's frames draw without it. The scene's reference goes
        // with this, and the one from hold() keeps the system valid.
        system->removeFromParent();
    }

    test::ScratchFolder folder{"pu-load"};
    int count = 0;
    std::vector<Ref*> held;
};

// A number in a property table may be a plain real or a dynamic attribute. A dynamic one is
// sampled at time 0, which is enough for a fixed value; anything else falls through to the real
// field.
float realOf(const PUValue& value)
{
    if (value.kind == PUValue::Kind::DYNAMIC && value.dynamic)
        return value.dynamic->getValue(0.0f);
    return value.real;
}

} // namespace

TEST_F(PUScriptLoadTest, FireScriptBuildsItsTechnique)
{
    const std::string data = dataFolder();
    PUParticleSystem3D* system = PUParticleSystem3D::create(data + "/fire.pu", data + "/materials/flare.material");
    ASSERT_NE(system, nullptr);
    hold(system);
    EXPECT_EQ(system->getName(), "fire");
    PUParticleSystem3D* flames = techniqueAt(system, 0);
    ASSERT_NE(flames, nullptr);
    EXPECT_EQ(flames->getName(), "flames");
    EXPECT_EQ(flames->getParticleQuota(), 200u);
    EXPECT_EQ(flames->getMaterialName(), "fx/flare");
    EXPECT_FLOAT_EQ(flames->getDefaultWidth(), 0.5f);

    ASSERT_EQ(flames->getEmitters().size(), 1u);
    PUEmitter* box = flames->getEmitters()[0];
    EXPECT_EQ(box->getEmitterType(), "Box");
    // The table is asked with the script's own word here, whereas the next test reads
    // box_em_height back as box_height.
    EXPECT_FLOAT_EQ(realOf(box->propertyTable().get(*box, "box_em_width")), 2.0f);
    EXPECT_FLOAT_EQ(realOf(box->propertyTable().get(*box, "emission_rate")), 40.0f);

    // The renderer takes the material's depth write.
    auto* render = dynamic_cast<PUParticle3DQuadRender*>(flames->getPURender());
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->getRenderType(), "Billboard");
    EXPECT_FALSE(render->isDepthWrite());
}

// One block per kind family; each value is read back through the kind's table.
TEST_F(PUScriptLoadTest, ScriptedValuesReachEveryKind)
{
    enum Family {
        EMITTER,
        AFFECTOR,
        RENDER
    };
    // The type of the expected literal picks the comparison further down: 4.0f is compared as a
    // real, 4u as an unsigned count and true as a boolean. A new row therefore needs a literal of
    // the property's own kind.
    struct Case {
        const char* block;
        Family family;
        const char* property;
        PUValue expected;
    };
    // Some rows are read back under another name than the script uses: circle_em_radius 4 has to
    // come back as radius 4.0.
    const Case cases[] = {
        {"emitter Box e {\nbox_em_height 3\n}", EMITTER, "box_height", 3.0f},
        {"emitter Circle e {\ncircle_em_radius 4\n}", EMITTER, "radius", 4.0f},
        {"emitter Circle e {\ncircle_em_normal 0 0 1\n}", EMITTER, "normal", Vec3(0, 0, 1)},
        {"emitter Line e {\nend 5 6 7\n}", EMITTER, "end", Vec3(5, 6, 7)},
        {"emitter SphereSurface e {\nsphere_surface_em_radius 9\n}", EMITTER, "radius", 9.0f},
        {"emitter Point e {\ndirection 0 1 0\nvelocity 12\n}", EMITTER, "velocity", 12.0f},
        {"emitter Point e {\ntime_to_live 2.5\n}", EMITTER, "time_to_live", 2.5f},
        {"emitter Point e {\nforce_emission true\n}", EMITTER, "force_emission", true},
        {"emitter Point e {\ncolour 0.5 0.25 1 1\n}", EMITTER, "colour", Vec4(0.5f, 0.25f, 1, 1)},
        {"affector Gravity a {\ngravity 8\n}", AFFECTOR, "gravity", 8.0f},
        {"affector LinearForce a {\nforce_vector 0 -9 0\n}", AFFECTOR, "force_vector", Vec3(0, -9, 0)},
        {"affector Vortex a {\nrotation_axis 0 0 1\n}", AFFECTOR, "rotation_axis", Vec3(0, 0, 1)},
        {"affector Jet a {\nacceleration 3\n}", AFFECTOR, "acceleration", 3.0f},
        {"affector SineForce a {\nmin_frequency 2\n}", AFFECTOR, "min_frequency", 2.0f},
        {"renderer Billboard {\ntexture_coords_rows 4\n}", RENDER, "texture_coords_rows", 4u},
        {"renderer Sphere {\nsphere_rings 7\n}", RENDER, "sphere_rings", 7u},
        {"renderer Box {\ndepth_test false\n}", RENDER, "depth_test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        PUParticleSystem3D* system = load(c.block);
        ASSERT_NE(system, nullptr);
        PUParticleSystem3D* technique = techniqueAt(system, 0);
        ASSERT_NE(technique, nullptr);
        PUValue got;
        if (c.family == EMITTER) {
            // Asserted before indexing, because a block that built no emitter would leave nothing
            // at position 0.
            ASSERT_EQ(technique->getEmitters().size(), 1u);
            PUEmitter* emitter = technique->getEmitters()[0];
            EXPECT_EQ(emitter->getName(), "e");
            got = emitter->propertyTable().get(*emitter, c.property);
        } else if (c.family == AFFECTOR) {
            PUAffector* affector = technique->getAffector("a");
            ASSERT_NE(affector, nullptr);
            EXPECT_FALSE(affector->getAffectorType().empty());
            got = affector->propertyTable().get(*affector, c.property);
        } else {
            PURender* render = technique->getPURender();
            ASSERT_NE(render, nullptr);
            got = render->propertyTable().get(*render, c.property);
        }
        // The expected value's kind decides, not the kind read back. A number stored as a dynamic
        // attribute thus still takes the REAL branch, where realOf samples it.
        switch (c.expected.kind) {
        case PUValue::Kind::REAL: EXPECT_FLOAT_EQ(realOf(got), c.expected.real); break;
        case PUValue::Kind::BOOL: EXPECT_EQ(got.boolean, c.expected.boolean); break;
        case PUValue::Kind::UNSIGNED: EXPECT_EQ(got.count, c.expected.count); break;
        // Vec3 and Vec4 expectations both end here, so a Vec3 has to fill the fourth component
        // alike on both sides.
        default: EXPECT_EQ(got.vec4, c.expected.vec4);
        }
        // Run after the comparison, so the values checked are those the load left, before any
        // update could touch them.
        runAndDraw(system);
    }
}

TEST_F(PUScriptLoadTest, DynamicBlocksAndWordProperties)
{
    PUParticleSystem3D* system = load(R"(
  emitter Point source {
    emission_rate dyn_random {
      min 5
      max 10
    }
    velocity dyn_curved_linear {
      control_point 0 1
      control_point 1 3
    }
    time_to_live dyn_oscillate {
      oscillate_base 2
      oscillate_amplitude 0
    }
    emits emitter_particle target
    colour 1 1 1
  }
  emitter Point target {}
)");
    ASSERT_NE(system, nullptr);
    PUEmitter* source = techniqueAt(system, 0)->getEmitter("source");
    ASSERT_NE(source, nullptr);
    PUDynamicAttribute* rate = source->propertyTable().get(*source, "emission_rate").dynamic;
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->getType(), PUDynamicAttribute::RANDOM);
    // One sample could fall within the range by luck, so twenty are drawn and held against min 5
    // and max 10.
    for (int i = 0; i < 20; ++i) {
        const float value = rate->getValue(0.0f);
        EXPECT_GE(value, 5.0f);
        EXPECT_LE(value, 10.0f);
    }
    PUDynamicAttribute* velocity = source->propertyTable().get(*source, "velocity").dynamic;
    ASSERT_NE(velocity, nullptr);
    // Halfway between the control points (0, 1) and (1, 3) the line gives 1 + 0.5 * (3 - 1) = 2.
    EXPECT_FLOAT_EQ(velocity->getValue(0.5f), 2.0f);
    // An amplitude of 0 leaves just the base of 2, so the time passed in makes no difference.
    EXPECT_FLOAT_EQ(source->propertyTable().get(*source, "time_to_live").dynamic->getValue(0.3f), 2.0f);
    EXPECT_EQ(source->getEmitsType(), PUParticle3D::EMITTER);
    // The target emitter stands after the emitter that names it, so this also shows that the order
    // of the blocks does not matter to the stored name.
    EXPECT_EQ(source->getEmitsName(), "target");
    // A three-channel colour is not a colour: the default stays.
    EXPECT_EQ(source->getParticleColor(), Vec4(1, 1, 1, 1));
}

TEST_F(PUScriptLoadTest, LoadedSystemRunsTheSameWithTheSameSeed)
{
    const std::string body = R"(
  visual_particle_quota 100
  emitter Point p {
    emission_rate 50
    time_to_live 10
    velocity 2
    direction 0 1 0
    angle 30
  }
  affector LinearForce g {
    force_vector 0 -1 0
  }
)";
    std::vector<int> counts[2];
    std::vector<float> heights[2];
    for (int run = 0; run < 2; ++run) {
        // Seeded before the load and not just before the start, so draws made while building the
        // system repeat as well.
        seed(11);
        PUParticleSystem3D* system = load(body);
        ASSERT_NE(system, nullptr);
        system->startParticleSystem();
        for (int frame = 0; frame < 30; ++frame) {
            // The system is not put in the scene here; the technique is stepped by hand, 30 times
            // 1/30, which makes one second.
            techniqueAt(system, 0)->forceUpdate(1.0f / 30.0f);
            counts[run].push_back(techniqueAt(system, 0)->getAliveParticleCount());
        }
        ParticlePool& pool = techniqueAt(system, 0)->getParticlePool();
        // Heights are gathered in the order of the active list, so equal lists mean the same
        // particles in the same order, not just the same set.
        for (Particle3D* p : pool.getActiveDataList())
            heights[run].push_back(p->position.y);
        system->stopParticleSystem();
    }
    // One second at 50 per second gives about 50 particles, and none expires because they live for
    // 10. The bound of 40 leaves room for rounding in the emission, and 100 is the quota.
    EXPECT_GT(counts[0].back(), 40);
    EXPECT_LE(counts[0].back(), 100);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(heights[0], heights[1]);
}

TEST_F(PUScriptLoadTest, BadScriptsGiveNoSystem)
{
    LogCapture log;
    EXPECT_EQ(PUParticleSystem3D::create(folder.file("missing.pu")), nullptr);
    EXPECT_TRUE(log.contains("missing.pu"));
    // The file exists and can be read but holds just a comment, so there is no system block to
    // build from.
    EXPECT_EQ(PUParticleSystem3D::create(folder.write("empty.pu", "// nothing\n")), nullptr);
    for (const char* name : {"unbalanced.pu", "unterminated-quote.pu", "unterminated-comment.pu", "self-import.pu",
                             "templates-and-numbers.pu"}) {
        SCOPED_TRACE(name);
        PUParticleSystem3D* system = PUParticleSystem3D::create(dataFolder() + "/hostile/" + name);
        // Either outcome is accepted for these files: null, or a system that gets through three
        // drawn steps. What is tested is that loading and running both come to an end.
        if (system) // what survives must still run
            runAndDraw(hold(system));
    }
    // Unknown kinds and a missing material make nothing, and do not crash.
    PUParticleSystem3D* system = load("material no/such\nemitter Vertex v {}\naffector Nope n {}\nrenderer Nope {}\n"
                                      "renderer Billboard {}\nemitter Box b {\nbox_em_width x\nemission_rate\n}");
    ASSERT_NE(system, nullptr);
    PUParticleSystem3D* technique = techniqueAt(system, 0);
    // The Vertex block makes no emitter, so the one counted is the Box. It is built even though
    // its width is not a number and its emission_rate has no value.
    ASSERT_EQ(technique->getEmitters().size(), 1u);
    // The unknown renderer before it does not keep the Billboard block from being used.
    EXPECT_NE(technique->getPURender(), nullptr);
    runAndDraw(system);
}

// Materials come from the "materials" folder beside the script's folder.
TEST_F(PUScriptLoadTest, MaterialsBesideTheScriptFolder)
{
    // Written before the load, which has to find it through the script's location: the script goes
    // to particles/, beside this materials/ folder.
    folder.write("materials/glow.material",
                 "material loader/glow\n{\n technique\n {\n  pass\n  {\n   depth_write off\n  }\n }\n}\n");
    PUParticleSystem3D* system = load("material loader/glow\nrenderer Billboard {}");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(PUMaterialCache::getInstance()->getMaterial("loader/glow"), nullptr);
    // The script itself sets no depth write, so the false here can come from the material's
    // "depth_write off".
    EXPECT_FALSE(techniqueAt(system, 0)->getPURender()->isDepthWrite());
}
