// 10,000 live particles of a script-driven 3D particle system with three
// affectors (linear force, sine force, gravity) drawn by the quad renderer,
// in a scene the director runs: 300 frames of 1/60 s, each the system's
// update and a headless draw. The counter "ms_per_frame" is one frame.
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUForceAffectors.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUShapeEmitters.h"
#include "engine/scene/Camera.h"

namespace {

constexpr unsigned kParticles = 10000;
constexpr int kFrames = 300;

// The running scene's system (its scene keeps it) and its live count.
ge::PUParticleSystem3D* s_system = nullptr;
int s_live = 0;

ge::Scene* buildParticles()
{
    ge::Scene* scene = ge::Scene::create();
    ge::Camera* camera = ge::Camera::createPerspective(60, 960.0f / 640.0f, 1, 2000);
    camera->setCameraFlag(static_cast<unsigned short>(ge::Camera::CameraFlag::USER1));
    camera->setPosition3D(ge::Vec3(0, 0, 600));
    camera->lookAt(ge::Vec3(0, 0, 0));
    scene->addChild(camera);

    ge::PUParticleSystem3D* system = ge::PUParticleSystem3D::create();
    system->setParticleQuota(kParticles);
    ge::PUBoxEmitter* emitter = ge::PUBoxEmitter::create();
    emitter->setWidth(400);
    emitter->setHeight(400);
    emitter->setDepth(400);
    emitter->setDynEmissionRate(new ge::PUDynamicAttributeFixed(0));
    emitter->setDynTotalTimeToLive(new ge::PUDynamicAttributeFixed(1000));
    emitter->setDynVelocity(new ge::PUDynamicAttributeFixed(20));
    emitter->setDynParticleAllDimensions(new ge::PUDynamicAttributeFixed(4));
    system->addEmitter(emitter);
    ge::PULinearForceAffector* wind = ge::PULinearForceAffector::create();
    wind->setForceVector(ge::Vec3(5, 0, 0));
    system->addAffector(wind);
    ge::PUSineForceAffector* sway = ge::PUSineForceAffector::create();
    sway->setForceVector(ge::Vec3(0, 10, 0));
    sway->setFrequencyMax(2);
    system->addAffector(sway);
    ge::PUGravityAffector* pull = ge::PUGravityAffector::create();
    pull->setGravity(50);
    system->addAffector(pull);
    system->setRender(ge::PUParticle3DQuadRender::create());
    system->setCameraMask(static_cast<unsigned short>(ge::Camera::CameraFlag::USER1));
    scene->addChild(system);
    system->startParticleSystem();
    system->forceUpdate(0.0f);
    system->forceEmission(emitter, kParticles);
    s_system = system;
    return scene;
}

void BM_TenThousandParticlesThreeAffectorsQuads(benchmark::State& state)
{
    ge::Director* director = bench::startDirector("particle3d", false);
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    state.counters["ms_per_frame"] = bench::timeSceneFrames(state, director, buildParticles, kFrames, [](ge::Scene*) {
        s_system->update(1.0f / 60);
        s_live = s_system->getAliveParticleCount();
    });
    state.counters["live"] = s_live;
}
BENCHMARK(BM_TenThousandParticlesThreeAffectorsQuads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
