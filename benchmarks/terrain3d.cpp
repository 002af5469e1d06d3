// A 257 x 257 terrain (chunks of 32, stitched) under the director on a
// headless 960 x 640 view, seen by a perspective camera that circles above
// it, so that every frame changes the view: the levels of detail, the
// culling and the chunks' vertex and index updates run each frame. The
// counter "ms_per_frame" is the time of one drawn frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/3d/Terrain.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

namespace {

using namespace ge;

// Height and detail images are written to disk, then every iteration builds a new scene from them,
// draws one frame untimed, times a run of frames with a moving camera and swaps in an empty scene.
// The benchmark's timer is paused around set-up and teardown, while a separate clock around the
// frame loop feeds the per-frame counter. The director and its view outlive the iterations.
constexpr int kSize = 257;
constexpr int kFrames = 300;

// Writes a rolling height map and a detail texture into a temporary folder.
struct Maps {
    Maps()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ge_bench_terrain_XXXXXX";
        dir = mkdtemp(pattern);
        // Filled with 255 so that alpha is already opaque; the loop writes the three colour bytes
        // alone.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kSize) * kSize * 4, 255);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The waves add at most 60 + 30 either way, so h stays within 38 to 218 and the
                // cast to a byte cannot wrap. At x = 0, y = 0 it is 128.
                const double h = 128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + 30 * std::sin((x + y) * 0.21);
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kSize + x) * 4];
                p[0] = p[1] = p[2] = static_cast<unsigned char>(h);
            }
        save(height, pixels, kSize, "height.png");
        std::vector<unsigned char> detail(64 * 64 * 4, 200);
        save(texture, detail, 64, "detail.png");
    }
    // rmdir removes only an empty folder, so both images go first.
    ~Maps()
    {
        std::remove(height.c_str());
        std::remove(texture.c_str());
        rmdir(dir.c_str());
    }
    // Stores the full path in the caller's string as well as writing the image, so dir must be set
    // before the first call.
    void save(std::string& path, const std::vector<unsigned char>& pixels, int size, const char* name)
    {
        path = dir + "/" + name;
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), size, size, 8);
        image->saveToFile(path, false);
        image->release();
    }
    std::string dir, height, texture;
};

void BM_Terrain257WithLod(benchmark::State& state)
{
    Director* director = Director::getInstance();
    // A view the director already has is reused; the context attributes matter only when one is
    // created, and are set before that.
    if (!director->getOpenGLView()) {
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        GLViewImpl* view = GLViewImpl::createWithRect("terrain", Rect(0, 0, 960, 640));
        if (!view) {
            state.SkipWithError("no EGL display");
            return;
        }
        director->setOpenGLView(view);
    }
    director->setAnimationInterval(0.0);
    const Maps maps;
    double totalMs = 0;
    int drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene* scene = Scene::create();
        Terrain* terrain = Terrain::create(Terrain::TerrainData(maps.height, maps.texture, Size(32, 32), 20, 1),
                                           Terrain::CrackFixMode::STITCH);
        if (!terrain) {
            state.SkipWithError("terrain not created");
            return;
        }
        // The mask shares its USER1 bit with the flag of the camera below; without a common bit
        // that camera would not draw the terrain.
        terrain->setCameraMask(static_cast<unsigned short>(Camera::CameraFlag::USER1));
        scene->addChild(terrain);
        Camera* camera = Camera::createPerspective(60, 960.0f / 640, 1, 1000);
        camera->setCameraFlag(static_cast<unsigned short>(Camera::CameraFlag::USER1));
        scene->addChild(camera);
        director->replaceScene(scene);
        director->setNextDeltaTimeZero(true);
        // This frame takes the scene change and the first draw out of the timed run.
        director->drawScene();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            // The last angle is 299 x 0.02 = 5.98, just short of a full circle, so no view comes
            // twice in a run.
            const float angle = i * 0.02f;
            camera->setPosition3D(Vec3(100 * std::cos(angle), 40, 100 * std::sin(angle)));
            camera->lookAt(Vec3(0, 0, 0));
            director->setNextDeltaTimeZero(true);
            director->drawScene();
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        drawn = terrain->getDrawnChunkCount();
        state.PauseTiming();
        // The empty scene displaces the terrain's scene, and the pool is cleared after it, before
        // the next iteration builds its own.
        director->replaceScene(Scene::create());
        director->drawScene();
        PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["ms_per_frame"] = totalMs / (static_cast<double>(kFrames) * state.iterations());
    state.counters["chunks_drawn"] = drawn;
}
BENCHMARK(BM_Terrain257WithLod)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
