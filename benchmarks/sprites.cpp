// The sprite scene engines are compared on: a 960 x 640 surface, N sprites
// moved every frame by C++ code, the whole frame (update, visit, sort, batch,
// draw, glFinish). Sprites show one 2 x 2 texture, one 32 x 32 texture, or 8
// textures interleaved. The floor is the same moved vertices sent straight to
// GL: prebuilt 16-bit indices, one upload and one draw per 10,922 quads, the
// same program and blend, no engine. Times are ms per frame; the counter
// gives draw calls per frame.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/GLViewImpl.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/3d/CameraBackgroundBrush.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

using namespace ge;

constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;
constexpr int kQuadsPerDraw = 65536 / 6; // 10,922

// Positions and velocities, moved the same way by the engine run and the floor.
struct Motion {
    std::vector<float> x, y, vx, vy;

    explicit Motion(int count)
    {
        std::uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < count; ++i) {
            x.push_back(next() * kWidth);
            y.push_back(next() * kHeight);
            vx.push_back(next() * 4 - 2);
            vy.push_back(next() * 4 - 2);
        }
    }
    void step(std::size_t i)
    {
        x[i] += vx[i];
        y[i] += vy[i];
        if (x[i] < 0 || x[i] > kWidth)
            vx[i] = -vx[i];
        if (y[i] < 0 || y[i] > kHeight)
            vy[i] = -vy[i];
    }
};

// The director on a headless 960 x 640 view, 2D projection; null without EGL.
Director* startDirector()
{
    Director* director = Director::getInstance();
    if (!director->getOpenGLView()) {
        GLViewImpl* view = GLViewImpl::createWithRect("sprites", Rect(0, 0, kWidth, kHeight));
        if (!view)
            return nullptr;
        director->setOpenGLView(view);
    }
    director->setProjection(Director::Projection::_2D);
    director->setAnimationInterval(0.0);
    return director;
}

std::vector<Texture2D*> makeTextures(Director* director, int count, int size)
{
    std::vector<Texture2D*> textures;
    for (int t = 0; t < count; ++t) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4, 255);
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            pixels[p] = static_cast<unsigned char>(30 * t);
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), size, size, 8, false);
        textures.push_back(
            director->getTextureCache()->addImage(image, "bench-" + std::to_string(size) + "-" + std::to_string(t)));
        image->release();
    }
    return textures;
}

void engineFrame(benchmark::State& state, int textureCount, int textureSize)
{
    Director* director = startDirector();
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::vector<Texture2D*> textures = makeTextures(director, textureCount, textureSize);
    Scene* scene = Scene::create();
    Motion motion(count);
    std::vector<Sprite*> sprites;
    sprites.reserve(count);
    for (int i = 0; i < count; ++i) {
        Sprite* sprite = Sprite::createWithTexture(textures[i % textureCount]);
        sprite->setPosition(motion.x[i], motion.y[i]);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    // The C++ code that moves every sprite, run by the scheduler's update.
    director->getScheduler()->schedulePerFrame(
        [&](float) {
            for (int i = 0; i < count; ++i) {
                motion.step(i);
                sprites[i]->setPosition(motion.x[i], motion.y[i]);
            }
        },
        &motion, 0, false);
    director->replaceScene(scene);
    if (std::getenv("NOBRUSH"))
        scene->getDefaultCamera()->setBackgroundBrush(CameraBackgroundBrush::createNoneBrush());
    director->drawScene();
    glFinish();

    std::int64_t drawCalls = 0;
    for (auto _ : state) {
        director->drawScene();
        glFinish();
        drawCalls += director->getRenderer()->getDrawnBatches();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    director->getScheduler()->unscheduleUpdate(&motion);
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / static_cast<double>(state.iterations());
    director->replaceScene(Scene::create()); // the sprites go with their scene
    director->drawScene();
}

// The same moved quads straight to GL.
void floorFrame(benchmark::State& state, int textureCount, int textureSize)
{
    Director* director = startDirector();
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::vector<Texture2D*> textures = makeTextures(director, textureCount, textureSize);
    Motion motion(count);
    const float extent = textureSize / 2.0f; // sprites are as big as their texture

    std::vector<V3F_C4B_T2F_Quad> quads(count);
    std::vector<unsigned short> indices(static_cast<std::size_t>(kQuadsPerDraw) * 6);
    fillQuadIndices(indices.data(), kQuadsPerDraw);
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    GLProgramState* program = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    const Color4B white(255, 255, 255, 255);

    std::int64_t drawCalls = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < count; ++i) {
            motion.step(i);
            const float x0 = motion.x[i] - extent, x1 = motion.x[i] + extent;
            const float y0 = motion.y[i] - extent, y1 = motion.y[i] + extent;
            V3F_C4B_T2F_Quad& q = quads[i];
            q.tl = {Vec3(x0, y1, 0), white, Vec2(0, 0)};
            q.bl = {Vec3(x0, y0, 0), white, Vec2(0, 1)};
            q.tr = {Vec3(x1, y1, 0), white, Vec2(1, 0)};
            q.br = {Vec3(x1, y0, 0), white, Vec2(1, 1)};
        }
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION | 1u << GLProgram::VERTEX_ATTRIB_COLOR |
                                1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);
        GL::blendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED.src, BlendFunc::ALPHA_NON_PREMULTIPLIED.dst);
        program->apply(Mat4::IDENTITY);
        for (int first = 0; first < count; first += kQuadsPerDraw) {
            const int n = std::min(kQuadsPerDraw, count - first);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * n), &quads[first],
                         GL_DYNAMIC_DRAW);
            const GLsizei stride = sizeof(V3F_C4B_T2F);
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<const void*>(12));
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(16));
            // Interleaved textures: the floor keeps one draw per chunk, texture of its first quad.
            GL::bindTexture2D(textures[first % textureCount]->getName());
            glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
            ++drawCalls;
        }
        glFinish();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / static_cast<double>(state.iterations());
}

void BM_Sprites2x2(benchmark::State& state)
{
    engineFrame(state, 1, 2);
}
void BM_Floor2x2(benchmark::State& state)
{
    floorFrame(state, 1, 2);
}
void BM_Sprites32x32(benchmark::State& state)
{
    engineFrame(state, 1, 32);
}
void BM_Floor32x32(benchmark::State& state)
{
    floorFrame(state, 1, 32);
}
void BM_Sprites8Textures(benchmark::State& state)
{
    engineFrame(state, 8, 2);
}
void BM_Floor8Textures(benchmark::State& state)
{
    floorFrame(state, 8, 2);
}

#define SPRITE_ARGS ->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Sprites2x2) SPRITE_ARGS;
BENCHMARK(BM_Floor2x2) SPRITE_ARGS;
BENCHMARK(BM_Sprites32x32) SPRITE_ARGS;
BENCHMARK(BM_Floor32x32) SPRITE_ARGS;
BENCHMARK(BM_Sprites8Textures) SPRITE_ARGS;
BENCHMARK(BM_Floor8Textures) SPRITE_ARGS;

} // namespace
