// Frame time of N textured quads through the render queue on the headless GL
// surface, with one texture and with 8 textures interleaved; reports the draw
// calls of each frame.
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace ge;

// Times frames of state.range(0) quads, each queued as a command of its own, so that any merging
// into draw calls is left to the renderer. The caller's texture count decides how often
// neighbouring commands differ in texture.
void renderQuads(benchmark::State& state, int textureCount)
{
    const int quadCount = static_cast<int>(state.range(0));
    if (!test::useGLContext(256, 256)) {
        state.SkipWithError("no EGL display");
        return;
    }
    Configuration::getInstance()->gatherGPUInfo();
    RenderState::initialize();
    GL::invalidateStateCache();
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 256, 0, 256, -1024, 1024, &projection);
    Director::getInstance()->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);

    // A local renderer keeps the batch count to the commands added here; the projection still goes
    // through the director's matrix stack.
    Renderer renderer;
    renderer.attachGLView();
    std::vector<Texture2D*> textures;
    for (int t = 0; t < textureCount; ++t) {
        // Four RGBA pixels make the 16 bytes of a 2 by 2 image. The first red value tells the
        // textures apart: 30 * 7 = 210 fits a byte, while a tenth texture (270) would wrap.
        const unsigned char pixels[16] = {
            static_cast<unsigned char>(30 * t), 100, 200, 255, 255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 255};
        auto* texture = new Texture2D();
        texture->initWithData(pixels, sizeof pixels, PixelFormat::RGBA8888, 2, 2, Size());
        textures.push_back(texture);
    }
    GLProgramState* program = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor");

    std::vector<V3F_C4B_T2F_Quad> quads(quadCount);
    for (int i = 0; i < quadCount; ++i) {
        // Corners advance one unit per quad, 240 to a row: quad 241 starts at (1, 1). The largest
        // corner, 239, plus the side of 16 gives 255, inside the 256-unit projection. The quads
        // overlap heavily.
        const float x = static_cast<float>(i % 240), y = static_cast<float>((i / 240) % 240);
        const Color4B white(255, 255, 255, 255);
        quads[i].tl = {Vec3(x, y + 16, 0), white, Vec2(0, 0)};
        quads[i].bl = {Vec3(x, y, 0), white, Vec2(0, 1)};
        quads[i].tr = {Vec3(x + 16, y + 16, 0), white, Vec2(1, 0)};
        quads[i].br = {Vec3(x + 16, y, 0), white, Vec2(1, 1)};
    }
    // Sized once, because the renderer is handed pointers to these commands and they are given
    // pointers into quads; neither vector may reallocate before render() is done.
    std::vector<QuadCommand> commands(quadCount);

    std::int64_t drawCalls = 0;
    for (auto _ : state) {
        renderer.clear();
        renderer.clearDrawStats();
        for (int i = 0; i < quadCount; ++i) {
            // With 8 textures, quads 0 to 7 take textures 0 to 7 and quad 8 returns to 0, so
            // neighbours never share one.
            commands[i].init(0, textures[i % textureCount], program, BlendFunc::ALPHA_PREMULTIPLIED, &quads[i], 1,
                             Mat4::IDENTITY, 0);
            renderer.addCommand(&commands[i], nullptr);
        }
        renderer.render();
        // Waits for GL to complete the drawing, so the time covers more than submitting it.
        glFinish();
        // The statistics are cleared every frame, so this is the last frame's count, not a sum.
        drawCalls = renderer.getDrawnBatches();
    }
    state.counters["draw_calls_per_frame"] = static_cast<double>(drawCalls);
    state.counters["quads"] = quadCount;
    for (Texture2D* texture : textures)
        texture->release();
}

void BM_QuadsOneTexture(benchmark::State& state)
{
    renderQuads(state, 1);
}
void BM_QuadsEightTexturesInterleaved(benchmark::State& state)
{
    renderQuads(state, 8);
}

BENCHMARK(BM_QuadsOneTexture)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadsEightTexturesInterleaved)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
