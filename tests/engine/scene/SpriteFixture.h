#pragma once
// A 64 x 64 headless GL surface with a 2D projection in pixels, the
// director's renderer and helpers that make small textures: sprites and
// batches are visited from a plain root node and drawn, then pixels compared.
// The director is purged after each test: its programs, buffers and textures
// belong to this surface's context, which no GL view of a later test shares.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Node.h"
#include "tests/support/GLTestContext.h"

namespace ge {
namespace test {

class SpriteFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        if (!useGLContext(kSize, kSize))
            GTEST_SKIP() << "no EGL display";
        director = Director::getInstance();
        director->setContentScaleFactor(1.0f);
        Configuration::getInstance()->gatherGPUInfo();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        RenderState::finalize();
        RenderState::initialize();
        GL::invalidateStateCache();
        Mat4 projection;
        Mat4::createOrthographicOffCenter(0, kSize, 0, kSize, -1024, 1024, &projection);
        director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
        renderer = director->getRenderer();
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
        renderer->clean();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        root = Node::create();
        root->retain();
    }

    void TearDown() override
    {
        if (root)
            root->release();
        root = nullptr;
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (director) {
            director->end();
            director->mainLoop();
        }
    }

    // Visits the root and draws what it queued.
    void render()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->clearDrawStats();
        root->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
    }

    // A texture of the given RGBA pixels (rows top first), cached under the key,
    // sampled without filtering.
    Texture2D* texture(const std::string& key, int width, int height, const std::vector<Color4B>& pixels)
    {
        auto* image = new Image();
        image->initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                               static_cast<std::int64_t>(pixels.size() * 4), width, height, 8, false);
        Texture2D* result = director->getTextureCache()->addImage(image, key);
        image->release();
        if (result)
            result->setAliasTexParameters();
        return result;
    }

    // 2 x 2: red, green on the top row; blue, white below.
    Texture2D* quadrants() { return texture("quadrants", 2, 2, {kRed, kGreen, kBlue, kWhite}); }

    static bool same(RGBA pixel, Color4B expected)
    {
        return std::abs(pixel.r - expected.r) <= 2 && std::abs(pixel.g - expected.g) <= 2 &&
               std::abs(pixel.b - expected.b) <= 2 && std::abs(pixel.a - expected.a) <= 2;
    }

    static constexpr Color4B kRed{255, 0, 0, 255};
    static constexpr Color4B kGreen{0, 255, 0, 255};
    static constexpr Color4B kBlue{0, 0, 255, 255};
    static constexpr Color4B kWhite{255, 255, 255, 255};
    static constexpr Color4B kClear{0, 0, 0, 0};

    Director* director = nullptr;
    Renderer* renderer = nullptr;
    Node* root = nullptr;
};

#define EXPECT_PIXEL(x, y, color) EXPECT_TRUE(same(pixelAt(x, y), color)) << "at (" << (x) << ", " << (y) << ")"

} // namespace test
} // namespace ge
