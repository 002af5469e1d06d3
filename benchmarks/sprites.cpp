// The sprite scene engines are compared on: a 960 x 640 surface, N sprites
// moved every frame by C++ code, the whole frame (update, visit, sort, batch,
// draw, glFinish) run by the director as in a game. Sprites show one 2 x 2
// texture, one 32 x 32 texture, or 8 textures interleaved. The floor is the
// same moved vertices sent straight to GL: prebuilt 16-bit indices, one
// upload and one draw per 10,922 quads, the same program and blend, no
// engine. Times are ms per frame; the counter gives draw calls per frame.
// The paired runs alternate engine and floor frames and give their ratio,
// overall and the median of frame pairs. The frame-share runs split engine
// and floor frames, taken in turns, into the move, the visit and the GL work.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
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

using Clock = std::chrono::steady_clock;

// Stamps the time when the scene's visit reaches it: one first and one last
// among the scene's children mark where the visit of the sprites starts and ends.
class VisitStamp : public Node {
public:
    static VisitStamp* create(Clock::time_point* stamp)
    {
        auto* node = new VisitStamp();
        node->_stamp = stamp;
        node->autorelease();
        return node;
    }
    using Node::visit;
    void visit(Renderer*, const Mat4&, std::uint32_t) override { *_stamp = Clock::now(); }

private:
    Clock::time_point* _stamp = nullptr;
};

// N sprites in a running scene, moved by a scheduled C++ update; its frames
// are the director's.
class EngineScene {
public:
    EngineScene(Director* director, int count, int textureCount, int textureSize) : _director(director), _motion(count)
    {
        const std::vector<Texture2D*> textures = makeTextures(director, textureCount, textureSize);
        Scene* scene = Scene::create();
        _sprites.reserve(count);
        scene->addChild(VisitStamp::create(&_visitStart), INT_MIN);
        for (int i = 0; i < count; ++i) {
            Sprite* sprite = Sprite::createWithTexture(textures[i % textureCount]);
            sprite->setPosition(_motion.x[i], _motion.y[i]);
            scene->addChild(sprite);
            _sprites.push_back(sprite);
        }
        scene->addChild(VisitStamp::create(&_visitEnd), INT_MAX);
        // The C++ code that moves every sprite, run by the scheduler's update.
        director->getScheduler()->schedulePerFrame(
            [this](float) {
                for (std::size_t i = 0; i < _sprites.size(); ++i) {
                    _motion.step(i);
                    _sprites[i]->setPosition(_motion.x[i], _motion.y[i]);
                }
            },
            this, 0, false);
        // The director's update events bracket the move.
        EventDispatcher* events = director->getEventDispatcher();
        _listeners[0] = events->addCustomEventListener(Director::EVENT_BEFORE_UPDATE,
                                                       [this](EventCustom*) { _moveStart = Clock::now(); });
        _listeners[1] = events->addCustomEventListener(Director::EVENT_AFTER_UPDATE,
                                                       [this](EventCustom*) { _moveEnd = Clock::now(); });
        director->replaceScene(scene);
        frame();
    }
    ~EngineScene()
    {
        for (EventListener* listener : _listeners)
            _director->getEventDispatcher()->removeEventListener(listener);
        _director->getScheduler()->unscheduleUpdate(this);
        _director->replaceScene(Scene::create()); // the sprites go with their scene
        _director->drawScene();
    }
    // Seconds spent in each step of the frames that were asked for them.
    struct Shares {
        double move = 0, visit = 0, draw = 0;
    };
    // One frame; returns its draw calls. Adds the time of its steps to
    // `shares` if given: the scheduled move, the visit that queues the quads,
    // and the render up to glFinish.
    std::int64_t frame(Shares* shares = nullptr)
    {
        _director->drawScene();
        glFinish();
        if (shares) {
            const Clock::time_point drawn = Clock::now();
            shares->move += std::chrono::duration<double>(_moveEnd - _moveStart).count();
            shares->visit += std::chrono::duration<double>(_visitEnd - _visitStart).count();
            shares->draw += std::chrono::duration<double>(drawn - _visitEnd).count();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
        return _director->getRenderer()->getDrawnBatches();
    }

private:
    Director* _director;
    Motion _motion;
    std::vector<Sprite*> _sprites;
    EventListener* _listeners[2] = {nullptr, nullptr};
    Clock::time_point _moveStart, _moveEnd, _visitStart, _visitEnd;
};

// The same moved quads straight to GL.
class FloorScene {
public:
    FloorScene(Director* director, int count, int textureCount, int textureSize)
        : _textures(makeTextures(director, textureCount, textureSize)),
          _motion(count),
          _extent(textureSize / 2.0f), // sprites are as big as their texture
          _quads(count)
    {
        std::vector<unsigned short> indices(static_cast<std::size_t>(kQuadsPerDraw) * 6);
        fillQuadIndices(indices.data(), kQuadsPerDraw);
        glGenBuffers(2, _buffers);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        _program = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    }
    ~FloorScene() { glDeleteBuffers(2, _buffers); }

    // One frame; returns its draw calls. Adds the time of the move to
    // `moveSeconds` if given.
    std::int64_t frame(double* moveSeconds = nullptr)
    {
        const int count = static_cast<int>(_quads.size());
        const Color4B white(255, 255, 255, 255);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            _motion.step(i);
            const float x0 = _motion.x[i] - _extent, x1 = _motion.x[i] + _extent;
            const float y0 = _motion.y[i] - _extent, y1 = _motion.y[i] + _extent;
            V3F_C4B_T2F_Quad& q = _quads[i];
            q.tl = {Vec3(x0, y1, 0), white, Vec2(0, 0)};
            q.bl = {Vec3(x0, y0, 0), white, Vec2(0, 1)};
            q.tr = {Vec3(x1, y1, 0), white, Vec2(1, 0)};
            q.br = {Vec3(x1, y0, 0), white, Vec2(1, 1)};
        }
        if (moveSeconds)
            *moveSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION | 1u << GLProgram::VERTEX_ATTRIB_COLOR |
                                1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);
        GL::blendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED.src, BlendFunc::ALPHA_NON_PREMULTIPLIED.dst);
        _program->apply(Mat4::IDENTITY);
        std::int64_t drawCalls = 0;
        for (int first = 0; first < count; first += kQuadsPerDraw) {
            const int n = std::min(kQuadsPerDraw, count - first);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * n), &_quads[first],
                         GL_DYNAMIC_DRAW);
            const GLsizei stride = sizeof(V3F_C4B_T2F);
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<const void*>(12));
            glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(16));
            // Interleaved textures: the floor keeps one draw per chunk, texture of its first quad.
            GL::bindTexture2D(_textures[first % _textures.size()]->getName());
            glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
            ++drawCalls;
        }
        glFinish();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return drawCalls;
    }

private:
    std::vector<Texture2D*> _textures;
    Motion _motion;
    float _extent;
    std::vector<V3F_C4B_T2F_Quad> _quads;
    GLuint _buffers[2] = {0, 0};
    GLProgramState* _program = nullptr;
};

template <class Frames>
void runFrames(benchmark::State& state, int textureCount, int textureSize)
{
    Director* director = bench::startDirector("sprites");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    Frames frames(director, static_cast<int>(state.range(0)), textureCount, textureSize);
    std::int64_t drawCalls = 0;
    for (auto _ : state)
        drawCalls += frames.frame();
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / static_cast<double>(state.iterations());
}

void engineFrame(benchmark::State& state, int textureCount, int textureSize)
{
    runFrames<EngineScene>(state, textureCount, textureSize);
}

void floorFrame(benchmark::State& state, int textureCount, int textureSize)
{
    runFrames<FloorScene>(state, textureCount, textureSize);
}

// Engine and floor frames taken in turns, so both see the same load on a
// shared machine; the time is the engine's, the counters give both and
// their ratio.
void pairedFrames(benchmark::State& state, int textureCount, int textureSize)
{
    Director* director = bench::startDirector("sprites");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    EngineScene engine(director, count, textureCount, textureSize);
    FloorScene floor(director, count, textureCount, textureSize);
    double engineSeconds = 0, floorSeconds = 0;
    std::vector<double> ratios; // of each engine frame to the floor frame beside it
    std::int64_t drawCalls = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        drawCalls += engine.frame();
        const Clock::time_point middle = Clock::now();
        floor.frame();
        const Clock::time_point end = Clock::now();
        const double engineTime = std::chrono::duration<double>(middle - start).count();
        const double floorTime = std::chrono::duration<double>(end - middle).count();
        engineSeconds += engineTime;
        floorSeconds += floorTime;
        ratios.push_back(engineTime / floorTime);
        state.SetIterationTime(engineTime);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineSeconds * 1000 / frames;
    state.counters["floor_ms"] = floorSeconds * 1000 / frames;
    state.counters["ratio"] = engineSeconds / floorSeconds;
    // The median pair shrugs off frames a busy machine slowed down.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_median"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / frames;
}

// Where the time of whole frames goes: engine and floor frames in turns,
// each split into its steps. GL's work pushes the sprites out of the
// caches between frames, as it does in a game. The time is the engine's.
void BM_FrameShares2x2(benchmark::State& state)
{
    Director* director = bench::startDirector("sprites");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    EngineScene engine(director, count, 1, 2);
    FloorScene floor(director, count, 1, 2);
    EngineScene::Shares shares;
    double floorMove = 0, floorTotal = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        engine.frame(&shares);
        const Clock::time_point middle = Clock::now();
        floor.frame(&floorMove);
        floorTotal += std::chrono::duration<double>(Clock::now() - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["engine_move_ms"] = shares.move * 1000 / frames;
    state.counters["engine_visit_ms"] = shares.visit * 1000 / frames;
    state.counters["engine_gl_ms"] = shares.draw * 1000 / frames;
    state.counters["floor_move_ms"] = floorMove * 1000 / frames;
    state.counters["floor_gl_ms"] = (floorTotal - floorMove) * 1000 / frames;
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
void BM_Paired2x2(benchmark::State& state)
{
    pairedFrames(state, 1, 2);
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
BENCHMARK(BM_Paired2x2)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FrameShares2x2)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Sprites8Textures) SPRITE_ARGS;
BENCHMARK(BM_Floor8Textures) SPRITE_ARGS;

} // namespace
