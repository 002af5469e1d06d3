#pragma once
// A 64 x 64 headless GL surface with the renderer's process-wide state set
// up, a 2D projection in pixels, and helpers that queue textured quads.
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ge {
namespace test {

class RendererFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        if (!useGLContext(kSize, kSize))
            GTEST_SKIP() << "no EGL display";
        Configuration::getInstance()->gatherGPUInfo();
        // Every test starts from the GL's own defaults and a fresh mirror of them.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        RenderState::finalize();
        RenderState::initialize();
        GL::invalidateStateCache();
        Director* director = Director::getInstance();
        Mat4 projection;
        Mat4::createOrthographicOffCenter(0, kSize, 0, kSize, -1024, 1024, &projection);
        director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
        renderer = director->getRenderer();
        ASSERT_NE(renderer, nullptr);
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
        renderer->clean();
        renderer->clearDrawStats();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GL::resetCallCounts();
    }

    void TearDown() override
    {
        for (Texture2D* texture : textures)
            texture->release();
        textures.clear();
    }

    // A texture of one colour (RGBA8888), kept until the test ends.
    Texture2D* solidTexture(Color4B color, int size = 2)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = color.r;
            pixels[i + 1] = color.g;
            pixels[i + 2] = color.b;
            pixels[i + 3] = color.a;
        }
        auto* texture = new Texture2D();
        EXPECT_TRUE(texture->initWithData(pixels.data(), pixels.size(), PixelFormat::RGBA8888, size, size, Size()));
        textures.push_back(texture);
        return texture;
    }

    static GLProgramState* programState(const char* key = "ShaderPositionTextureColor")
    {
        return GLProgramState::getOrCreateWithGLProgramName(key);
    }

    // A quad covering x0..x1, y0..y1 in pixels, white vertices of the given alpha.
    static V3F_C4B_T2F_Quad quad(float x0, float y0, float x1, float y1, Color4B color = Color4B(255, 255, 255, 255))
    {
        V3F_C4B_T2F_Quad q;
        q.tl = {Vec3(x0, y1, 0), color, Vec2(0, 0)};
        q.bl = {Vec3(x0, y0, 0), color, Vec2(0, 1)};
        q.tr = {Vec3(x1, y1, 0), color, Vec2(1, 0)};
        q.br = {Vec3(x1, y0, 0), color, Vec2(1, 1)};
        return q;
    }

    Renderer* renderer = nullptr; // the director's
    std::vector<Texture2D*> textures;
};

} // namespace test
} // namespace ge
