// S3TC (DXT1/3/5) and ATC: 4 x 4 blocks of a 64-bit colour part, optionally
// preceded by a 64-bit alpha part; both families share block walking and the
// two alpha encodings.
#include "engine/platform/TextureDecoders.h"

namespace ge {

namespace {

struct Rgb {
    int r, g, b;
};

std::uint16_t readLE16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t readLE32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; a promoted int shifted by 24 could run
    // into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint64_t readLE64(const unsigned char* p)
{
    return readLE32(p) | (std::uint64_t(readLE32(p + 4)) << 32);
}

// Decides the block layout as well: NONE means 8-byte blocks whose alpha comes from the palette,
// the other two mean 16-byte blocks with the alpha half first.
enum class AlphaKind {
    NONE,
    EXPLICIT,
    INTERPOLATED
};

// 4-bit alphas, lowest bits first, widened by 17.
void explicitAlpha(const unsigned char* block, int alpha[16])
{
    const std::uint64_t bits = readLE64(block);
    // Pixel i owns bits 4i to 4i + 3. The factor 17 maps 15 to 255 and 8 to 136.
    for (int i = 0; i < 16; ++i)
        alpha[i] = int((bits >> (4 * i)) & 15) * 17;
}

// Two end points and 3-bit codes into the 8- or 6-entry ramp.
void interpolatedAlpha(const unsigned char* block, int alpha[16])
{
    const int a0 = block[0], a1 = block[1];
    int ramp[8] = {a0, a1};
    // The order of the end points picks the ramp. With 255 and 0 there are six blends, the first
    // being 6 * 255 / 7 = 218. With 0 and 255, or equal values, there are four blends, the first
    // being 51, and the last two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i)
            ramp[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            ramp[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        ramp[6] = 0;
        ramp[7] = 255;
    }
    // Dropping the two end-point bytes leaves 48 bits, three for each of the 16 pixels.
    const std::uint64_t bits = readLE64(block) >> 16;
    for (int i = 0; i < 16; ++i)
        alpha[i] = ramp[(bits >> (3 * i)) & 7];
}

Rgb widen565(std::uint16_t c)
{
    // Green repeats its top bits, so 63 becomes 255; red and blue are only shifted, so 31 becomes
    // 248.
    const int g = (c >> 5) & 63;
    return {((c >> 11) & 31) << 3, (g << 2) | (g >> 4), (c & 31) << 3};
}

Rgb mix(const Rgb& a, int wa, const Rgb& b, int wb)
{
    // The weights add up to 3, and multiplying by 21 and shifting by 6 stands in for dividing by
    // 3. It lands slightly low: blending 248 with 248 gives 15624 / 64 = 244.
    return {((wa * a.r + wb * b.r) * 21) >> 6, ((wa * a.g + wb * b.g) * 21) >> 6, ((wa * a.b + wb * b.b) * 21) >> 6};
}

// Palette of a colour block: four entries with their own alphas (255 unless
// the entry is transparent black).
struct Palette {
    Rgb colour[4];
    int alpha[4];
};

Palette s3tcPalette(const unsigned char* block, bool dxt1)
{
    const std::uint16_t p0 = readLE16(block), p1 = readLE16(block + 2);
    const Rgb c0 = widen565(p0), c1 = widen565(p1);
    Palette pal{{c0, c1, {}, {}}, {255, 255, 255, 255}};
    // The raw 16-bit words are compared, not the widened colours. DXT1 blocks with p0 <= p1 get
    // one halfway colour and a transparent black; the other formats use two blends whatever the
    // order.
    if (!dxt1 || p0 > p1) {
        pal.colour[2] = mix(c0, 2, c1, 1);
        pal.colour[3] = mix(c0, 1, c1, 2);
    } else {
        pal.colour[2] = {(c0.r + c1.r) >> 1, (c0.g + c1.g) >> 1, (c0.b + c1.b) >> 1};
        pal.colour[3] = {0, 0, 0};
        pal.alpha[3] = 0;
    }
    return pal;
}

Palette atcPalette(const unsigned char* block)
{
    const std::uint16_t w0 = readLE16(block), w1 = readLE16(block + 2);
    const int g0 = (w0 >> 4) & 63, g1 = (w1 >> 5) & 63;
    const Rgb c0{(w0 & 31) << 3, (g0 << 2) | ((w0 >> 8) & 3), ((w0 >> 10) & 31) << 3};
    const Rgb c1{(w1 & 31) << 3, (g1 << 2) | ((w1 >> 9) & 3), ((w1 >> 11) & 31) << 3};
    Palette pal{{}, {255, 255, 255, 255}};
    // The top bit of the first word selects the mode. When it is clear, the stored colours are
    // entries 0 and 3 with the blends between them, whereas s3tcPalette puts them at 0 and 1.
    if (!(w0 & 0x8000)) {
        pal.colour[0] = c0;
        pal.colour[1] = mix(c0, 2, c1, 1);
        pal.colour[2] = mix(c0, 1, c1, 2);
        pal.colour[3] = c1;
    } else {
        pal.colour[0] = {0, 0, 0};
        pal.alpha[0] = 0;
        pal.colour[1] = {(c0.r - c1.r / 4) & 0xFF, (c0.g - c1.g / 4) & 0xFF, (c0.b - c1.b / 4) & 0xFF};
        pal.colour[2] = c0;
        pal.colour[3] = c1;
    }
    return pal;
}

// Walks the blocks row by row and writes tightly packed RGBA, so out must hold width * height * 4
// bytes. On a bad size or short input it returns false before touching out. A 5 x 3 image takes
// two blocks, 16 bytes without an alpha part.
template <typename PaletteOf>
bool decodeBlocks(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
                  AlphaKind alphaKind, PaletteOf paletteOf)
{
    const int blockBytes = alphaKind == AlphaKind::NONE ? 8 : 16;
    if (width <= 0 || height <= 0 || blockLevelSize(width, height, blockBytes) > length)
        return false;
    const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx, blocks += blockBytes) {
            int alpha[16];
            const unsigned char* colourBlock = blocks;
            if (alphaKind != AlphaKind::NONE) {
                (alphaKind == AlphaKind::EXPLICIT ? explicitAlpha : interpolatedAlpha)(blocks, alpha);
                colourBlock += 8;
            }
            const Palette pal = paletteOf(colourBlock);
            const std::uint32_t indices = readLE32(colourBlock + 4);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Edge blocks are stored whole, so pixels beyond the image are skipped while the
                // block is still consumed.
                if (x >= width || y >= height)
                    continue;
                // Two bits per pixel, lowest first, row by row: i = 6 is column 2 of row 1 and
                // uses bits 12 and 13.
                const int index = (indices >> (2 * i)) & 3;
                const Rgb& c = pal.colour[index];
                unsigned char* p = out + (std::size_t(y) * width + x) * 4;
                p[0] = static_cast<unsigned char>(c.r);
                p[1] = static_cast<unsigned char>(c.g);
                p[2] = static_cast<unsigned char>(c.b);
                // A separate alpha part overrides the palette's own alphas, so a transparent
                // palette entry shows as such only with AlphaKind::NONE.
                p[3] = static_cast<unsigned char>(alphaKind == AlphaKind::NONE ? pal.alpha[index] : alpha[i]);
            }
        }
    }
    return true;
}

} // namespace

bool decodeS3TC(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
                S3TCKind kind)
{
    const bool dxt1 = kind == S3TCKind::DXT1;
    const AlphaKind alpha =
        dxt1 ? AlphaKind::NONE : (kind == S3TCKind::DXT3 ? AlphaKind::EXPLICIT : AlphaKind::INTERPOLATED);
    // The lambda carries the format flag, since decodeBlocks calls paletteOf with the block alone.
    return decodeBlocks(blocks, length, out, width, height, alpha,
                        [dxt1](const unsigned char* block) { return s3tcPalette(block, dxt1); });
}

bool decodeATC(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height, ATCKind kind)
{
    const AlphaKind alpha = kind == ATCKind::RGB
                                ? AlphaKind::NONE
                                : (kind == ATCKind::EXPLICIT_ALPHA ? AlphaKind::EXPLICIT : AlphaKind::INTERPOLATED);
    return decodeBlocks(blocks, length, out, width, height, alpha, atcPalette);
}

} // namespace ge
