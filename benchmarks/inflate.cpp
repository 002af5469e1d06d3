// Inflate throughput of the in-memory codecs, reported in MB/s of output.
#include "engine/foundation/ZipUtils.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Texture-like data: runs of repeated pixels with some noise.
Bytes makePayload(std::size_t size)
{
    Bytes bytes(size);
    std::uint32_t x = 2463534242u;
    unsigned char value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // About one step in eight picks a new value, so runs average roughly eight bytes. The low
        // three bits decide and the top byte supplies the value; bytes before the first change
        // stay 0.
        if (x % 8 == 0)
            value = static_cast<unsigned char>(x >> 24);
        bytes[i] = value;
    }
    return bytes;
}

Bytes compress(const Bytes& input, int windowBits)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for the settings just initialised, so it must follow
    // deflateInit2. With that much room a single Z_FINISH call can write the whole stream, and the
    // resize below trims the buffer to what was produced.
    Bytes out(deflateBound(&s, input.size()) + 32);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// state.range(0): output size; state.range(1): 15 zlib, 31 gzip.
void BM_InflateMemory(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes packed = compress(makePayload(size), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The codec hands its output buffer back through this pointer and the caller frees it with
        // std::free, so each iteration also pays for the allocation. Starting from null keeps the
        // free harmless if no buffer was set.
        unsigned char* out = nullptr;
        std::int64_t length = ge::ZipUtils::inflateMemory(packed.data(), packed.size(), &out);
        benchmark::DoNotOptimize(out);
        if (length != static_cast<std::int64_t>(size))
            state.SkipWithError("inflate failed");
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
// The sizes are 64 KiB, 1 MiB and 16 MiB in the zlib format; 1 MiB is repeated as gzip so the two
// wrappers can be compared on equal output.
BENCHMARK(BM_InflateMemory)
    ->Args({64 << 10, 15})
    ->Args({1 << 20, 15})
    ->Args({16 << 20, 15})
    ->Args({1 << 20, 31})
    ->Unit(benchmark::kMicrosecond);

// Unpacking an encrypted GEZ texture: the copy and unscramble come on top of the inflate.
void BM_InflateEncryptedGEZ(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes stream = compress(makePayload(size), 15);
    // A 16-byte header goes before the zlib stream, with the unpacked size in its last four bytes,
    // most significant first: 4 << 20 is 0x00400000, stored as 0, 64, 0, 0.
    Bytes gez = {'G',
                 'E',
                 'Z',
                 'p',
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 static_cast<unsigned char>(size >> 24),
                 static_cast<unsigned char>(size >> 16),
                 static_cast<unsigned char>(size >> 8),
                 static_cast<unsigned char>(size)};
    gez.insert(gez.end(), stream.begin(), stream.end());
    // Scrambling comes last, once header and stream are both in the buffer. Every iteration passes
    // this same buffer, so the benchmark relies on inflateGEZBuffer unscrambling a copy and
    // leaving its input as it was.
    ge::ZipUtils::toggleGEZScramble(gez.data(), gez.size());
    for (auto _ : state) {
        unsigned char* out = nullptr;
        std::int64_t length = ge::ZipUtils::inflateGEZBuffer(gez.data(), gez.size(), &out);
        benchmark::DoNotOptimize(out);
        if (length != static_cast<std::int64_t>(size))
            state.SkipWithError("GEZ unpack failed");
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_InflateEncryptedGEZ)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
