// One script holding every component kind: it loads whole, each technique
// takes its renderer, and the system runs and draws for seconds under the
// director without a particle leaving the numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/foundation/Random.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUEventHandlers.h"
#include "engine/particle3d/PUMeshSurfaceEmitter.h"
#include "engine/particle3d/PUObserver.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PURender.h"
#include "engine/foundation/FileUtils.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/FuzzSeeds.h"

using namespace ge;

namespace {

// GE_TEST_DATA overrides the data root. When it is unset the path is relative, so the test then
// has to run from a directory that holds tests/data. With the variable set to /data the result is
// /data/particle3d.
std::string dataFolder()
{
    const char* data = std::getenv("GE_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/particle3d";
}

// Sets drop duplicates and ignore order, so two Box emitters in different techniques count once. A
// comparison therefore tells which kinds are present, not how many of each.
struct Kinds {
    std::set<std::string> emitters, affectors, observers, handlers, renders;
};

// Walks only the direct children of the system and takes those that are themselves particle
// systems as its techniques. Components attached to the outer system itself would not be
// collected.
Kinds kindsOf(PUParticleSystem3D* system)
{
    Kinds kinds;
    for (Node* child : system->getChildren()) {
        auto* technique = dynamic_cast<PUParticleSystem3D*>(child);
        if (!technique)
            continue;
        for (PUEmitter* emitter : technique->getEmitters())
            kinds.emitters.insert(emitter->getEmitterType());
        // Affectors are read through an index and cast, and one that is not a PUAffector is passed
        // over because it has no script kind to report.
        for (std::size_t i = 0; i < technique->getAffectorCount(); ++i)
            if (auto* affector = dynamic_cast<PUAffector*>(technique->getAffectorAt(static_cast<int>(i))))
                kinds.affectors.insert(affector->getAffectorType());
        for (PUObserver* observer : technique->getObservers()) {
            kinds.observers.insert(observer->getObserverType());
            // Handlers are reached only through the observer that owns the event, so a handler
            // kind shows up here only if some observer in the script carries it.
            for (PUEventHandler* handler : observer->getEventHandlers())
                kinds.handlers.insert(handler->getEventHandlerType());
        }
        // A technique may come back without a renderer. It then adds nothing, and the missing kind
        // shows in the comparison of the render set.
        if (PURender* render = technique->getPURender())
            kinds.renders.insert(render->getRenderType());
    }
    return kinds;
}

class PUEveryKindScriptTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        // Two generators are seeded, the C library's and the engine's own, so that random emission
        // and the random affectors repeat from run to run. Seeding just one would leave the
        // other's draws dependent on earlier tests.
        std::srand(5);
        getRandomEngine().seed(5);
        // The mesh-surface emitter finds its model on the search paths.
        searchPaths = FileUtils::getInstance()->getSearchPaths();
        // This must happen before the script is loaded. FileUtils is a shared instance, so the
        // list saved just above is put back in TearDown to keep this folder from leaking into
        // other tests.
        FileUtils::getInstance()->addSearchPath(dataFolder());
    }
    void TearDown() override
    {
        FileUtils::getInstance()->setSearchPaths(searchPaths);
        SceneGLFixture::TearDown();
    }

    std::vector<std::string> searchPaths;
};

} // namespace

TEST_F(PUEveryKindScriptTest, LoadsEveryKindAndRunsUnderTheDirector)
{
    const std::string file = dataFolder() + "/every-kind.pu";
    // The script text is handed over before loading, so this step does not depend on whether the
    // load succeeds.
    test::keepAsFuzzSeed("pu-script", FileUtils::getInstance()->getStringFromFile(file));
    PUParticleSystem3D* system = PUParticleSystem3D::create(file);
    ASSERT_NE(system, nullptr);
    scene->addChild(system);

    // Collected before the system starts, so the sets reflect what loading alone built and not
    // anything that happened while running.
    const Kinds kinds = kindsOf(system);
    using Names = std::set<std::string>;
    // Comparing whole sets fails both when a kind is missing and when an unexpected one appears.
    // Adding a kind to the script therefore means extending the matching list here.
    EXPECT_EQ(kinds.emitters,
              (Names{"Box", "Circle", "Line", "MeshSurface", "Point", "Position", "Slave", "SphereSurface"}));
    EXPECT_EQ(kinds.affectors, (Names{"Align",
                                      "BoxCollider",
                                      "CollisionAvoidance",
                                      "Colour",
                                      "FlockCentering",
                                      "ForceField",
                                      "GeometryRotator",
                                      "Gravity",
                                      "InterParticleCollider",
                                      "Jet",
                                      "Line",
                                      "LinearForce",
                                      "ParticleFollower",
                                      "PathFollower",
                                      "PlaneCollider",
                                      "Randomiser",
                                      "Scale",
                                      "ScaleVelocity",
                                      "SineForce",
                                      "SphereCollider",
                                      "TextureAnimator",
                                      "TextureRotator",
                                      "VelocityMatching",
                                      "Vortex"}));
    EXPECT_EQ(kinds.observers, (Names{"OnClear", "OnCollision", "OnCount", "OnEmission", "OnEventFlag", "OnExpire",
                                      "OnPosition", "OnQuota", "OnRandom", "OnTime", "OnVelocity"}));
    EXPECT_EQ(kinds.handlers, (Names{"DoAffector", "DoEnableComponent", "DoExpire", "DoFreeze", "DoPlacementParticle",
                                     "DoScale", "DoStopSystem"}));
    EXPECT_EQ(kinds.renders, (Names{"Beam", "Billboard", "Box", "RibbonTrail", "Sphere"}));

    // Takes the first emitter named skin that is a mesh surface emitter. A technique without that
    // name leaves the pointer null and the search goes on, and the !skin test keeps a later
    // technique from overwriting a match.
    PUMeshSurfaceEmitter* skin = nullptr;
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child); technique && !skin)
            skin = dynamic_cast<PUMeshSurfaceEmitter*>(technique->getEmitter("skin"));
    ASSERT_NE(skin, nullptr);
    // The mesh data must already be there before the start, which shows that the model was found
    // through the added search path. The assertion also guards the dereference that follows.
    ASSERT_NE(skin->getMeshInfo(), nullptr);
    EXPECT_EQ(skin->getMeshInfo()->triangles.size(), 4u);

    system->startParticleSystem();
    int most = 0;
    // The forced updates add up to 120 / 30 = 4 seconds of particle time. The fixed step keeps
    // that independent of how fast the machine runs.
    for (int step = 0; step < 120; ++step) {
        for (Node* child : system->getChildren())
            if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
                technique->forceUpdate(1.0f / 30.0f);
        frame();
        // Counted afresh each step and summed over all techniques, so the peak below is for the
        // whole system at one moment.
        int alive = 0;
        for (Node* child : system->getChildren()) {
            auto* technique = dynamic_cast<PUParticleSystem3D*>(child);
            if (!technique)
                continue;
            alive += technique->getAliveParticleCount();
            // isfinite rejects both NaN and infinity. The assertion is fatal because a bad
            // position would spread into later steps, and the message then names the technique and
            // the step where it first appeared.
            for (Particle3D* p : technique->getParticlePool().getActiveDataList())
                ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) &&
                            std::isfinite(p->position.z))
                    << technique->getName() << " at step " << step;
        }
        // The peak is kept rather than the last count, since the script also holds handlers that
        // expire particles or stop the system. A low count at the end is therefore no failure, but
        // at least 51 must have been alive at once.
        most = std::max(most, alive);
    }
    EXPECT_GT(most, 50);
    system->stopParticleSystem();
}
