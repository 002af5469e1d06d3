// 10,000 live particles updated and drawn every frame on the headless GL
// surface, standalone and inside a batch node; ms per frame.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/particle2d/ParticleBatchNode.h"
#include "engine/particle2d/ParticleExamples.h"
#include "tests/support/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace ge;

// Measures one frame of a full particle system: a 1/60 s update, a visit that walks the node tree,
// and the render that draws what was queued. The two variants differ only in the root that is
// retained, visited and released, either the system itself or a batch node around it. No scene
// runs here, so the loop calls the system's update directly.
void BM_Particles(benchmark::State& state, bool batched)
{
    if (!test::useGLContext(256, 256)) {
        state.SkipWithError("no EGL display");
        return;
    }
    Configuration::getInstance()->gatherGPUInfo();
    RenderState::initialize();
    GL::invalidateStateCache();
    Director* director = Director::getInstance();
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 256, 0, 256, -1024, 1024, &projection);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    Renderer* renderer = director->getRenderer();
    // The director's renderer outlives this function, so a later variant finds it already
    // attached.
    if (!renderer->isGLViewAttached())
        renderer->attachGLView();

    // Restarts the std::rand sequence, so values drawn from it repeat from run to run.
    std::srand(1);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(10000);
    system->setTexture(particleSpotTexture());
    system->setDuration(ParticleSystem::DURATION_INFINITY);
    system->setLife(1000);
    // At this rate one 1/60 s step is worth about 16,667 particles, more than the 10,000 slots. A
    // life of 1000 s spans 60,000 such steps.
    system->setEmissionRate(1e6f);
    system->setAngleVar(360);
    system->setSpeed(20);
    system->setStartSize(4);
    system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    system->setStartColor(Color4F(1, 1, 1, 1));
    system->setEndColor(Color4F(1, 1, 1, 1));
    system->setPosition(128, 128);
    Node* root = system;
    if (batched) {
        ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(particleSpotTexture(), 10000);
        batch->addChild(system, 0, 0);
        root = batch;
    }
    root->retain();
    system->update(1.0f / 60); // fills every slot
    for (auto _ : state) {
        system->update(1.0f / 60);
        root->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
    }
    state.counters["particles"] = system->getParticleCount();
    root->release();
    // No director loop runs here to drain the pool, so it is cleared by hand once our own
    // reference is gone.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK_CAPTURE(BM_Particles, quad_system, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Particles, batch_node, true)->Unit(benchmark::kMillisecond);
