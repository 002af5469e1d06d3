/*
 * Gives scene tests a director with an open GL view and a scene that is already running, so a test
 * only adds nodes, steps a frame and reads pixels back. SetUp opens the view, sets the projection
 * and then starts the scene; TearDown ends the director and empties the autorelease pool, so the
 * next test starts afresh. Pixels are compared through rgbIs, which the macro at the end wraps.
 */
#pragma once
// A running scene on a 64 x 64 headless GL view (RGBA8, depth 24, stencil
// 8), one point a pixel, 2D projection: draw a frame and read its pixels.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Scene.h"
#include "tests/support/FrameClock.h"
#include "tests/support/GLTestContext.h"

class SceneGLFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        director = ge::Director::getInstance();
        ge::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        ge::GLViewImpl* view = ge::GLViewImpl::createWithRect("scene", ge::Rect(0, 0, kSize, kSize));
        // Skipping returns from SetUp here and the test body doesn't run, but TearDown still does.
        // It needs only the director, which is why that is fetched before the view is tried.
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kSize, kSize, ge::ResolutionPolicy::EXACT_FIT);
        director->setProjection(ge::Director::Projection::_2D);
        scene = ge::Scene::create();
        director->runWithScene(scene);
        frame(); // the scene starts running
    }

    void TearDown() override
    {
        director->end();
        director->mainLoop();
        ge::ScriptEngineRegistry::destroyInstance();
        // Drained last, so that objects the shutdown leaves in the pool go too.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // One frame that advances exactly dt seconds: update, visit, render.
    static void frame(float dt = 0.0f) { ge::test::stepFrame(dt); }

    static ge::test::RGBA pixel(int x, int y) { return ge::test::pixelAt(x, y); }

    ge::Director* director = nullptr;
    ge::Scene* scene = nullptr;
};

// A channel may be off by the tolerance itself: with 2, a red of 253 passes for 255 and 252 fails.
// Alpha is printed on failure but not compared.
inline ::testing::AssertionResult rgbIs(ge::test::RGBA p, int r, int g, int b, int tolerance = 2)
{
    if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << static_cast<int>(p.r) << ", " << static_cast<int>(p.g) << ", "
                                         << static_cast<int>(p.b) << ", " << static_cast<int>(p.a) << ") wanted (" << r
                                         << ", " << g << ", " << b << ")";
}

#define EXPECT_RGB(p, r, g, b) EXPECT_TRUE(rgbIs(p, r, g, b))
