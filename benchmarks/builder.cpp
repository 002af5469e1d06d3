// Reading a builder document of 1,000 nodes (sprites, labels and layers in
// nested groups, a third of them animated in one sequence) into a node tree
// and starting its auto-play sequence, "ms_per_load".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Director.h"
#include "engine/scene/Node.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/support/GLTestContext.h"

namespace {

using namespace ge::test::builder;

constexpr int kGroups = 50;
constexpr int kPerGroup = 19; // + the group itself: 20 nodes a group, 1,000 in all

std::string thousandNodes()
{
    Document d;
    d.sequences = {sequence("idle", 0, 2, 0)};
    // Auto-play picks sequence 0, the same number under which the sprites file their keyframes
    // below.
    d.autoPlay = 0;
    d.root = node("GELayer", {size("contentSize", 100, 100, 1)});
    for (int g = 0; g < kGroups; ++g) {
        // Groups stand in ten columns, 10 apart, and five rows, 20 apart: group 37 is at (70, 60).
        // The group number doubles as its tag.
        NodeRecord group =
            node("GENode", {position(static_cast<float>(g % 10) * 10, static_cast<float>(g / 10) * 20, 4),
                            integer(kInteger, "tag", g)});
        for (int i = 0; i < kPerGroup; ++i) {
            NodeRecord child;
            // Of 19 children, 7 are sprites, 6 labels and 6 layers. Only the sprites are animated,
            // which makes 350 timelines before the last leaf is dropped.
            switch (i % 3) {
            case 0:
                child = node("GESprite", {position(i * 3.5f, 4, 0), byteProperty("opacity", 200),
                                          color3("color", 255, 128, 64), flip(i % 2 == 0, false)});
                // Turns the sprite from 0 to 90 degrees between its keys at 0 and 2.
                child.animations[0] = {
                    AnimatedProperty{"rotation", kDegrees, {{0, floatValue(0)}, {2, floatValue(90)}}}};
                // The plain value of the animated property equals its first key, so the sprite
                // starts from the same angle either way.
                child.properties.push_back(number(kDegrees, "rotation", 0));
                break;
            case 1:
                child =
                    node("GELabelTTF", {position(i * 3.5f, 8, 0), text(kText, "string", "item " + std::to_string(i)),
                                        scaledFloat("fontSize", 14)});
                break;
            default:
                child = node("GELayerColor", {position(i * 3.5f, 0, 0), size("contentSize", 8, 8),
                                              color3("color", 10, 20, 30), byteProperty("opacity", 128)});
                break;
            }
            group.children.push_back(child);
        }
        // The root takes a copy, so a group must have all its children by now. The leaf dropped
        // below comes off the root's copy, and is a sprite, since 18 % 3 is 0.
        d.root.children.push_back(group);
    }
    // The root plus 50 groups of 20 is 1,001; drop one leaf to make it 1,000.
    d.root.children.back().children.pop_back();
    return encode(d);
}

// The started timelines hold their nodes: stop them so each tree goes.
void stopAll(ge::Node* node)
{
    // Works down from the given node, because each animated sprite runs its own actions and
    // stopping a parent's does not stop its children's.
    node->stopAllActions();
    for (ge::Node* child : node->getChildren())
        stopAll(child);
}

void BM_LoadThousandNodeDocument(benchmark::State& state)
{
    // Sprites and labels need a GL context for their textures, so it has to exist before the first
    // load.
    ge::test::useGLContext();
    ge::Director::getInstance();
    // Encoded once, outside the loop, so only reading is measured.
    const std::string bytes = thousandNodes();
    auto data = std::make_shared<ge::Data>();
    data->copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new reader for each load, so its construction is part of the figure.
        auto* reader = new ge::builder::BuilderReader(ge::builder::NodeLoaderLibrary::getInstance());
        ge::Node* root = reader->loadFromData(data, nullptr, ge::Size(960, 640));
        benchmark::DoNotOptimize(root);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (root)
            stopAll(root);
        // Teardown runs in this order after the clock is read: stop the actions, drop the reader,
        // then empty the pool, so one tree is gone before the next is built.
        reader->release();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Leaves the teardown out, unlike the benchmark's own time column, as the loop never pauses
    // the timer.
    state.counters["ms_per_load"] = totalMs / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadThousandNodeDocument)->Unit(benchmark::kMillisecond);

} // namespace
