// Audio: starting and stopping short effects on both roads, decoding long
// compressed files, and the CPU the refill thread takes while music streams.
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/audio/AudioDecoder.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/support/MainThreadPump.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

using ge::experimental::AudioEngine;

namespace {

// Made on first use and kept until the program ends, so files written by one benchmark stay valid
// for the others.
ge::test::ScratchFolder& folder()
{
    static ge::test::ScratchFolder dir;
    return dir;
}

// The lambda runs on the first call only, so the file is written once and later calls just return
// its path.
const std::string& shortEffect()
{
    static const std::string path = [] {
        std::string p = folder().file("click.wav");
        ge::test::writeToneWav(p, 44100, 1, 0.05);
        return p;
    }();
    return path;
}

// 60 s of stereo music in a compressed container; empty when the encoder is missing.
std::string minuteOf(const char* name, int format)
{
    const std::string path = folder().file(name);
    // 44100 * 60 is 2,646,000 frames, one minute at 44,100 frames a second.
    const auto samples = ge::test::toneSamples(44100, 2, 44100 * 60, 440.0, 0.4);
    return ge::test::writeEncoded(path, format, 44100, 2, samples) ? path : std::string();
}

// Reads either the whole process's CPU clock or the calling thread's. Nanoseconds become the
// fraction: 2 s and 500,000,000 ns give 2.5.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The output is switched before the engine is fetched and switched back after it has ended, so the
// engine runs on the loopback from start to finish. Preloading keeps the first read of the file
// out of the timed loop.
void SimpleEngineEffectStartStop(benchmark::State& state)
{
    ge::host::AudioOutput::useLoopback(44100);
    auto* engine = simpleaudio::SimpleAudioEngine::getInstance();
    engine->preloadEffect(shortEffect().c_str());
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const unsigned int id = engine->playEffect(shortEffect().c_str());
            engine->stopEffect(id);
        }
    }
    // An item is one start and stop, so the reported rate is pairs a second.
    state.SetItemsProcessed(state.iterations() * 1000);
    simpleaudio::SimpleAudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}
BENCHMARK(SimpleEngineEffectStartStop)->Unit(benchmark::kMillisecond);

void AudioEngineEffectStartStop(benchmark::State& state)
{
    ge::host::AudioOutput::useLoopback(44100);
    bool loaded = false;
    AudioEngine::preload(shortEffect(), [&](bool) { loaded = true; });
    // The load answers through a callback that writes to a local variable, so wait for it here:
    // the loop then starts with the effect loaded.
    ge::test::pumpUntil([&] { return loaded; });
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int id = AudioEngine::play2d(shortEffect());
            AudioEngine::stop(id);
            // True for i = 19, 39 and so on up to 999, which is 50 updates in 1,000 starts, so no
            // more than 20 stopped sounds pile up between updates.
            if (i % 20 == 19)
                scheduler->update(0.05f); // the back end frees the stopped sources
        }
        scheduler->update(0.05f);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    AudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}
BENCHMARK(AudioEngineEffectStartStop)->Unit(benchmark::kMillisecond);

// Decodes the file from start to end in each iteration. An empty path is minuteOf's sign that the
// encoder is missing, and skips the benchmark.
void decodeWhole(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("encoder not available");
        return;
    }
    // Room for 4,096 stereo frames; the count passed to read is in frames, half the number of
    // samples.
    std::vector<std::int16_t> chunk(4096 * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // A new decoder each time starts at the beginning of the file, and makes opening part of
        // the measured cost.
        ge::host::AudioDecoder decoder;
        decoder.open(path);
        std::int64_t got;
        while ((got = decoder.read(chunk.data(), 4096)) > 0)
            frames += got;
    }
    // A stereo frame of 16-bit samples is 4 bytes, so this counts decoded sound and not compressed
    // input.
    state.SetBytesProcessed(frames * 4);
    // Seconds of sound divided by the time measured: a minute decoded in 0.2 s reads as 300.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

void DecodeMinuteOfOgg(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the slow encoding to one run, outside the timed loop.
    static const std::string path = minuteOf("minute.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    decodeWhole(state, path);
}
BENCHMARK(DecodeMinuteOfOgg)->Unit(benchmark::kMillisecond);

void DecodeMinuteOfMp3(benchmark::State& state)
{
    static const std::string path = minuteOf("minute.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    decodeWhole(state, path);
}
BENCHMARK(DecodeMinuteOfMp3)->Unit(benchmark::kMillisecond);

// Streams an Ogg file for two seconds of real time, mixing 0.1 s every
// 0.1 s on this thread; the CPU of every other thread (the refill thread,
// the idle loading pool) over the wall time is the refill share.
void StreamingRefillCpuShare(benchmark::State& state)
{
    static const std::string path = minuteOf("stream.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    if (path.empty()) {
        state.SkipWithError("encoder not available");
        return;
    }
    ge::host::AudioOutput::useLoopback(44100);
    for (auto _ : state) {
        const int id = AudioEngine::play2d(path, true);
        // The clocks are read only after this wait, so opening the stream stays out of the share.
        ge::test::pumpUntil([&] { return AudioEngine::getState(id) == 1; });
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        std::vector<float> mix(4410 * 2);
        for (int step = 1; step <= 20; ++step) {
            ge::host::AudioOutput::render(mix.data(), 4410);
            ge::Director::getInstance()->getScheduler()->update(0.1f);
            // Waking times are counted from the start, so a late step does not delay the ones
            // after it: step 7 aims at 700 ms whatever the earlier steps took.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * step));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // What the process used less what this thread used. If they took 0.05 s and 0.03 s over 2
        // s of wall time, the share is 1 percent.
        const double others =
            (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0);
        state.counters["refill_cpu_share_pct"] = 100.0 * others / wall;
        AudioEngine::stop(id);
    }
    AudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}
// One pass already takes two seconds, and each pass would overwrite the counter of the one before.
BENCHMARK(StreamingRefillCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
