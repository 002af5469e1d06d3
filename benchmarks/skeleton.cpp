// Skeletons under the director: 100 animated skeletons of 30 bones (a chain
// of region attachments, every bone keyed with a curve) updated and drawn per
// frame, "ms_per_frame"; reading their skeleton JSON, "ms_per_load"; and
// posing a chain whose every bone has an IK constraint, "ms_per_pose".
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/editor-support/skeleton/SkeletonAnimation.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"
#include "engine/editor-support/skeleton/runtime/SkeletonJson.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/scene/Scene.h"
#include "tests/support/GLTestContext.h"

namespace {

constexpr int kBones = 30;
constexpr int kSkeletons = 100;
constexpr int kFrames = 300;

// Builds the skeleton document in four lists that grow together, one entry per bone, and joins
// them at the end. Each bone is the child of the one before it, so a turn near the root carries
// down the whole chain.
std::string chainJson()
{
    std::string bones = R"({"name":"b0"})", slots, skin, timelines;
    for (int i = 0; i < kBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        // b0 is already in the list and has no parent, so only its slot, skin entry and timelines
        // are added on the first pass. The list is never empty here, which is why the leading
        // comma needs no test, unlike in the other three.
        if (i > 0)
            bones += R"(,{"name":")" + name + R"(","parent":"b)" + std::to_string(i - 1) +
                     R"(","x":6,"rotation":5,"length":6})";
        // Every slot shows an attachment called part, the region name in the atlas text; the skin
        // below gives each slot its own 6 by 4 entry under that name.
        slots += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":")" + name +
                 R"(","attachment":"part"})";
        skin += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"part":{"width":6,"height":4}})";
        // Both timelines end at 2 s on the value they start with (-10 degrees, scale 1), so the
        // looped animation has no jump. The rotation curves come in two notations, a four-number
        // array and a single number with a separate c3.
        timelines += std::string(i ? "," : "") + "\"" + name +
                     R"(":{"rotate":[{"angle":-10,"curve":[0.25,0,0.75,1]},{"time":1,"angle":10,"curve":0.3,"c3":0.7},
                     {"time":2,"angle":-10}],"scale":[{"x":1},{"time":1,"x":1.2},{"time":2,"x":1}]})";
    }
    // The four closing braces end the bones map, sway, animations and the document, in that order.
    return R"({"bones":[)" + bones + R"(],"slots":[)" + slots + R"(],"skins":{"default":{)" + skin +
           R"(}},"animations":{"sway":{"bones":{)" + timelines + "}}}}";
}

// The page name and the 8 by 8 size must agree with the image that writeFiles saves, and part with
// the attachment name in chainJson.
const std::string kAtlas =
    "\nchain.png\nsize: 8,8\nfilter: Linear,Linear\nrepeat: none\npart\n  xy: 0, 0\n  size: 8, 8\n";

// The chain's files in a scratch folder, with a small page image.
std::filesystem::path writeFiles()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "skeleton-bench";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(dir / "chain.json") << chainJson();
    std::ofstream(dir / "chain.atlas") << kAtlas;
    // 8 * 8 pixels of 4 bytes give 256 bytes, all set to 200.
    std::vector<unsigned char> pixels(8 * 8 * 4, 200);
    auto* image = new ge::Image();
    image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 8, 8, 8);
    image->saveToFile((dir / "chain.png").string(), false);
    image->release();
    return dir;
}

void BM_Animate100SkeletonsOf30Bones(benchmark::State& state)
{
    // A current GL context lets the page texture load, so every attachment is queued.
    ge::test::useGLContext();
    const std::filesystem::path dir = writeFiles();
    ge::Director* director = ge::Director::getInstance();
    director->onDesignResolutionChanged(ge::Size(960, 640));
    state.counters["ms_per_frame"] = bench::timeSceneFrames(
        state, director,
        [&] {
            ge::Scene* scene = ge::Scene::create();
            for (int i = 0; i < kSkeletons; ++i) {
                auto* skeleton = skel::SkeletonAnimation::createWithFile((dir / "chain.json").string(),
                                                                         (dir / "chain.atlas").string());
                // Lays the skeletons out ten to a row: number 37 stands at (630, 180) and the
                // last, 99, at (810, 540), within the 960 by 640 design size.
                skeleton->setPosition(static_cast<float>(i % 10) * 90, static_cast<float>(i / 10) * 60);
                skeleton->setAnimation(0, "sway", true);
                scene->addChild(skeleton);
            }
            return scene;
        },
        kFrames);
}
BENCHMARK(BM_Animate100SkeletonsOf30Bones)->Unit(benchmark::kMillisecond)->Iterations(3);

// Parses the same text in each iteration with a new reader, while the atlas and loader are built
// once outside the loop.
void BM_LoadSkeletonJson(benchmark::State& state)
{
    ge::Director::getInstance();
    const std::string json = chainJson();
    // No page image: the reader's work alone.
    const std::string atlasText = "\nabsent.png\nsize: 8,8\npart\n  xy: 0, 0\n  size: 8, 8\n";
    std::unique_ptr<skel::Atlas> atlas = skel::Atlas::createFromData(atlasText.data(), atlasText.size(), "");
    skel::AtlasAttachmentLoader loader(atlas.get());
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        skel::SkeletonJson reader(&loader);
        std::unique_ptr<skel::SkeletonData> data = reader.readSkeletonData(json.data(), json.size());
        benchmark::DoNotOptimize(data.get());
        // The sum is taken while data is still alive, so ms_per_load leaves out freeing the
        // skeleton, which the library's own timing includes.
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_load"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadSkeletonJson)->Unit(benchmark::kMillisecond);

// A chain of state.range(0) bones, each turned toward one goal by an IK
// constraint of its own: the world transforms of one frame.
std::string ikChainJson(int bones)
{
    // The goal hangs from b0 rather than from the chain's end, so turning the later bones does not
    // move it. b0 has no constraint: a call with 4 gives b0 to b3 plus the goal, and constraints
    // k1 to k3.
    std::string list = R"({"name":"b0"},{"name":"goal","parent":"b0","x":50,"y":50})", constraints;
    for (int i = 1; i < bones; ++i) {
        const std::string name = "b" + std::to_string(i);
        list += R"(,{"name":")" + name + R"(","parent":"b)" + std::to_string(i - 1) + R"(","x":1,"length":1})";
        // The first constraint is k1, so the comma starts at i = 2.
        constraints += std::string(i > 1 ? "," : "") + R"({"name":"k)" + std::to_string(i) + R"(","bones":[")" + name +
                       R"("],"target":"goal","mix":0.01})";
    }
    return R"({"bones":[)" + list + R"(],"ik":[)" + constraints + "]}";
}

void BM_PoseIkChain(benchmark::State& state)
{
    ge::Director::getInstance();
    const std::string json = ikChainJson(static_cast<int>(state.range(0)));
    const std::string atlasText = "\nabsent.png\nsize: 8,8\npart\n  xy: 0, 0\n  size: 8, 8\n";
    std::unique_ptr<skel::Atlas> atlas = skel::Atlas::createFromData(atlasText.data(), atlasText.size(), "");
    skel::AtlasAttachmentLoader loader(atlas.get());
    skel::SkeletonJson reader(&loader);
    std::unique_ptr<skel::SkeletonData> data = reader.readSkeletonData(json.data(), json.size());
    // The skeleton below is built from *data, so a failed read has to end the benchmark here, with
    // the reader's message.
    if (!data) {
        state.SkipWithError(reader.getError().c_str());
        return;
    }
    // Declared after data and the atlas, so it is destroyed before both.
    skel::Skeleton skeleton(*data);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        skeleton.updateWorldTransform();
        // Using a computed position keeps the compiler from discarding the pose.
        benchmark::DoNotOptimize(skeleton.bones.back().worldX);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_pose"] = totalMs / static_cast<double>(state.iterations());
}
// The lengths differ by a factor of about 3.9, so a cost linear in the chain would grow by about
// as much; a much larger ratio means it grows faster than the chain.
BENCHMARK(BM_PoseIkChain)->Arg(1024)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
