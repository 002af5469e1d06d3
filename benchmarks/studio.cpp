// Loading a studio screen of 1,000 nodes (a root, 40 groups of 24 nodes and
// their leaves) from a binary layout and the same screen from a JSON layout.
// The counter "ms_per_load" is the time of one whole build.
#include <benchmark/benchmark.h>

#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/scene/Node.h"

#include <chrono>
#include <string>

namespace {

// Two string builders describe the same tree, once as project XML and once as JSON, and a shared
// template runs a loading callable and averages its wall time. The XML is serialized to a binary
// buffer once before the loop, so that row starts from ready bytes, while the JSON row hands over
// the whole text on every load. Nodes are dropped through the autorelease pool between loads.
constexpr int kGroups = 40;
constexpr int kPerGroup = 24; // 1 + 40 x (1 + 24) = 1,001 nodes

std::string projectFile()
{
    std::string children;
    for (int g = 0; g < kGroups; ++g) {
        std::string leaves;
        // Names and tags restart in each group: leaf 3 has tag 3 and X 30 in all 40 of them.
        for (int i = 0; i < kPerGroup; ++i)
            leaves +=
                "<AbstractNodeData Name=\"leaf" + std::to_string(i) + "\" Tag=\"" + std::to_string(i) +
                "\" ctype=\"SingleNodeObjectData\"><Position X=\"" + std::to_string(i * 10) +
                "\" Y=\"5\" /><Scale ScaleX=\"1.5\" ScaleY=\"1\" /><CColor A=\"200\" R=\"255\" G=\"128\" B=\"0\" />"
                "</AbstractNodeData>";
        children += "<AbstractNodeData Name=\"group" + std::to_string(g) + "\" ZOrder=\"" + std::to_string(g) +
                    "\"><Position X=\"" + std::to_string(g) + "\" Y=\"20\" /><Children>" + leaves +
                    "</Children></AbstractNodeData>";
    }
    return "<GameFile><Content ctype=\"GameProjectContent\"><Content><ObjectData Name=\"screen\" "
           "ctype=\"GameLayerObjectData\"><Size X=\"960\" Y=\"640\" /><Children>" +
           children + "</Children></ObjectData></Content></Content></GameFile>";
}

std::string jsonFile()
{
    std::string groups;
    for (int g = 0; g < kGroups; ++g) {
        std::string leaves;
        // The comma goes before every entry but the first, since JSON allows none after the last.
        for (int i = 0; i < kPerGroup; ++i)
            leaves += std::string(i ? "," : "") + R"({"classname": "Node", "options": {"tag": )" + std::to_string(i) +
                      R"(, "x": )" + std::to_string(i * 10) +
                      R"(, "y": 5, "scaleX": 1.5, "opacity": 200, "colorG": 128, "colorB": 0, "visible": true}})";
        groups += std::string(g ? "," : "") + R"({"classname": "Node", "options": {"ZOrder": )" + std::to_string(g) +
                  R"(, "x": )" + std::to_string(g) + R"(, "y": 20, "visible": true}, "children": [)" + leaves + "]}";
    }
    return R"({"engineVersion": "3.x", "nodeTree": {"classname": "Node", "options": {"width": 960, "height": 640,
        "visible": true}, "children": [)" +
           groups + "]}}";
}

// Load takes no arguments and returns the built node, or null on failure. Nothing here releases
// the node, so it has to belong to the current autorelease pool, which is emptied after each load.
template <class Load>
void timeLoads(benchmark::State& state, Load load)
{
    double totalMs = 0;
    int loads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ge::Node* node = load();
        // The clock is read before the pool is cleared, so ms_per_load leaves out the freeing of
        // the nodes, which the benchmark's own time includes.
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++loads;
        if (!node)
            state.SkipWithError("the layout did not load");
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // With no load counted the counter is 0 instead of a division by zero.
    state.counters["ms_per_load"] = loads ? totalMs / loads : 0;
}

void BM_LoadBinaryLayoutOf1000Nodes(benchmark::State& state)
{
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(projectFile(), ge::studio::LayoutXmlSerializer::Road::Binary);
    ge::Data bytes;
    bytes.copy(builder->GetBufferPointer(), builder->GetSize());
    // The pointer and size above come from the builder, so it is released after they are used.
    serializer->releaseBuilder();
    timeLoads(state, [&] { return ge::StudioLoader::createNode(bytes, nullptr); });
}
BENCHMARK(BM_LoadBinaryLayoutOf1000Nodes)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LoadJsonLayoutOf1000Nodes(benchmark::State& state)
{
    // Built outside the timed loop, so that joining the strings does not count as loading.
    const std::string text = jsonFile();
    timeLoads(state, [&] { return ge::StudioLoader::getInstance()->loadNodeWithContent(text); });
}
BENCHMARK(BM_LoadJsonLayoutOf1000Nodes)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
