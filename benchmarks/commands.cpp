// Building command packets from script JSON: every command once per round.

#include "game/commands/CommandSwitch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One text for all commands: each takes the members it knows, the rest
// default. Covers scalars of every width, texts, and lists of each kind.
const char* const kSampleJson =
    R"({"id":"123456789012","type":3,"x":120,"y":-45,"width":10,"height":8,"team":[101,102,103,104,105],)"
    R"("hero":7,"index":2,"count":5,"name":"Commander","itemId":3001,"heroId":"987654321","useGold":1,)"
    R"("ids":[11,12,13],"page":1,"notice":"Welcome to the family","memberIds":[21,22],"qualitys":[1,2,3],)"
    R"("data":[1,2,3,4,5,6,7,8],"user":"player","pwd":"secret","platform":"host","time":"1700000000"})";

std::vector<int> httpIds()
{
    std::vector<int> ids = {400, 401};
    for (int id = 498; id <= 727; ++id)
        ids.push_back(id);
    return ids;
}

void buildEveryCommand(benchmark::State& state, const char* json)
{
    const std::vector<int> ids = httpIds();
    for (auto _ : state) {
        for (int id : ids) {
            unsigned char* packet = nullptr;
            int length = 0;
            buildHttpCommandPacket(id, json, &packet, &length);
            benchmark::DoNotOptimize(packet);
            delete[] packet;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}

void BM_BuildEveryCommand(benchmark::State& state)
{
    buildEveryCommand(state, kSampleJson);
}
BENCHMARK(BM_BuildEveryCommand);

// The same without JSON to speak of: what constructing and writing cost.
void BM_BuildEveryCommandFromEmptyObject(benchmark::State& state)
{
    buildEveryCommand(state, "{}");
}
BENCHMARK(BM_BuildEveryCommandFromEmptyObject);

} // namespace
