#pragma once
// What the scene benchmarks share: the director on a headless view, and the
// timing of a scene's frames as the director runs them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/Scene.h"

namespace bench {

// The director drawing into a headless view of 960 x 640 (2D projection when
// asked), frames not paced; null without an EGL display.
inline ge::Director* startDirector(const char* name, bool projection2D = true)
{
    ge::Director* director = ge::Director::getInstance();
    if (!director->getOpenGLView()) {
        ge::GLViewImpl* view = ge::GLViewImpl::createWithRect(name, ge::Rect(0, 0, 960, 640));
        if (!view)
            return nullptr;
        director->setOpenGLView(view);
    }
    if (projection2D)
        director->setProjection(ge::Director::Projection::_2D);
    director->setAnimationInterval(0.0);
    return director;
}

// Leaves the running scene for an empty one and lets go of what it left.
inline void leaveScene(ge::Director* director)
{
    director->replaceScene(ge::Scene::create());
    director->drawScene();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Whether each timed frame also draws. A drawn frame steps the scene's
// navigation and 3D world again (with a zero delta): scenes that cannot turn
// that off time their steps alone.
enum class Frames {
    DRAWN,
    STEPS_ONLY
};

// Per iteration: builds a scene and runs it one frame (untimed), then times
// `frames` frames, each the scene's own step (when given) and, unless asked
// otherwise, a drawn frame of 1/60 s. Answers the milliseconds a frame over
// all iterations, or a negative number when the scene could not be built.
inline double timeSceneFrames(benchmark::State& state, ge::Director* director, const std::function<ge::Scene*()>& build,
                              int frames, const std::function<void(ge::Scene*)>& step = nullptr,
                              Frames kind = Frames::DRAWN)
{
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ge::Scene* scene = build();
        if (!scene) {
            state.SkipWithError("the scene could not be built");
            return -1;
        }
        director->replaceScene(scene);
        director->setNextDeltaTimeZero(true);
        director->drawScene();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            // A scene that steps itself draws without advancing the clock.
            if (step) {
                step(scene);
                director->setNextDeltaTimeZero(true);
            }
            if (kind == Frames::DRAWN)
                director->drawScene();
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        leaveScene(director);
        state.ResumeTiming();
    }
    return totalMs / (static_cast<double>(frames) * static_cast<double>(state.iterations()));
}

} // namespace bench
