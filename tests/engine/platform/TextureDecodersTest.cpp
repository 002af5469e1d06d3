#include "engine/platform/TextureDecoders.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ge;

namespace {

using Bytes = std::vector<unsigned char>;
using RGBA = std::array<int, 4>;

RGBA pixelAt(const Bytes& out, int width, int x, int y)
{
    const unsigned char* p = out.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Colour part of a block: two little-endian 565 colours and the index word
// with pixel i's 2-bit index at bits 2i.
Bytes colourBlock(unsigned c0, unsigned c1, std::uint32_t indices)
{
    return {Bytes::value_type(c0 & 0xFF),     Bytes::value_type(c0 >> 8),      Bytes::value_type(c1 & 0xFF),
            Bytes::value_type(c1 >> 8),       Bytes::value_type(indices),      Bytes::value_type(indices >> 8),
            Bytes::value_type(indices >> 16), Bytes::value_type(indices >> 24)};
}

// Pixels 0..3 of the top row use indices 0, 1, 2, 3.
constexpr std::uint32_t kRamp = 0xE4;

} // namespace

TEST(S3TCDecoder, DXT1FourAndThreeColourPalettes)
{
    Bytes out(16 * 4);
    // c0 red > c1 blue: four colours, entries 2 and 3 at thirds ((2a + b) * 21) >> 6.
    ASSERT_TRUE(decodeS3TC(colourBlock(0xF800, 0x001F, kRamp).data(), 8, out.data(), 4, 4, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (RGBA{248, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (RGBA{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (RGBA{162, 0, 81, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{81, 0, 162, 255}));
    EXPECT_EQ(pixelAt(out, 4, 0, 3), (RGBA{248, 0, 0, 255}));

    // c0 <= c1: entry 2 is the mean, entry 3 transparent black.
    ASSERT_TRUE(decodeS3TC(colourBlock(0x001F, 0xF800, kRamp).data(), 8, out.data(), 4, 4, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (RGBA{124, 0, 124, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{0, 0, 0, 0}));
}

TEST(S3TCDecoder, GreenRepeatsItsTopBits)
{
    Bytes out(16 * 4);
    ASSERT_TRUE(decodeS3TC(colourBlock(0x07E0, 0x0020, 0).data(), 8, out.data(), 4, 4, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (RGBA{0, 255, 0, 255}));
}

TEST(S3TCDecoder, DXT3UsesFourColoursAndExplicitAlpha)
{
    // Alpha nibbles 0, 1, ..., 15 in pixel order.
    Bytes block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Bytes colours = colourBlock(0x001F, 0xF800, kRamp);
    block.insert(block.end(), colours.begin(), colours.end());
    Bytes out(16 * 4);
    ASSERT_TRUE(decodeS3TC(block.data(), 16, out.data(), 4, 4, S3TCKind::DXT3));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (RGBA{81, 0, 162, 2 * 17}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{162, 0, 81, 3 * 17}));
    EXPECT_EQ(pixelAt(out, 4, 3, 3)[3], 255);
}

TEST(S3TCDecoder, DXT5AlphaRamps)
{
    // Pixel i takes code i & 7: 48 bits of 3-bit codes 0..7, 0..7.
    std::uint64_t codes = 0;
    for (int i = 0; i < 16; ++i)
        codes |= std::uint64_t(i & 7) << (3 * i);
    auto dxt5 = [&](int a0, int a1) {
        Bytes block = {Bytes::value_type(a0), Bytes::value_type(a1)};
        for (int i = 0; i < 6; ++i)
            block.push_back((codes >> (8 * i)) & 0xFF);
        const Bytes colours = colourBlock(0xFFFF, 0xFFFF, 0);
        block.insert(block.end(), colours.begin(), colours.end());
        Bytes out(16 * 4);
        EXPECT_TRUE(decodeS3TC(block.data(), block.size(), out.data(), 4, 4, S3TCKind::DXT5));
        std::vector<int> alphas;
        for (int i = 0; i < 8; ++i)
            alphas.push_back(out[i * 4 + 3]);
        return alphas;
    };
    EXPECT_EQ(dxt5(255, 0), (std::vector<int>{255, 0, 218, 182, 145, 109, 72, 36}));
    EXPECT_EQ(dxt5(0, 255), (std::vector<int>{0, 255, 51, 102, 153, 204, 0, 255}));
}

TEST(S3TCDecoder, SmallAndOddLevels)
{
    // 2 x 2 and 1 x 1 levels take the top-left pixels of their one block.
    Bytes block = colourBlock(0xF800, 0x001F, 0x00000004); // pixel 1 uses index 1
    Bytes out(4 * 4, 0xAA);
    ASSERT_TRUE(decodeS3TC(block.data(), 8, out.data(), 2, 2, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(out, 2, 0, 0), (RGBA{248, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 2, 1, 0), (RGBA{0, 0, 248, 255}));
    Bytes one(4, 0xAA);
    ASSERT_TRUE(decodeS3TC(block.data(), 8, one.data(), 1, 1, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(one, 1, 0, 0), (RGBA{248, 0, 0, 255}));

    // Six pixels wide: two blocks per row, the second one's first two columns.
    Bytes two = colourBlock(0xF800, 0xF800, 0);
    const Bytes blue = colourBlock(0x001F, 0x001F, 0);
    two.insert(two.end(), blue.begin(), blue.end());
    Bytes wide(6 * 4 * 4);
    ASSERT_TRUE(decodeS3TC(two.data(), two.size(), wide.data(), 6, 4, S3TCKind::DXT1));
    EXPECT_EQ(pixelAt(wide, 6, 3, 1), (RGBA{248, 0, 0, 255}));
    EXPECT_EQ(pixelAt(wide, 6, 4, 1), (RGBA{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(wide, 6, 5, 3), (RGBA{0, 0, 248, 255}));
}

TEST(ATCDecoder, ModeZeroAndModeOnePalettes)
{
    Bytes out(16 * 4);
    // Word 0 (mode 0): its bits 10..14 go to the third byte; word 1: bits 0..4 to the first.
    ASSERT_TRUE(decodeATC(colourBlock(0x7C00, 0x001F, kRamp).data(), 8, out.data(), 4, 4, ATCKind::RGB));
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (RGBA{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (RGBA{81, 0, 162, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (RGBA{162, 0, 81, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{248, 0, 0, 255}));

    // Mode 1: zero entry (transparent), colour 0 - colour 1 / 4, colour 0, colour 1.
    ASSERT_TRUE(decodeATC(colourBlock(0xFC00, 0xF800, kRamp).data(), 8, out.data(), 4, 4, ATCKind::RGB));
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (RGBA{0, 0, 186, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (RGBA{0, 0, 248, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{0, 0, 248, 255}));
}

TEST(ATCDecoder, GreenFieldsOfBothWords)
{
    Bytes out(16 * 4);
    // Word 0 green is bits 4..9 with bits 8..9 repeated; word 1 green bits 5..10 with 9..10 repeated.
    ASSERT_TRUE(decodeATC(colourBlock(0x03F0, 0x07E0, 0xC0).data(), 8, out.data(), 4, 4, ATCKind::RGB));
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (RGBA{16 << 3, 255, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (RGBA{0, 255, 0, 255}));
}

TEST(ATCDecoder, AlphaBlocksAsInS3TC)
{
    Bytes block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Bytes colours = colourBlock(0x7C00, 0x001F, 0);
    block.insert(block.end(), colours.begin(), colours.end());
    Bytes out(16 * 4);
    ASSERT_TRUE(decodeATC(block.data(), 16, out.data(), 4, 4, ATCKind::EXPLICIT_ALPHA));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (RGBA{0, 0, 248, 17}));

    Bytes interpolated = {255, 0, 0, 0, 0, 0, 0, 0};
    interpolated[2] = 1; // pixel 0 code 1 -> alpha1 = 0; the rest code 0 -> 255
    interpolated.insert(interpolated.end(), colours.begin(), colours.end());
    ASSERT_TRUE(decodeATC(interpolated.data(), 16, out.data(), 4, 4, ATCKind::INTERPOLATED_ALPHA));
    EXPECT_EQ(pixelAt(out, 4, 0, 0)[3], 0);
    EXPECT_EQ(pixelAt(out, 4, 1, 0)[3], 255);
}

TEST(BlockDecoders, RefuseInputShorterThanTheBlocks)
{
    Bytes out(8 * 8 * 4, 0x5A);
    const Bytes blocks(4 * 16 - 1);
    // Table: (kind, bytes per block) for an 8 x 8 level of four blocks.
    EXPECT_FALSE(decodeS3TC(blocks.data(), 4 * 8 - 1, out.data(), 8, 8, S3TCKind::DXT1));
    EXPECT_FALSE(decodeS3TC(blocks.data(), 4 * 16 - 1, out.data(), 8, 8, S3TCKind::DXT3));
    EXPECT_FALSE(decodeS3TC(blocks.data(), 4 * 16 - 1, out.data(), 8, 8, S3TCKind::DXT5));
    EXPECT_FALSE(decodeATC(blocks.data(), 4 * 8 - 1, out.data(), 8, 8, ATCKind::RGB));
    EXPECT_FALSE(decodeATC(blocks.data(), 4 * 16 - 1, out.data(), 8, 8, ATCKind::EXPLICIT_ALPHA));
    EXPECT_FALSE(decodeATC(blocks.data(), 4 * 16 - 1, out.data(), 8, 8, ATCKind::INTERPOLATED_ALPHA));
    EXPECT_EQ(decodeETC1(blocks.data(), 4 * 8 - 1, out.data(), 8, 8, 3, 24), -1);
    EXPECT_EQ(decodePVRTC(blocks.data(), 4 * 8 - 1, 8, 8, out.data(), false), -1);
    for (unsigned char b : out)
        ASSERT_EQ(b, 0x5A) << "a refused decode wrote output";
}

// ---- ETC1 ----

namespace {

// Individual mode: R1 = 0xA, R2 = 0x5, green and blue 0; table 0 for
// sub-block 0 and 1 for sub-block 1; flip as given; all indices 0.
Bytes etcIndividualBlock(bool flip)
{
    return {0xA5, 0x00, 0x00, Bytes::value_type(0x04 | (flip ? 1 : 0)), 0, 0, 0, 0};
}

std::array<int, 3> rgbAt(const Bytes& out, int stride, int x, int y)
{
    const unsigned char* p = out.data() + y * stride + x * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(ETC1Decoder, IndividualModeSubBlocksAndModifiers)
{
    Bytes block = etcIndividualBlock(false);
    // Pixel (0,0): index 3 (-8); pixel (1,2): index 2 (-2). Pixel i = x * 4 + y;
    // its high bit is bit 16 + i and its low bit bit i of the big-endian word.
    block[5] = 0x01 | 0x40;
    block[7] = 0x01;
    Bytes out(4 * 4 * 3);
    ASSERT_EQ(decodeETC1(block.data(), 8, out.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgbAt(out, 12, 1, 0), (std::array<int, 3>{172, 2, 2})); // 0xAA + 2
    EXPECT_EQ(rgbAt(out, 12, 2, 0), (std::array<int, 3>{90, 5, 5})); // 0x55 + 5
    EXPECT_EQ(rgbAt(out, 12, 0, 0), (std::array<int, 3>{162, 0, 0})); // 0xAA - 8, clamped green
    EXPECT_EQ(rgbAt(out, 12, 1, 2), (std::array<int, 3>{168, 0, 0})); // 0xAA - 2

    // Flipped: the sub-blocks are the top and bottom halves.
    const Bytes flipped = etcIndividualBlock(true);
    ASSERT_EQ(decodeETC1(flipped.data(), 8, out.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgbAt(out, 12, 3, 1), (std::array<int, 3>{172, 2, 2}));
    EXPECT_EQ(rgbAt(out, 12, 0, 2), (std::array<int, 3>{90, 5, 5}));
}

TEST(ETC1Decoder, DifferentialMode)
{
    // R1 = 16 (5 bits) -> 132; delta -1 -> 15 -> 123; table 0 (+2).
    const Bytes block = {0x87, 0x00, 0x00, 0x02, 0, 0, 0, 0};
    Bytes out(4 * 4 * 3);
    ASSERT_EQ(decodeETC1(block.data(), 8, out.data(), 4, 4, 3, 12), 0);
    EXPECT_EQ(rgbAt(out, 12, 0, 0), (std::array<int, 3>{134, 2, 2}));
    EXPECT_EQ(rgbAt(out, 12, 3, 3), (std::array<int, 3>{125, 2, 2}));
}

TEST(ETC1Decoder, ClippedEdgesRespectTheStride)
{
    // 5 x 5 reads 2 x 2 blocks and writes 5 pixels per row at a 16-byte stride.
    Bytes blocks;
    for (int i = 0; i < 4; ++i) {
        const Bytes b = etcIndividualBlock(false);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    const int stride = 16;
    Bytes out(stride * 6, 0xEE);
    ASSERT_EQ(decodeETC1(blocks.data(), blocks.size(), out.data(), 5, 5, 3, stride), 0);
    EXPECT_EQ(rgbAt(out, stride, 4, 4), (std::array<int, 3>{172, 2, 2}));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(out[y * stride + 15], 0xEE) << "row " << y << " wrote past its 5 pixels";
    EXPECT_EQ(out[5 * stride], 0xEE);
}

TEST(ETC1Decoder, RGB565AndPixelSizes)
{
    const Bytes block = etcIndividualBlock(false);
    Bytes out(4 * 4 * 2);
    ASSERT_EQ(decodeETC1(block.data(), 8, out.data(), 4, 4, 2, 8), 0);
    // (172, 2, 2): low byte ((2 >> 2) << 5 | 2 >> 3) = 0, high byte (172 & 0xF8) | (2 >> 5) = 168.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 168);
    EXPECT_EQ(decodeETC1(block.data(), 8, out.data(), 4, 4, 4, 16), -1);
}

TEST(PKMHeader, Validation)
{
    auto header = [](const char* magic, int format, int ew, int eh, int w, int h) {
        Bytes b(magic, magic + 6);
        for (int v : {format, ew, eh, w, h}) {
            b.push_back((v >> 8) & 0xFF);
            b.push_back(v & 0xFF);
        }
        return b;
    };
    EXPECT_TRUE(isValidPKMHeader(header("PKM 10", 0, 8, 8, 5, 7).data()));
    EXPECT_EQ(getPKMWidth(header("PKM 10", 0, 8, 8, 5, 7).data()), 5);
    EXPECT_EQ(getPKMHeight(header("PKM 10", 0, 8, 8, 5, 7).data()), 7);
    EXPECT_FALSE(isValidPKMHeader(header("PKM 20", 0, 8, 8, 8, 8).data()));
    EXPECT_FALSE(isValidPKMHeader(header("PKM 10", 1, 8, 8, 8, 8).data()));
    EXPECT_FALSE(isValidPKMHeader(header("PKM 10", 0, 8, 8, 4, 8).data())); // 4 too small
    EXPECT_FALSE(isValidPKMHeader(header("PKM 10", 0, 4, 8, 5, 8).data())); // encoded below width
}

// ---- PVRTC ----

namespace {

struct PvrtcWord {
    std::uint32_t modulation;
    std::uint32_t colour;
};

Bytes pvrtcWords(const std::vector<PvrtcWord>& words)
{
    Bytes b;
    for (const PvrtcWord& w : words) {
        for (std::uint32_t v : {w.modulation, w.colour})
            for (int i = 0; i < 4; ++i)
                b.push_back((v >> (8 * i)) & 0xFF);
    }
    return b;
}

// Opaque colours: A red (its low bit is the mode flag), B blue.
constexpr std::uint32_t kRedAndBlue = 0x801F0000u | 0xFC00u;

} // namespace

TEST(PVRTCDecoder, UniformWordsAndModulation)
{
    Bytes out(8 * 8 * 4);
    // Modulation 0 everywhere: colour A.
    Bytes words = pvrtcWords(std::vector<PvrtcWord>(4, {0, kRedAndBlue}));
    EXPECT_EQ(decodePVRTC(words.data(), words.size(), 8, 8, out.data(), false), 32);
    EXPECT_EQ(pixelAt(out, 8, 5, 3), (RGBA{255, 0, 0, 255}));
    // All 3s: colour B.
    words = pvrtcWords(std::vector<PvrtcWord>(4, {0xFFFFFFFFu, kRedAndBlue}));
    decodePVRTC(words.data(), words.size(), 8, 8, out.data(), false);
    EXPECT_EQ(pixelAt(out, 8, 0, 7), (RGBA{0, 0, 255, 255}));
    // Punch-through mode (flag in colour A), value 2: half of each, alpha 0.
    words = pvrtcWords(std::vector<PvrtcWord>(4, {0xAAAAAAAAu, kRedAndBlue | 1}));
    decodePVRTC(words.data(), words.size(), 8, 8, out.data(), false);
    EXPECT_EQ(pixelAt(out, 8, 2, 6), (RGBA{127, 0, 127, 0}));
    // Value 1 in the standard mode weights B by 3/8.
    words = pvrtcWords(std::vector<PvrtcWord>(4, {0x55555555u, kRedAndBlue}));
    decodePVRTC(words.data(), words.size(), 8, 8, out.data(), false);
    EXPECT_EQ(pixelAt(out, 8, 2, 6), (RGBA{159, 0, 95, 255}));
}

TEST(PVRTCDecoder, BilinearColoursAcrossWordsWithWrap)
{
    // 8 x 8 at 4 bpp: 2 x 2 words, twiddled (x, y) -> (x << 1) | y. Word (1, 0)
    // is white, the others black; all modulation 0 (colour A).
    const std::uint32_t black = 0x80000000u | 0x8000u, white = 0x80000000u | 0xFFFEu;
    const Bytes words = pvrtcWords({{0, black}, {0, black}, {0, white}, {0, black}});
    Bytes out(8 * 8 * 4);
    ASSERT_EQ(decodePVRTC(words.data(), words.size(), 8, 8, out.data(), false), 32);
    EXPECT_EQ(pixelAt(out, 8, 6, 2), (RGBA{255, 255, 255, 255})); // centre of the white block
    EXPECT_EQ(pixelAt(out, 8, 2, 2), (RGBA{0, 0, 0, 255})); // centre of a black block
    EXPECT_EQ(pixelAt(out, 8, 4, 2), (RGBA{127, 127, 127, 255})); // half way between
    EXPECT_EQ(pixelAt(out, 8, 0, 2), (RGBA{127, 127, 127, 255})); // wraps to the white block
    EXPECT_EQ(pixelAt(out, 8, 5, 3)[0], 143); // 3/4 across, 1/4 down
}

TEST(PVRTCDecoder, SmallImagesUseTwoByTwoWords)
{
    const Bytes words = pvrtcWords(std::vector<PvrtcWord>(4, {0, kRedAndBlue}));
    EXPECT_EQ(pvrtcLevelSize(4, 4, false), 32u);
    EXPECT_EQ(pvrtcLevelSize(1, 1, false), 32u);
    EXPECT_EQ(pvrtcLevelSize(8, 8, false), 32u);
    EXPECT_EQ(pvrtcLevelSize(16, 8, true), 32u);
    EXPECT_EQ(pvrtcLevelSize(32, 16, false), 8u * 4 * 8);
    Bytes out(4 * 4 * 4);
    EXPECT_EQ(decodePVRTC(words.data(), words.size(), 4, 4, out.data(), false), 8);
    EXPECT_EQ(pixelAt(out, 4, 3, 3), (RGBA{255, 0, 0, 255}));
    Bytes one(4);
    decodePVRTC(words.data(), words.size(), 1, 1, one.data(), false);
    EXPECT_EQ(pixelAt(one, 1, 0, 0), (RGBA{255, 0, 0, 255}));
}

TEST(PVRTCDecoder, TwoBitModes)
{
    Bytes out(16 * 8 * 4);
    // Direct mode: one bit per pixel, 1 selects B.
    Bytes words = pvrtcWords(std::vector<PvrtcWord>(4, {0xFFFFFFFFu, kRedAndBlue}));
    ASSERT_EQ(decodePVRTC(words.data(), words.size(), 16, 8, out.data(), true), 64);
    EXPECT_EQ(pixelAt(out, 16, 9, 5), (RGBA{0, 0, 255, 255}));
    words = pvrtcWords(std::vector<PvrtcWord>(4, {0, kRedAndBlue}));
    decodePVRTC(words.data(), words.size(), 16, 8, out.data(), true);
    EXPECT_EQ(pixelAt(out, 16, 9, 5), (RGBA{255, 0, 0, 255}));
    // Interpolated mode with every stored value 3: the averaged pixels are B too.
    words = pvrtcWords(std::vector<PvrtcWord>(4, {0xFFFFFFFFu, kRedAndBlue | 1}));
    decodePVRTC(words.data(), words.size(), 16, 8, out.data(), true);
    for (int x = 0; x < 16; ++x)
        ASSERT_EQ(pixelAt(out, 16, x, 3), (RGBA{0, 0, 255, 255})) << x;
}
