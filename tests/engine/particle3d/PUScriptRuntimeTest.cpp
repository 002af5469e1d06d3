// Systems loaded from particle scripts, started, updated and drawn: what a
// downloaded script can ask of the runtime stays within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/support/LoadAudit.h"
#include "engine/foundation/Random.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUBeamRender.h"
#include "engine/particle3d/PUBehaviour.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUObserver.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PURender.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/LoadAudit.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;

namespace {

std::vector<PUParticleSystem3D*> techniquesOf(PUParticleSystem3D* system)
{
    std::vector<PUParticleSystem3D*> techniques;
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
            techniques.push_back(technique);
    return techniques;
}

std::size_t recordsOf(const ParticlePool& pool)
{
    return pool.getActiveDataList().size() + pool.getUnActiveDataList().size();
}

// Particle records a technique holds, with those of its technique copies.
std::size_t recordsOf(PUParticleSystem3D* technique)
{
    std::size_t count = recordsOf(technique->getParticlePool());
    for (const auto& entry : technique->getEmittedEmitterParticlePool())
        count += recordsOf(entry.second);
    for (const auto& entry : technique->getEmittedSystemParticlePool()) {
        count += recordsOf(entry.second);
        for (const ParticlePool::PoolList* list :
             {&entry.second.getActiveDataList(), &entry.second.getUnActiveDataList()})
            for (Particle3D* particle : *list)
                count +=
                    recordsOf(static_cast<PUParticleSystem3D*>(static_cast<PUParticle3D*>(particle)->particleEntity));
    }
    return count;
}

class PUScriptRuntimeTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        std::srand(7);
        getRandomEngine().seed(7);
    }

    // A system from a whole script, written under a folder of its own.
    PUParticleSystem3D* load(const std::string& script)
    {
        test::keepAsFuzzSeed("pu-script", script);
        const std::string path = folder.write("particles/s" + std::to_string(count++) + ".pu", script);
        return PUParticleSystem3D::create(path);
    }

    // Started in the scene, its techniques updated by fixed steps (the
    // director's steps follow the clock) and the scene drawn after each.
    void run(PUParticleSystem3D* system, int frames, float dt)
    {
        if (!system->getParent())
            scene->addChild(system);
        system->startParticleSystem();
        step(system, frames, dt);
    }

    void step(PUParticleSystem3D* system, int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            for (PUParticleSystem3D* technique : techniquesOf(system))
                technique->update(dt);
            frame(0.0f);
        }
    }

    test::ScratchFolder folder{"pu-runtime"};
    int count = 0;
};

} // namespace

// Technique copies that carry copies level by level, and many techniques
// with large pools, all count against one budget per system.
TEST_F(PUScriptRuntimeTest, EveryPoolOfASystemSharesOneBudget)
{
    struct Case {
        const char* name;
        std::string script;
    };
    std::string chain = "system chain {\n";
    for (int level = 0; level < 4; ++level) {
        chain += " technique T" + std::to_string(level) +
                 " {\n  visual_particle_quota 1000\n  emitted_technique_quota 10\n  emitter Point e {\n"
                 "   emission_rate 50\n   emits technique_particle T" +
                 std::to_string(level + 1) + "\n  }\n }\n";
    }
    chain += "}\n";
    std::string wide = "system wide {\n";
    for (int i = 0; i < 5; ++i)
        wide += " technique W" + std::to_string(i) +
                " {\n  visual_particle_quota 100000\n  emitter Point e {\n   emission_rate 10\n  }\n }\n";
    wide += "}\n";
    for (const Case& c : {Case{"chain", chain}, Case{"wide", wide}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        constexpr std::uint64_t kNodes = 100000;
        PUParticleSystem3D* system = nullptr;
        {
            LoadBudget::Use handed(std::make_shared<LoadBudget>(LoadBudget::Limits{kNodes, 1u << 30, kNodes, 64}));
            system = load(c.script);
        }
        ASSERT_NE(system, nullptr);
        run(system, 2, 0.1f);
        std::size_t records = 0;
        for (PUParticleSystem3D* technique : techniquesOf(system))
            records += recordsOf(technique);
        EXPECT_LE(records, kNodes);
        EXPECT_GT(records, kNodes / 2); // the budget is used, not refused whole
        EXPECT_TRUE(log.contains("passes its limit of 100000 nodes"));
        system->removeFromParent();
    }
}

// Copies that carry copies stop at the depth bound, with a line.
TEST_F(PUScriptRuntimeTest, TechniqueCopiesNestToABoundedDepth)
{
    std::string script = "system deep {\n";
    for (int level = 0; level < 8; ++level)
        script += " technique T" + std::to_string(level) +
                  " {\n  visual_particle_quota 1\n  emitted_technique_quota 1\n  emitter Point e {\n"
                  "   emits technique_particle T" +
                  std::to_string(level + 1) + "\n  }\n }\n";
    script += "}\n";
    LogCapture log;
    PUParticleSystem3D* system = load(script);
    ASSERT_NE(system, nullptr);
    run(system, 1, 0.1f);
    std::size_t depth = 0;
    for (PUParticleSystem3D* technique = techniquesOf(system)[0]; technique;) {
        const auto& pools = technique->getEmittedSystemParticlePool();
        technique = nullptr;
        for (const auto& entry : pools)
            for (const ParticlePool::PoolList* list :
                 {&entry.second.getActiveDataList(), &entry.second.getUnActiveDataList()})
                for (Particle3D* particle : *list) {
                    technique = static_cast<PUParticleSystem3D*>(static_cast<PUParticle3D*>(particle)->particleEntity);
                    ++depth;
                }
    }
    EXPECT_EQ(depth, PUParticleSystem3D::kMaxEmissionDepth);
    EXPECT_TRUE(log.contains("deeper than"));
}

// Renderer sizes come from scripts; each is bounded where it is set, and the
// frame draws.
TEST_F(PUScriptRuntimeTest, RendererSizesFromScriptsAreBounded)
{
    const char* emitter = "  emitter Point e {\n   emission_rate 20\n   velocity 1\n  }\n";
    {
        PUParticleSystem3D* system =
            load(std::string("system s {\n technique t {\n  visual_particle_quota 4\n") + emitter +
                 "  renderer Sphere {\n   sphere_rings 65535\n   sphere_segments 65535\n  }\n }\n}\n");
        ASSERT_NE(system, nullptr);
        auto* sphere = dynamic_cast<PUSphereRender*>(techniquesOf(system)[0]->getPURender());
        ASSERT_NE(sphere, nullptr);
        EXPECT_LE((sphere->getNumberOfRings() + 1u) * (sphere->getNumberOfSegments() + 1u), 65536u);
        EXPECT_GE(sphere->getNumberOfRings(), 1u);
        run(system, 3, 0.1f); // drawn
        EXPECT_GT(techniquesOf(system)[0]->getAliveParticleCount(), 0);
    }
    {
        PUParticleSystem3D* system = load(std::string("system s {\n technique t {\n") + emitter +
                                          "  renderer Beam {\n   max_elements 100000000\n  }\n }\n}\n");
        ASSERT_NE(system, nullptr);
        auto* beam = dynamic_cast<PUBeamRender*>(techniquesOf(system)[0]->getPURender());
        ASSERT_NE(beam, nullptr);
        EXPECT_LE(beam->getMaxChainElements(), PUBillboardChain::kMaxVertexElements);
        run(system, 3, 0.1f);
        EXPECT_LE(beam->getMaxChainElements(), beam->getChain()->getMaxElementsPerChain());
    }
}

// Particles placed by an on-expire handler that live shorter than the frame
// wait for the next frame: the frame ends.
TEST_F(PUScriptRuntimeTest, PlacedParticlesWaitForTheNextFrame)
{
    PUParticleSystem3D* system = load(R"(system s {
 technique t {
  visual_particle_quota 50
  emitter Point e {
   emission_rate 20
   time_to_live 0.05
  }
  observer OnExpire {
   handler DoPlacementParticle {
    force_emitter e
    number_of_particles 1
   }
  }
 }
}
)");
    ASSERT_NE(system, nullptr);
    run(system, 5, 0.1f);
    EXPECT_GT(techniquesOf(system)[0]->getAliveParticleCount(), 0);
}

// A behaviour block gives the technique a template; slave particles then sit
// on their master particles.
TEST_F(PUScriptRuntimeTest, SlaveBehaviourBlocksMakeSlavesFollowTheirMasters)
{
    PUParticleSystem3D* system = load(R"(system s {
 technique master {
  visual_particle_quota 20
  emitter Point e {
   emission_rate 20
   velocity 10
   direction 0 1 0
   angle 0
  }
 }
 technique slave {
  visual_particle_quota 20
  behaviour Slave {}
  behaviour Nope {}
  emitter Slave {
   master_technique_name master
   velocity 100
  }
 }
}
)");
    ASSERT_NE(system, nullptr);
    const std::vector<PUParticleSystem3D*> techniques = techniquesOf(system);
    ASSERT_EQ(techniques.size(), 2u);
    PUParticleSystem3D* master = techniques[0];
    PUParticleSystem3D* slave = techniques[1];
    ASSERT_EQ(slave->getBehaviourTemplates().size(), 1u);
    EXPECT_EQ(slave->getBehaviourTemplates()[0]->getBehaviourType(), "Slave");
    EXPECT_NE(dynamic_cast<PUSlaveBehaviour*>(slave->getBehaviourTemplates()[0]), nullptr);
    EXPECT_TRUE(master->getBehaviourTemplates().empty());
    run(system, 3, 0.1f);
    ASSERT_GT(master->getAliveParticleCount(), 0);
    ASSERT_GT(slave->getAliveParticleCount(), 0);
    for (Particle3D* data : slave->getParticlePool().getActiveDataList()) {
        auto* particle = static_cast<PUParticle3D*>(data);
        ASSERT_EQ(particle->behaviours.size(), 1u);
        const PUParticle3D* followed = static_cast<PUSlaveBehaviour*>(particle->behaviours[0])->getMaster();
        ASSERT_NE(followed, nullptr);
        EXPECT_EQ(particle->position, followed->position);
    }
    // Freed with its technique, a master is no longer followed.
    master->removeFromParent();
    step(system, 2, 0.1f);
    EXPECT_GT(slave->getAliveParticleCount(), 0);
}

// Script lines with several words: each emitter name is excluded on its own,
// "emits" names what it emits even after an unknown kind word, and rows that
// take one value refuse more.
TEST_F(PUScriptRuntimeTest, WordRowsTakeTheirOwnValueCounts)
{
    PUParticleSystem3D* system = load(R"(system s {
 technique t {
  emitter Point em {
   emits bogus_particle X
  }
  emitter Point two {
   emits emitter_particle X Y
  }
  emitter Slave slave {
   master_technique_name one two
  }
  affector LinearForce single {
   exclude_emitter em
  }
  affector LinearForce list {
   exclude_emitter other em other
  }
  affector LinearForce lines {
   exclude_emitter other
   exclude_emitter em
  }
 }
}
)");
    ASSERT_NE(system, nullptr);
    PUParticleSystem3D* technique = techniquesOf(system)[0];
    using Names = std::vector<std::string>;
    EXPECT_EQ(technique->getAffector("single")->getExcludedEmitters(), Names{"em"});
    EXPECT_EQ(technique->getAffector("list")->getExcludedEmitters(), (Names{"other", "em"}));
    EXPECT_EQ(technique->getAffector("lines")->getExcludedEmitters(), (Names{"other", "em"}));

    PUEmitter* em = technique->getEmitter("em");
    EXPECT_EQ(em->getEmitsType(), PUParticle3D::VISUAL);
    EXPECT_EQ(em->getEmitsName(), "X");
    PUEmitter* two = technique->getEmitter("two");
    EXPECT_EQ(two->getEmitsType(), PUParticle3D::VISUAL); // three values: refused
    EXPECT_EQ(two->getEmitsName(), "");
    PUEmitter* slave = technique->getEmitter("slave");
    EXPECT_EQ(slave->propertyTable().get(*slave, "master_technique_name").word, "");
}

// A property name a block's kind does not have is said once, with the
// script's file and line, the block's family and type and the name, and
// changes nothing. The names a family takes in common, the kind's own, and
// known names whose values are refused are not said.
TEST_F(PUScriptRuntimeTest, AMisspeltPropertyIsSaidOnceWithItsFileAndLine)
{
    const std::string path = folder.write("particles/typos.pu", R"(system s {
 technique t {
  renderer Billboard {
   texure_coords_rows 2
  }
  emitter Point em {
   emision_rate 0
   emission_rate 7
   keep_local true
   direction true
  }
  affector Gravity g {
   gravty 3
   mass_affector 2
   gravity 4
  }
  observer OnTime o {
   observe_intervall 1
   observe_interval 2
   since_start_system true
  }
 }
}
)");
    LogCapture log;
    PUParticleSystem3D* system = PUParticleSystem3D::create(path);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(PUParticleSystem3D::create(path), nullptr) << "loaded again: not said again";
    const std::string at = FileUtils::getInstance()->fullPathForFilename(path) + ":";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               at + "4: renderer Billboard has no property 'texure_coords_rows'; it is left as it was",
                               at + "7: emitter Point has no property 'emision_rate'; it is left as it was",
                               at + "13: affector Gravity has no property 'gravty'; it is left as it was",
                               at + "18: observer OnTime has no property 'observe_intervall'; it is left as it was",
                           }));
    PUParticleSystem3D* technique = techniquesOf(system)[0];
    EXPECT_EQ(technique->getEmitter("em")->getDynEmissionRate()->getValue(0.0f), 7.0f);
    EXPECT_EQ(static_cast<PUGravityAffector*>(technique->getAffector("g"))->getGravity(), 4.0f);
    EXPECT_EQ(technique->getObserver("o")->getObserveInterval(), 2.0f);
}

// Numbers for 16-bit fields keep their low 16 bits, whichever row reads them.
TEST_F(PUScriptRuntimeTest, SixteenBitValuesKeepTheirLowBits)
{
    PUParticleSystem3D* system = load(R"(system s {
 technique t {
  emitter Point e {
   texture_coords 65537
  }
  renderer Billboard {
   texture_coords_rows 65537
   texture_coords_columns 65538
  }
 }
}
)");
    ASSERT_NE(system, nullptr);
    PUParticleSystem3D* technique = techniquesOf(system)[0];
    PUEmitter* emitter = technique->getEmitter("e");
    EXPECT_EQ(emitter->propertyTable().get(*emitter, "texture_coords").count, 1u);
    PURender* render = technique->getPURender();
    EXPECT_EQ(render->propertyTable().get(*render, "texture_coords_rows").count, 1u);
    EXPECT_EQ(render->propertyTable().get(*render, "texture_coords_columns").count, 2u);
}

// What pools clone when they are prepared counts against the budget of the
// load the system came from: technique copies by the objects and bytes they
// clone, each particle's behaviour copies likewise. A few kilobytes of
// script stay within the budget handed to the load, and the limit reached is
// named.
TEST_F(PUScriptRuntimeTest, PoolsCountWhatTheyCloneAgainstTheLoadsBudget)
{
    // Blocks that are the same but for their number.
    auto repeated = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part + std::to_string(i) + " {}\n";
        return text;
    };
    std::string behaviours;
    for (int i = 0; i < 50; ++i)
        behaviours += "  behaviour Slave {}\n";
    const std::string copies = R"(
 technique outer {
  visual_particle_quota 1
  emitted_technique_quota 1000
  emitter Point e { emits technique_particle middle }
 }
 technique middle {
  visual_particle_quota 1
  emitted_technique_quota 1000
  emitter Point e { emits technique_particle inner }
 }
)";
    struct Case {
        const char* shape;
        std::string script;
        LoadBudget::Limits limits;
        LoadBudget::Kind kind;
        const char* named;
    };
    const Case cases[] = {
        {"copies of copies of a technique with 100 affectors",
         "system s {" + copies + " technique inner {\n  visual_particle_quota 1\n" +
             repeated("  affector LinearForce a", 100) + " }\n}\n",
         {100000, 64u << 20, 20000, 64},
         LoadBudget::Kind::Clones,
         "limit of 20000 cloned objects"},
        {"50 behaviour blocks on a pool of 100000",
         "system s {\n technique t {\n  visual_particle_quota 100000\n" + behaviours + " }\n}\n",
         {100000, 64u << 20, 20000, 64},
         LoadBudget::Kind::Clones,
         "limit of 20000 cloned objects"},
        {"copies of copies of an empty technique",
         "system s {" + copies + " technique inner {\n  visual_particle_quota 1\n }\n}\n",
         {100000, 4u << 20, 100000, 64, 0},
         LoadBudget::Kind::Bytes,
         "limit of 4 MB"},
        {"copies of a technique with a 60 KB material name",
         "system s {" + copies + " technique inner {\n  visual_particle_quota 1\n  material " +
             std::string(60 << 10, 'm') + "\n }\n}\n",
         {100000, 2u << 20, 100000, 64, 0},
         LoadBudget::Kind::Bytes,
         "limit of 2 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_LT(c.script.size(), 64u << 10);
        auto budget = std::make_shared<LoadBudget>(c.limits);
        LogCapture log;
        PUParticleSystem3D* system = nullptr;
        {
            LoadBudget::Use handed(budget);
            system = load(c.script);
        }
        ASSERT_NE(system, nullptr);
        run(system, 1, 0.1f);
        EXPECT_LE(budget->used(c.kind), budget->limit(c.kind));
        EXPECT_GT(budget->used(c.kind), budget->limit(c.kind) / 2); // used, not refused whole
        EXPECT_TRUE(log.contains(".pu: particle technique")); // names the script
        EXPECT_TRUE(log.contains(c.named));
        std::size_t records = 0;
        for (PUParticleSystem3D* technique : techniquesOf(system))
            records += recordsOf(technique);
        EXPECT_LE(records, c.limits.nodes);
        // Each record is a particle, and a technique's copy beside it: the
        // bytes they take stay within the byte limit.
        EXPECT_LE(records * (sizeof(PUParticle3D) + sizeof(PUParticleSystem3D)) / 2, c.limits.bytes);
        system->removeFromParent();
    }
}

// A layout naming one script many times builds each system from the compiled
// script: each counts what it built, and one past the budget keeps nothing.
TEST_F(PUScriptRuntimeTest, SystemsBuiltFromOneScriptCountAgainstTheLoad)
{
    const std::string path = folder.write("particles/five.pu", R"(system s {
 technique t {
  affector LinearForce a {}
  affector Scale b {}
  affector Scale c {}
 }
}
)");
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{100, 1u << 20, 10, 64});
    LogCapture log;
    std::vector<bool> loaded;
    std::vector<std::size_t> techniques;
    {
        LoadBudget::Use handed(budget);
        for (int i = 0; i < 4; ++i) {
            PUParticleSystem3D* system = PUParticleSystem3D::create();
            loaded.push_back(system->initWithFilePath(path));
            techniques.push_back(techniquesOf(system).size());
        }
    }
    // Each system is a technique with three affectors (and the system): 5.
    EXPECT_EQ(loaded, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(techniques, (std::vector<std::size_t>{1, 1, 0, 0}));
    EXPECT_EQ(budget->used(LoadBudget::Kind::Clones), 10u);
    EXPECT_TRUE(log.contains("five.pu: the load passes its limit of 10 cloned objects"));
}
