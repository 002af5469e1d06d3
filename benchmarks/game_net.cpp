// The game's serialiser and HTTP codec: JSON text of a large object each way,
// and scrambling packet bodies (each scramble writes its two log lines).

#include "game/net/CJsonSerialize.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketBuffer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fields are registered by the address of this object's own members, so an item has to stay where
// it was built; Large therefore holds its items through pointers.
struct Item : CJsonSerialize {
    Item() { registerFields(); }
    void registerFields() override
    {
        registerField("id", kInt32, &id);
        registerField("level", kUInt8, &level);
        registerField("name", kString, &name);
        // The last argument is the type of the elements and must agree with the vector's int16_t.
        registerField("stats", kVector, &stats, kInt16);
    }
    int32_t id = 42;
    uint8_t level = 7;
    std::string name = "Iron sword of the north";
    std::vector<int16_t> stats{1, 2, 3, 4, 5, 6};
};

// A message-sized object: scalars, texts and a list of 100 records.
struct Large : CJsonSerialize {
    Large()
    {
        for (int i = 0; i < 100; ++i)
            items.emplace_back(new Item);
        registerFields();
    }
    void registerFields() override
    {
        registerField("power", kInt32, &power);
        registerField("title", kString, &title);
        registerField("ids", kVector, &ids, kInt32);
        registerField("items", kVector, &items, kRecord);
    }
    // Supplies the record to fill when a list of records is read. The name can be ignored because
    // items is the only such list.
    CJsonSerialize* createElement(const std::string&) override { return new Item; }
    int32_t power = 123456;
    std::string title = "Lord of the eastern marches";
    std::vector<int32_t> ids = std::vector<int32_t>(50, 9);
    std::vector<std::unique_ptr<CJsonSerialize>> items;
};

void BM_ToJsonText(benchmark::State& state)
{
    Large large;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = large.toJsonText();
        // Adds up the text really produced, so the throughput is in bytes of JSON.
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ToJsonText);

void BM_FromJson(benchmark::State& state)
{
    const std::string text = Large().toJsonText();
    for (auto _ : state) {
        Large target;
        // The constructor has already made 100 items; clearing them lets the reading start from an
        // empty list. Both steps are inside the timed loop.
        target.items.clear();
        benchmark::DoNotOptimize(target.fromJson(text.c_str()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FromJson);

void BM_ScrambleBody(benchmark::State& state)
{
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    // The key is set once before the loop, so the timing holds only the coding and the framing.
    codec->setKeyBytes(std::vector<unsigned char>(64, 0x5A));
    std::vector<unsigned char> packet(PacketBuffer::kCapacity, 0x11);
    // Each buffer has one byte more than the one before it: a packet of n bytes is coded into n +
    // 1, and the body gets n + 2.
    std::vector<unsigned char> coded(packet.size() + 1), body(packet.size() + 2);
    const int length = static_cast<int>(packet.size());
    for (auto _ : state) {
        // The second step takes the length this call returns, not the packet's own length.
        const int n = httpPostDataCode(coded.data(), packet.data(), length, true);
        benchmark::DoNotOptimize(HttpPostFrontPacket(body.data(), coded.data(), n));
    }
    // Counts the plain packet's bytes, without the extra ones of the later stages.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_ScrambleBody);

} // namespace
