// The sprite scene as a script: a Lua update moves every one of N sprites on
// a 960x640 headless surface each frame, and the director draws the frame.
// Beside it, the raw-GL floor of the same picture: N textured quads whose
// positions change every frame, written into one client-side array and drawn
// with one call. Both wait for the GL to finish, so the figures are ms/frame
// of the whole frame. Arguments: sprite count, texture side in pixels.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Texture2D.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kWidth = 960, kHeight = 640;

// Sets up the shared view on the first call that succeeds; later calls find it on the director and
// return at once, so the benchmarks share one surface. The Lua engine is registered on that same
// first path, before a script runs. False means no view could be created, and each benchmark then
// skips itself.
bool ensureView()
{
    ge::Director* director = ge::Director::getInstance();
    if (director->getOpenGLView())
        return true;
    ge::GLViewImpl* view = ge::GLViewImpl::createWithRect("bench", ge::Rect(0, 0, kWidth, kHeight));
    if (!view)
        return false;
    director->setOpenGLView(view);
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    return true;
}

// Returns an autoreleased texture, so a caller that needs it past the pool's next clearing must
// take its own reference, as BM_RawGLFloor does.
ge::Texture2D* makeTexture(int side)
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(side * side * 4));
    // The index steps by whole pixels, so green rises by 28 a pixel and wraps at 256: pixel 1 gets
    // 28, pixel 10 gets 280 - 256 = 24. Alpha is 255 throughout, so blending leaves the source
    // colour as it is.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 240;
        pixels[i + 1] = static_cast<std::uint8_t>(i * 7);
        pixels[i + 2] = 60;
        pixels[i + 3] = 255;
    }
    auto* texture = new ge::Texture2D();
    texture->initWithData(pixels.data(), static_cast<std::int64_t>(pixels.size()), ge::Texture2D::PixelFormat::RGBA8888,
                          side, side, ge::Size(static_cast<float>(side), static_cast<float>(side)));
    texture->autorelease();
    return texture;
}

void BM_ScriptedSprites(benchmark::State& state)
{
    if (!ensureView()) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    ge::Director* director = ge::Director::getInstance();
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    // The chunk takes its input from these two globals, so both must be set before it is executed.
    // Each lua_setglobal pops the pushed value and leaves the Lua stack level.
    push_object_to_lua(L, "ge.Texture2D", makeTexture(static_cast<int>(state.range(1))));
    lua_setglobal(L, "bench_texture");
    lua_pushinteger(L, count);
    lua_setglobal(L, "bench_count");
    // The local tables outlive the chunk because the update closure captures them. Sprite 1 starts
    // at (37, 53) with velocity (-2, -1). A sprite that crosses an edge is still placed there and
    // only its velocity turns: x = 1 with -2 goes to -1, then back to 1. The bench_texture global
    // is cleared once the sprites are made.
    stack->executeString(R"(
        local scene = ge.Scene:create()
        local sprites, vx, vy = {}, {}, {}
        for i = 1, bench_count do
          local s = ge.Sprite:createWithTexture(bench_texture)
          s:setPosition((i * 37) % 960, (i * 53) % 640)
          scene:addChild(s)
          sprites[i], vx[i], vy[i] = s, (i % 7) - 3, (i % 5) - 2
        end
        -- Methods looked up once, as a game's hot loop would.
        local getPosition, setPosition = ge.Node.getPosition, ge.Node.setPosition
        scene:scheduleUpdateWithPriorityLua(function(dt)
          for i = 1, #sprites do
            local s = sprites[i]
            local x, y = getPosition(s)
            x, y = x + vx[i], y + vy[i]
            if x < 0 or x > 960 then vx[i] = -vx[i] end
            if y < 0 or y > 640 then vy[i] = -vy[i] end
            setPosition(s, x, y)
          end
        end, 0)
        ge.Director:getInstance():replaceScene(scene)
        bench_texture = nil)");
    // One untimed frame, so that the cost of switching scenes and of the first draw stays out of
    // the figures.
    director->mainLoop();
    for (auto _ : state) {
        director->mainLoop();
        // Blocks until the GL has executed everything submitted; without it the loop could time
        // only the queuing of commands.
        glFinish();
    }
}

// The same scene moved by native code: separates the engine's share of a
// frame from the script's.
void BM_NativeSprites(benchmark::State& state)
{
    if (!ensureView()) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    ge::Director* director = ge::Director::getInstance();
    ge::Texture2D* texture = makeTexture(static_cast<int>(state.range(1)));
    ge::Scene* scene = ge::Scene::create();
    // The sprite pointer holds no reference: the callback counts on the scene to keep its children
    // alive while it is scheduled.
    struct Mover {
        ge::Sprite* sprite;
        float vx, vy;
    };
    // Shared so that the vector outlives this scope inside the callback, and so that a lambda that
    // is not mutable can still turn the velocities through the pointer.
    auto movers = std::make_shared<std::vector<Mover>>();
    for (int i = 0; i < count; ++i) {
        ge::Sprite* sprite = ge::Sprite::createWithTexture(texture);
        sprite->setPosition(static_cast<float>((i * 37) % 960), static_cast<float>((i * 53) % 640));
        scene->addChild(sprite);
        movers->push_back({sprite, static_cast<float>((i % 7) - 3), static_cast<float>((i % 5) - 2)});
    }
    // The scene passed after the callback is the key by which unscheduleUpdate finds it again at
    // the end. The movement follows the same rule as the Lua update.
    director->getScheduler()->schedulePerFrame(
        [movers](float) {
            for (Mover& m : *movers) {
                float x = 0, y = 0;
                m.sprite->getPosition(&x, &y);
                x += m.vx;
                y += m.vy;
                if (x < 0 || x > kWidth)
                    m.vx = -m.vx;
                if (y < 0 || y > kHeight)
                    m.vy = -m.vy;
                m.sprite->setPosition(x, y);
            }
        },
        scene, 0, false);
    director->replaceScene(scene);
    director->mainLoop();
    for (auto _ : state) {
        director->mainLoop();
        glFinish();
    }
    // The callback would otherwise stay registered after this benchmark and go on using sprite
    // pointers whose scene the next one replaces.
    director->getScheduler()->unscheduleUpdate(scene);
}

// The floor: one program, one texture, one client-side array of N quads
// rewritten every frame, one draw call.
void BM_RawGLFloor(benchmark::State& state)
{
    if (!ensureView()) {
        state.SkipWithError("no EGL display");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    ge::Texture2D* texture = makeTexture(side);
    // No sprite or scene holds this texture, so the benchmark keeps its own reference until the
    // release at the end.
    texture->retain();

    // Positions arrive already in clip space, so the shader applies no matrix. The sampler is
    // never set and keeps its default of 0, which is the unit that GL_TEXTURE0 selects below.
    static const char* vertexShader = "attribute vec2 p; attribute vec2 t; varying vec2 v;"
                                      "void main() { v = t; gl_Position = vec4(p, 0.0, 1.0); }";
    static const char* fragmentShader = "precision mediump float; varying vec2 v; uniform sampler2D s;"
                                        "void main() { gl_FragColor = texture2D(s, v); }";
    auto compile = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexShader));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentShader));
    // Attribute locations take effect at the next link, so they are bound before glLinkProgram.
    // The numbers 0 and 1 are the ones glVertexAttribPointer uses in the loop.
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "t");
    glLinkProgram(program);

    struct Vertex {
        float x, y, u, v;
    };
    std::vector<Vertex> vertices(static_cast<size_t>(count) * 4);
    // 32-bit because 50,000 quads have 200,000 vertices, beyond what 16-bit indices reach. The
    // indices are filled once, since only positions change from frame to frame.
    std::vector<std::uint32_t> indices(static_cast<size_t>(count) * 6);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t b = static_cast<std::uint32_t>(i) * 4;
        // Two triangles that share the edge from b + 1 to b + 2; quad 1 gives 4, 5, 6 and 6, 5, 7.
        const std::uint32_t quad[] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
        std::copy(quad, quad + 6, indices.begin() + i * 6);
    }
    std::vector<float> px(static_cast<size_t>(count)), py(px.size()), vx(px.size()), vy(px.size());
    for (int i = 0; i < count; ++i) {
        px[i] = static_cast<float>((i * 37) % 960);
        py[i] = static_cast<float>((i * 53) % 640);
        vx[i] = static_cast<float>((i % 7) - 3);
        vy[i] = static_cast<float>((i % 5) - 2);
    }
    // Half a quad's size in clip units: the axis is 2 units long for 960 pixels, so half of a
    // 32-pixel side is 32 / 960, about 0.033.
    const float hw = side / kWidth, hh = side / kHeight;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            px[i] += vx[i];
            py[i] += vy[i];
            if (px[i] < 0 || px[i] > kWidth)
                vx[i] = -vx[i];
            if (py[i] < 0 || py[i] > kHeight)
                vy[i] = -vy[i];
            // Maps pixels to the clip range from -1 to 1: x = 480 becomes 0 and x = 960 becomes 1.
            const float x = px[i] / kWidth * 2 - 1, y = py[i] / kHeight * 2 - 1;
            Vertex* q = &vertices[static_cast<size_t>(i) * 4];
            // The corners go top left, bottom left, top right, bottom right, the order the index
            // pattern expects.
            q[0] = {x - hw, y + hh, 0, 0};
            q[1] = {x - hw, y - hh, 0, 1};
            q[2] = {x + hw, y + hh, 1, 0};
            q[3] = {x + hw, y - hh, 1, 1};
        }
        glViewport(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        // With no buffer bound, the pointers below are read as client memory; with one bound, GL
        // would take them as offsets into it. An earlier engine frame may have left a buffer
        // bound.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].x);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), &vertices[0].u);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
        glFinish();
    }
    glDeleteProgram(program);
    texture->release();
}

// The order within Args matters: the benchmarks read range(0) as the sprite count and range(1) as
// the texture side. Each benchmark gets four runs, and real time is used because CPU time would
// miss the wait in glFinish.
void counts(benchmark::internal::Benchmark* b)
{
    for (int n : {10000, 50000})
        for (int side : {2, 32})
            b->Args({n, side});
    // The time column is ms per frame (the GL is waited for).
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RawGLFloor)->Apply(counts);
BENCHMARK(BM_NativeSprites)->Apply(counts);
BENCHMARK(BM_ScriptedSprites)->Apply(counts);

} // namespace
