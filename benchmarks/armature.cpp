// Armatures under the director: 100 armatures of 30 bones (a chain, every
// bone keyed to sway, each showing an 8 x 8 sprite frame) played and drawn
// per frame, "ms_per_frame"; and reading the same export in each of its
// forms (XML, JSON, binary JSON), "ms_per_load".
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/support/GLTestContext.h"

namespace {

// The three numbers set the load of a drawn frame: 100 armatures of 30 bones are 3,000 bones to
// animate, and as many sprites.
constexpr int kBones = 30;
constexpr int kArmatures = 100;
constexpr int kFrames = 300;

// Each bone 6 along its parent; "sway" turns every bone from -0.1 to 0.1
// radians and back over 60 frames, looping.
std::string chainJson()
{
    // Bones and tracks grow in the same loop, so each track carries the name of exactly one bone.
    std::string bones, tracks;
    for (int i = 0; i < kBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        // The quotes belong to the value, because the root needs the bare word null: bone 0 gives
        // null, bone 5 gives "b4" in quotes.
        const std::string parent = i ? "\"b" + std::to_string(i - 1) + "\"" : "null";
        // The comma goes before each entry but the first, which keeps the list valid JSON. The
        // root sits at x 0 and every other bone at 6, and z is the bone's number, so no two bones
        // share a depth.
        bones += std::string(i ? "," : "") + R"({"name":")" + name + R"(","parent":)" + parent + R"(,"x":)" +
                 (i ? "6" : "0") + R"(,"z":)" + std::to_string(i) +
                 R"(,"display_data":[{"name":"part.png","displayType":0,"skin_data":[{"x":0,"y":0}]}]})";
        // The key lengths 30 + 30 + 1 add up to the movement's "dr" of 61. The last key repeats
        // the first one's angles, so the loop closes without a jump.
        tracks += std::string(i ? "," : "") + R"({"name":")" + name + R"(","dl":0,"frame_data":[)" +
                  R"({"dr":30,"kX":0.1,"kY":-0.1,"twE":1},{"dr":30,"kX":-0.1,"kY":0.1,"twE":1},)" +
                  R"({"dr":1,"kX":0.1,"kY":-0.1}]})";
    }
    // The texture's pivot is a fraction of its size here, 0.5 of 8, where the XML form gives it in
    // pixels.
    return R"({"armature_data":[{"strength":1,"version":0.3,"name":"chain","bone_data":[)" + bones +
           R"(]}],"animation_data":[{"name":"chain","mov_data":[{"name":"sway","dr":61,"to":0,"drTW":60,"lp":true,)" +
           R"("twE":0,"mov_bone_data":[)" + tracks + R"(]}]}],"texture_data":[{"name":"part","width":8,"height":8,)" +
           R"("pX":0.5,"pY":0.5}]})";
}

// The same chain in the XML form (degrees, y down).
std::string chainXml()
{
    std::string bones, tracks;
    for (int i = 0; i < kBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        // The root gets neither a parent nor an x attribute; bone 5 gets parent b4 and x 6, as in
        // the JSON.
        bones += "<b name=\"" + name + "\"" + (i ? " parent=\"b" + std::to_string(i - 1) + "\" x=\"6\"" : "") +
                 " z=\"" + std::to_string(i) + "\"><d name=\"part.png\"/></b>";
        // 0.1 radians is 5.73 degrees. With y pointing down, kX and kY carry the same sign here,
        // while the JSON gives them opposite signs. Change both forms together, or the load times
        // no longer compare the same animation.
        tracks += "<b name=\"" + name + "\" sc=\"1\" dl=\"0\">" +
                  "<f dr=\"30\" kX=\"5.73\" kY=\"5.73\" twE=\"1\"/><f dr=\"30\" kX=\"-5.73\" kY=\"-5.73\" twE=\"1\"/>" +
                  "<f dr=\"1\" kX=\"5.73\" kY=\"5.73\"/></b>";
    }
    // The pivot is in pixels: 4 of 8 is the 0.5 of the JSON form.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><skeleton name=\"chain\" version=\"1.5\"><armatures>"
           "<armature name=\"chain\">" +
           bones +
           "</armature></armatures><animations><animation name=\"chain\">"
           "<mov name=\"sway\" dr=\"61\" to=\"0\" drTW=\"60\" lp=\"1\" twE=\"0\">" +
           tracks +
           "</mov></animation></animations><TextureAtlas>"
           "<SubTexture name=\"part\" width=\"8\" height=\"8\" pX=\"4\" pY=\"4\"/></TextureAtlas></skeleton>";
}

// Writes all three forms on each call, over those of an earlier run. Each stream is a temporary
// that closes at the end of its statement, so the files are complete when the folder is returned.
std::filesystem::path writeFiles()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "armature-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "chain.ExportJson", std::ios::binary) << chainJson();
    std::ofstream(dir / "chain.xml", std::ios::binary) << chainXml();
    // The binary form is converted from the same JSON text, so the two differ in encoding and not
    // in content.
    std::ofstream(dir / "chain.csb", std::ios::binary) << ge::test::BinaryJsonFromJson::convert(chainJson());
    return dir;
}

// The skins' frame: one 8 x 8 texture in the sprite frame cache.
void addPartFrame()
{
    // Four bytes a pixel for RGBA8888, 256 in all, matching the format and size handed to the
    // texture below.
    std::vector<unsigned char> pixels(8 * 8 * 4, 200);
    auto* texture = new ge::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ge::PixelFormat::RGBA8888, 8, 8, ge::Size(8, 8));
    // The name must stay "part.png": it is what the bones' display entries ask for in every form.
    ge::SpriteFrameCache::getInstance()->addSpriteFrame(
        ge::SpriteFrame::createWithTexture(texture, ge::Rect(0, 0, 8, 8)), "part.png");
    // Gives up the reference that came with new; from here on the texture lives only as long as
    // something else holds it.
    texture->release();
}

// The order matters: the director's view comes first because the texture needs a GL context, and
// the frame and the export must both be registered before the first armature is created from them.
void BM_Animate100ArmaturesOf30Bones(benchmark::State& state)
{
    ge::Director* director = bench::startDirector("armature-bench");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const std::filesystem::path dir = writeFiles();
    addPartFrame();
    ge::studio::ArmatureDataManager::getInstance()->addArmatureFileInfo((dir / "chain.ExportJson").string());
    state.counters["ms_per_frame"] = bench::timeSceneFrames(
        state, director,
        [] {
            ge::Scene* scene = ge::Scene::create();
            for (int i = 0; i < kArmatures; ++i) {
                auto* armature = ge::studio::Armature::create("chain");
                // A null scene makes timeSceneFrames skip the run and answer -1. The cast gives
                // both returns of the lambda the same type, without which it would not compile.
                if (!armature)
                    return static_cast<ge::Scene*>(nullptr);
                // A grid of ten columns, 90 apart, and ten rows, 60 apart: armature 37 stands at
                // (650, 200) and the last one at (830, 560), inside the 960 x 640 view.
                armature->setPosition(static_cast<float>(i % 10) * 90 + 20, static_cast<float>(i / 10) * 60 + 20);
                armature->getAnimation()->play("sway");
                scene->addChild(armature);
            }
            return scene;
        },
        kFrames);
    ge::studio::ArmatureDataManager::destroyInstance();
}
// Three iterations are 900 timed frames, each iteration on a newly built scene.
BENCHMARK(BM_Animate100ArmaturesOf30Bones)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadArmatureExport(benchmark::State& state, const char* file)
{
    ge::Director::getInstance();
    const std::string path = (writeFiles() / file).string();
    ge::studio::ArmatureDataManager* manager = ge::studio::ArmatureDataManager::getInstance();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The lookup is timed along with the reading, so any work put off until the data is first
        // asked for would count too.
        manager->addArmatureFileInfo(path);
        benchmark::DoNotOptimize(manager->getArmatureData("chain"));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (!manager->getArmatureData("chain"))
            state.SkipWithError("the export did not load");
        // Takes the export out again, untimed, so that the next iteration has to read the file
        // anew.
        manager->removeArmatureFileInfo(path);
        state.ResumeTiming();
    }
    state.counters["ms_per_load"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_LoadArmatureExport, xml, "chain.xml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadArmatureExport, json, "chain.ExportJson")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadArmatureExport, binary_json, "chain.csb")->Unit(benchmark::kMillisecond);

} // namespace
