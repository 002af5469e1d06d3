/*
 * Tests the FastLZ compressor and decompressor, first against each other and then with blocks
 * written by hand, which fix the format independently of the compressor. Two helpers wrap the
 * calls and turn a result of 0 into an empty vector, so failure can be tested with empty(). The
 * format has two levels, and the tests cover their different reach, the choice between them by
 * input size, and the refusal of broken blocks or too little room.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NavFixture.h"
#include "engine/navigation/FastLZ.h"

namespace fastlz = ge::fastlz;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes compressed(int level, const Bytes& in)
{
    // The buffer has the size the library gives as its upper bound, then shrinks to what was
    // written.
    Bytes out(static_cast<std::size_t>(fastlz::maxCompressedSize(static_cast<int>(in.size()))));
    const int n =
        fastlz::compress(level, in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Expands into exactly room bytes; the result is empty on failure.
Bytes expanded(const Bytes& block, int room)
{
    // The vector has one byte more than the decoder is told about, so its data pointer is valid
    // even for a room of 0.
    Bytes out(static_cast<std::size_t>(room) + 1);
    const int n = fastlz::decompress(block.data(), static_cast<int>(block.size()), out.data(), room);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes randomBytes(std::size_t n, unsigned alphabet, unsigned seed)
{
    // The standard fixes the output of mt19937, and the remainder is used instead of a
    // distribution, whose results may differ between libraries. The same arguments therefore give
    // the same bytes everywhere.
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(rng() % alphabet);
    return out;
}

// Text that repeats at near and far distances, and long runs.
Bytes mixed(std::size_t n)
{
    Bytes out = randomBytes(n, 256, 7);
    // The condition keeps each run of 2000 inside the data: a size of 3000 gets a single run at
    // the start, and a size up to 2000 gets none.
    for (std::size_t i = 0; i + 2000 < n; i += 5000)
        std::fill(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i) + 2000, 'z');
    for (std::size_t i = 30000; i + 400 < n; i += 20000)
        std::copy(out.begin() + 100, out.begin() + 500, out.begin() + static_cast<long>(i));
    return out;
}

} // namespace

TEST(FastLZ, RoundTripsAtBothLevels)
{
    // A literal control byte has five bits for the count and stores it minus one, so it covers at
    // most 32 bytes. With 33 literals a second control byte is needed.
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", Bytes{42}},
        {"two bytes", Bytes{1, 2}},
        {"short run", Bytes(3, 'a')},
        {"literal run of 33", randomBytes(33, 256, 1)},
        {"incompressible", randomBytes(5000, 256, 2)},
        {"long run", Bytes(100000, 0)},
        {"small alphabet", randomBytes(70000, 4, 3)},
        {"far repeats", mixed(200000)},
    };
    for (const auto& c : cases) {
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            const Bytes block = compressed(level, c.data);
            ASSERT_FALSE(block.empty());
            // The top three bits of the first byte hold the level minus one; the decoder has no
            // other source for it.
            EXPECT_EQ((block[0] >> 5) + 1, level);
            EXPECT_LE(block.size(), static_cast<std::size_t>(fastlz::maxCompressedSize(int(c.data.size()))));
            EXPECT_EQ(expanded(block, static_cast<int>(c.data.size())), c.data);
        }
    }
}

TEST(FastLZ, LevelTwoReachesFartherAndLongerThanLevelOne)
{
    // A block repeated 70000 bytes later is out of level 1's reach.
    Bytes data = randomBytes(80000, 256, 9);
    std::copy(data.begin(), data.begin() + 5000, data.begin() + 70000);
    const Bytes one = compressed(1, data), two = compressed(2, data);
    // The repeat saves level 2 nearly 5000 bytes; the margin of 4000 leaves room for its control
    // bytes.
    EXPECT_LT(two.size() + 4000, one.size());
    EXPECT_EQ(expanded(two, 80000), data);

    // A run of 100000 takes 379 references of 264 bytes (3 bytes each) at
    // level 1, one reference with a length chain (1 byte per 255) at level 2.
    const Bytes run(100000, 'r');
    // 100000 / 255 is about 392 chain bytes plus a few for the reference, against 379 * 3 = 1137
    // bytes at level 1.
    EXPECT_LT(compressed(2, run).size(), 400u);
    EXPECT_GT(compressed(1, run).size(), 1100u);
}

TEST(FastLZ, ChoosesTheLevelBySize)
{
    // The overload without a level switches exactly at 65536 bytes, so both sides of that border
    // are tested.
    for (const auto& [size, level] : {std::pair<int, int>{65535, 1}, {65536, 2}}) {
        const Bytes data(static_cast<std::size_t>(size), 'q');
        Bytes out(static_cast<std::size_t>(fastlz::maxCompressedSize(size)));
        const int n = fastlz::compress(data.data(), size, out.data(), static_cast<int>(out.size()));
        ASSERT_GT(n, 0);
        EXPECT_EQ((out[0] >> 5) + 1, level) << size;
    }
}

TEST(FastLZ, DecodesHandMadeBlocks)
{
    // In the overlapping case the source of the copy includes bytes that the same copy has just
    // written. It has to run forward byte by byte, since a block copy would read positions not yet
    // filled. Distances are stored minus one: an offset byte of 0x00 means one back, 0x01 two
    // back.
    const struct {
        const char* name;
        Bytes block;
        std::string expected;
    } cases[] = {
        // Literal run "abc" (control 2 = three bytes).
        {"literals", {0x02, 'a', 'b', 'c'}, "abc"},
        // "ab", then a reference of 3 bytes (control 1 << 5) one back: "abbbb".
        {"overlapping reference", {0x01, 'a', 'b', 0x20, 0x00}, "abbbb"},
        // "xy", then a long reference (control 7 << 5) of 9 + 1 bytes two back.
        {"long reference", {0x01, 'x', 'y', 0xE0, 0x01, 0x01}, "xyxyxyxyxyxy"},
        // Level 2 (top bits 001): "k", then 9 + 255 + 1 bytes one back.
        {"level 2 length chain", {0x20, 'k', 0xE0, 0xFF, 0x01, 0x00}, std::string(266, 'k')},
        // Level 2 far reference: distance 8191 + 1 + 0 read from the two extra bytes.
        {"level 2 far escape",
         [] {
             Bytes b;
             // This writes 256 literal runs of 32 bytes, 8192 in total. The first control byte is
             // 0x3F, not 0x1F, because it also carries the level 2 mark.
             for (int i = 0; i < 8192; i += 32) {
                 b.push_back(i == 0 ? 0x3F : 0x1F);
                 for (int k = 0; k < 32; ++k)
                     b.push_back(static_cast<unsigned char>(k == 0 && i == 0 ? 'F' : '.'));
             }
             // 0x3F is a reference of three bytes with all five high offset bits set, and 0xFF
             // completes the offset 8191, the sign that two more bytes follow. They are zero, so
             // the distance is 8192, back to the "F".
             b.insert(b.end(), {0x3F, 0xFF, 0x00, 0x00});
             return b;
         }(),
         "F" + std::string(8191, '.') + "F.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes out = expanded(c.block, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
}

TEST(FastLZ, RefusesMalformedBlocks)
{
    // The first group breaks off inside a control sequence or points outside the data: offset 0x05
    // means six back when one byte has been written. The last three rows are well formed at the
    // start but need too much room: 0xF0 asks for 9 + 240 bytes with room for 100, and four chain
    // bytes of 255 already pass 300.
    const struct {
        const char* name;
        Bytes block;
        int room;
    } cases[] = {
        {"empty", {}, 16},
        {"level 3", {0x40, 'a'}, 16},
        {"literal run past the input", {0x05, 'a', 'b'}, 16},
        {"reference before the start", {0x00, 'a', 0x20, 0x05}, 16},
        {"reference missing its offset", {0x00, 'a', 0x20}, 16},
        {"long reference missing its length", {0x00, 'a', 0xE0}, 16},
        {"far escape missing its bytes", {0x20, 'a', 0x3F, 0xFF, 0x00}, 16},
        {"output larger than the room", {0x02, 'a', 'b', 'c'}, 2},
        {"reference larger than the room", {0x00, 'a', 0xE0, 0xF0, 0x00}, 100},
        {"level 2 length chain beyond the room", {0x20, 'a', 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(expanded(c.block, c.room).empty());
    }
}

TEST(FastLZ, CompressRefusesWhatDoesNotFit)
{
    // Random bytes offer next to no repeats, and every 32 literals cost a control byte, so the
    // result would be longer than the input and cannot fit into 999 bytes.
    const Bytes data = randomBytes(1000, 256, 4);
    Bytes out(999);
    EXPECT_EQ(fastlz::compress(1, data.data(), 1000, out.data(), 999), 0);
    EXPECT_EQ(fastlz::compress(3, data.data(), 1000, out.data(), 999), 0);
    EXPECT_EQ(fastlz::compress(1, data.data(), 0, out.data(), 999), 0);
}

TEST(FastLZ, SeedsTheDecoderFuzzer)
{
    // Level 1 and level 2 blocks, each after its room (4 bytes, little-endian).
    for (int level : {1, 2}) {
        // The two sizes lie on either side of the 65536 border used when the level is chosen by
        // size.
        const Bytes data = mixed(level == 1 ? 3000 : 90000);
        const Bytes block = compressed(level, data);
        std::string seed(4, '\0');
        const std::uint32_t room = static_cast<std::uint32_t>(data.size());
        std::memcpy(&seed[0], &room, 4);
        seed.append(block.begin(), block.end());
        ge::test::keepAsFuzzSeedIn("fastlz", "level" + std::to_string(level), seed);
        // Decoding the block with the same room that went into the seed shows that the seed is a
        // valid starting point.
        EXPECT_EQ(expanded(block, static_cast<int>(room)), data);
    }
}
