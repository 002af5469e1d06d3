/*
 * Reads PKM headers and decodes ETC1 blocks into 24-bit RGB or 16-bit 565 rows. decodeETC1 checks
 * its arguments, expands each block into a 4 x 4 scratch and copies only the pixels that lie
 * inside the image. The block-size arithmetic here also serves the other block decoders.
 */
#include "engine/platform/TextureDecoders.h"

#include <cstring>

namespace ge {

namespace {

// The row is a half-block's table number and the column a pixel's two-bit index, whose high bit
// makes the modifier negative and whose low bit picks the larger step.
const int kModifierTable[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

int readBE16(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

unsigned char clampByte(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int widen4(int v)
{
    // Repeating the bits stretches the range to the full byte: 15 becomes 255 and 8 becomes 136.
    return (v << 4) | v;
}
int widen5(int v)
{
    return (v << 3) | (v >> 2);
}

// One 8-byte block into a 4 x 4 RGB scratch, row-major.
void decodeBlock(const unsigned char* block, unsigned char rgb[4][4][3])
{
    int base[2][3];
    // With this bit set, the second base colour is a small signed step from a five-bit first one;
    // otherwise both are stored separately in four bits.
    const bool diff = block[3] & 2;
    for (int c = 0; c < 3; ++c) {
        if (diff) {
            const int b5 = block[c] >> 3;
            int delta = block[c] & 7;
            // Three-bit two's complement: 7 means -1 and 4 means -4.
            if (delta >= 4)
                delta -= 8;
            base[0][c] = widen5(b5);
            // The mask keeps the sum within five bits, so 30 + 3 wraps to 1.
            base[1][c] = widen5((b5 + delta) & 31);
        } else {
            base[0][c] = widen4(block[c] >> 4);
            base[1][c] = widen4(block[c] & 15);
        }
    }
    const int table[2] = {block[3] >> 5, (block[3] >> 2) & 7};
    const bool flip = block[3] & 1;
    const unsigned bits =
        (unsigned(block[4]) << 24) | (unsigned(block[5]) << 16) | (unsigned(block[6]) << 8) | block[7];
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Pixels are numbered down the columns. For x = 1, y = 2, i is 6, so the index takes
            // its high bit from bit 22 and its low bit from bit 6.
            const int i = x * 4 + y;
            const int index = (((bits >> (16 + i)) & 1) << 1) | ((bits >> i) & 1);
            // Flip splits the block into top and bottom halves instead of left and right.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int modifier = kModifierTable[table[sub]][index];
            for (int c = 0; c < 3; ++c)
                rgb[y][x][c] = clampByte(base[sub][c] + modifier);
        }
    }
}

} // namespace

// Reads 16 bytes, which the caller must provide. The encoded size may exceed the real one by at
// most three: width 5 with encoded width 8 passes, 9 does not.
bool isValidPKMHeader(const unsigned char* header)
{
    if (std::memcmp(header, "PKM 10", 6) != 0 || readBE16(header + 6) != 0)
        return false;
    const int encodedWidth = readBE16(header + 8), encodedHeight = readBE16(header + 10);
    const int width = readBE16(header + 12), height = readBE16(header + 14);
    return encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height && encodedHeight - height < 4;
}

int getPKMWidth(const unsigned char* header)
{
    return readBE16(header + 12);
}
int getPKMHeight(const unsigned char* header)
{
    return readBE16(header + 14);
}

std::uint64_t blockLevelSize(int width, int height, int blockBytes)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Partial blocks count as whole: 5 x 5 at 8 bytes a block needs 32. The factors are 64-bit so
    // that the product does not overflow an int.
    return std::uint64_t((width + 3) / 4) * std::uint64_t((height + 3) / 4) * std::uint64_t(blockBytes);
}

int decodeETC1(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
               int pixelSize, int stride)
{
    if (pixelSize != 2 && pixelSize != 3)
        return -1;
    // The sides are tested separately because blockLevelSize gives 0 for them, which would pass
    // the length check.
    if (width <= 0 || height <= 0 || blockLevelSize(width, height, 8) > length)
        return -1;
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    unsigned char rgb[4][4][3];
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx, blocks += 8) {
            decodeBlock(blocks, rgb);
            const int rows = height - by * 4 < 4 ? height - by * 4 : 4;
            const int cols = width - bx * 4 < 4 ? width - bx * 4 : 4;
            for (int y = 0; y < rows; ++y) {
                // stride is in bytes and may exceed a row's pixels.
                unsigned char* p = out + std::size_t(by * 4 + y) * stride + std::size_t(bx * 4) * pixelSize;
                for (int x = 0; x < cols; ++x, p += pixelSize) {
                    const unsigned char r = rgb[y][x][0], g = rgb[y][x][1], b = rgb[y][x][2];
                    if (pixelSize == 3) {
                        p[0] = r;
                        p[1] = g;
                        p[2] = b;
                    } else {
                        // The low byte goes first, so pure red is stored as 00 F8.
                        p[0] = static_cast<unsigned char>((((g >> 2) << 5) | (b >> 3)) & 0xFF);
                        p[1] = static_cast<unsigned char>((r & 0xF8) | (g >> 5));
                    }
                }
            }
        }
    }
    return 0;
}

} // namespace ge
