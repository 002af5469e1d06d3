// Server frames decoded to JSON text: frames and bytes per second for a mix of
// one large initial-data frame, chat lines and map updates, beside a plain
// copy of the same bytes.
#include "game/messages/Messages.h"
#include "game/messages/NetData.h"
#include "tests/game/messages/SampleBody.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using Frame = std::vector<unsigned char>;

// Every packet writes log lines; while timing they go to /dev/null so the
// terminal is not what is measured (the formatting and writes still are).
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        _saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(_saved, STDOUT_FILENO);
        close(_saved);
    }

private:
    int _saved;
};

template <class Message>
Frame frameOf(const SampleShape& shape)
{
    Message message;
    FrameBuilder body;
    writeSampleBody(message, Message::kKind, shape, body);
    FrameBuilder frame;
    frame.frame(1).packet(Message::kId, body.bytes);
    return frame.bytes;
}

enum Kind {
    kInitialData,
    kChat,
    kMap
};

const Frame& sampleFrame(Kind kind)
{
    // Initial data: 150 of each of its lists (equipment, parts, tasks, heroes,
    // ...), 4 entries in the lists inside its records.
    static const Frame initialData = frameOf<SInitialData>({150, 4, true, 0, nullptr});
    // A chat line without links.
    static const Frame chat = frameOf<SChatMessage>({0, 0, true, 0, nullptr});
    // 300 map cells and 300 owner details.
    static const Frame map = frameOf<SGetMapData>({300, 0, true, 0, nullptr});
    return kind == kInitialData ? initialData : kind == kChat ? chat : map;
}

// One initial data, then what follows it in play: 40 chat lines, 10 map updates.
std::vector<const Frame*> mix()
{
    std::vector<const Frame*> frames{&sampleFrame(kInitialData)};
    for (int i = 0; i < 40; ++i)
        frames.push_back(&sampleFrame(kChat));
    for (int i = 0; i < 10; ++i)
        frames.push_back(&sampleFrame(kMap));
    return frames;
}

void count(benchmark::State& state, const std::vector<const Frame*>& frames)
{
    int64_t bytes = 0;
    for (const Frame* frame : frames)
        bytes += static_cast<int64_t>(frame->size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}

void decode(benchmark::State& state, const std::vector<const Frame*>& frames)
{
    QuietStdout quiet;
    for (auto _ : state) {
        for (const Frame* frame : frames) {
            Frame bytes = *frame;
            std::vector<NetData::Entry> entries;
            benchmark::DoNotOptimize(NetData::getInstance()->initData(bytes, entries));
            benchmark::DoNotOptimize(entries.data());
        }
    }
    count(state, frames);
}

void BM_DecodeFrame(benchmark::State& state)
{
    decode(state, {&sampleFrame(static_cast<Kind>(state.range(0)))});
    state.SetLabel(std::to_string(sampleFrame(static_cast<Kind>(state.range(0))).size()) + " bytes");
}
BENCHMARK(BM_DecodeFrame)->ArgName("initialData0_chat1_map2")->Arg(kInitialData)->Arg(kChat)->Arg(kMap);

void BM_DecodeMix(benchmark::State& state)
{
    decode(state, mix());
}
BENCHMARK(BM_DecodeMix);

void BM_CopyMix(benchmark::State& state)
{
    const std::vector<const Frame*> frames = mix();
    for (auto _ : state) {
        for (const Frame* frame : frames) {
            Frame bytes = *frame;
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    count(state, frames);
}
BENCHMARK(BM_CopyMix);

} // namespace
