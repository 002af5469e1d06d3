// PVRTC 2 and 4 bits per pixel. Each output pixel blends colours A and B of
// the four words whose block centres surround it, then mixes A and B by its
// modulation value. Pixels are produced a window at a time: a window is one
// block in size and spans the lower-right, lower-left, upper-right and
// upper-left quarters of four neighbouring blocks P, Q, R and S.
#include "engine/platform/TextureDecoders.h"

namespace ge {

namespace {

struct Colour {
    int r, g, b, a;
};

struct Word {
    std::uint32_t modulation;
    std::uint32_t colour;
};

std::uint32_t readLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Colours widened to 5 bits per colour channel and 4 bits of alpha.
Colour colourA(std::uint32_t c)
{
    if (c & 0x8000)
        return {int((c & 0x7C00) >> 10), int((c & 0x3E0) >> 5), int((c & 0x1E) | ((c & 0x1E) >> 4)), 0xF};
    return {int(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11)), int(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7)),
            int(((c & 0xE) << 1) | ((c & 0xE) >> 2)), int((c & 0x7000) >> 11)};
}

Colour colourB(std::uint32_t c)
{
    if (c & 0x80000000u)
        return {int((c & 0x7C000000) >> 26), int((c & 0x3E00000) >> 21), int((c & 0x1F0000) >> 16), 0xF};
    return {int(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27)),
            int(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23)), int(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19)),
            int((c & 0x70000000) >> 27)};
}

// Bilinear upscale of the four words' colours over one window, already
// widened to 8 bits with the reference arithmetic.
void upscale(const Colour& p, const Colour& q, const Colour& r, const Colour& s, int w, int h, bool twoBit, Colour* out)
{
    auto channel = [&](int cp, int cq, int cr, int cs, int x, int y, bool alpha) {
        const int v = 4 * w * cp + 4 * x * (cq - cp) + y * (w * (cr - cp) + x * (cs - cr - cq + cp));
        if (twoBit)
            return alpha ? (v >> 5) + (v >> 1) : (v >> 7) + (v >> 2);
        return alpha ? (v >> 4) + v : (v >> 6) + (v >> 1);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[y * w + x] = {channel(p.r, q.r, r.r, s.r, x, y, false), channel(p.g, q.g, r.g, s.g, x, y, false),
                              channel(p.b, q.b, r.b, s.b, x, y, false), channel(p.a, q.a, r.a, s.a, x, y, true)};
}

// Modulation grid of the four words: 2 x 2 words of w x h values, indexed
// [y][x]. Values are eighths of B; 14 marks punch-through (4 with alpha 0).
struct Modulation {
    int value[8][16];
    int mode[8][16];
    bool stored[8][16];
};

void unpackModulation(const Word& word, int ox, int oy, bool twoBit, Modulation& m)
{
    std::uint32_t bits = word.modulation;
    int mode = int(word.colour & 1);
    if (!twoBit) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x, bits >>= 2) {
                static const int direct[4] = {0, 3, 5, 8};
                static const int punch[4] = {0, 4, 14, 8};
                m.value[oy + y][ox + x] = (mode ? punch : direct)[bits & 3];
            }
        }
        return;
    }
    if (!mode) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x, bits >>= 1) {
                m.mode[oy + y][ox + x] = 0;
                m.stored[oy + y][ox + x] = true;
                m.value[oy + y][ox + x] = (bits & 1) ? 3 : 0;
            }
        }
        return;
    }
    // Interpolated: half the pixels store 2 bits; the first stored pixel's low
    // bit and the centre pixel's low bit are taken over by mode flags.
    if (bits & 1) {
        mode = (bits & (1u << 20)) ? 3 : 2;
        if (bits & (1u << 21))
            bits |= 1u << 20;
        else
            bits &= ~(1u << 20);
    }
    if (bits & 2)
        bits |= 1;
    else
        bits &= ~1u;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            m.mode[oy + y][ox + x] = mode;
            m.stored[oy + y][ox + x] = ((x ^ y) & 1) == 0;
            if (m.stored[oy + y][ox + x]) {
                m.value[oy + y][ox + x] = int(bits & 3);
                bits >>= 2;
            }
        }
    }
}

int modulationAt(const Modulation& m, int x, int y, bool twoBit)
{
    if (!twoBit)
        return m.value[y][x];
    static const int rep[4] = {0, 3, 5, 8};
    if (m.mode[y][x] == 0 || m.stored[y][x])
        return rep[m.value[y][x]];
    switch (m.mode[y][x]) {
    case 1:
        return (rep[m.value[y - 1][x]] + rep[m.value[y + 1][x]] + rep[m.value[y][x - 1]] + rep[m.value[y][x + 1]] + 2) /
               4;
    case 2: return (rep[m.value[y][x - 1]] + rep[m.value[y][x + 1]] + 1) / 2;
    default: return (rep[m.value[y - 1][x]] + rep[m.value[y + 1][x]] + 1) / 2;
    }
}

// Word order: y and x bits interleaved (y first) over the smaller count, the
// larger index's remaining high bits above them.
std::uint32_t twiddle(std::uint32_t countX, std::uint32_t countY, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t minimum = countX, rest = y;
    if (countY < countX) {
        minimum = countY;
        rest = x;
    }
    std::uint32_t result = 0, bit = 1, dst = 1;
    int shift = 0;
    while (bit < minimum) {
        if (y & bit)
            result |= dst;
        if (x & bit)
            result |= dst << 1;
        bit <<= 1;
        dst <<= 2;
        ++shift;
    }
    return result | ((rest >> shift) << (2 * shift));
}

std::uint32_t blockCount(int pixels, int blockPixels)
{
    std::uint32_t n = 2;
    const std::uint32_t need = std::uint32_t((pixels + blockPixels - 1) / blockPixels);
    while (n < need)
        n <<= 1;
    return n;
}

} // namespace

std::uint64_t pvrtcLevelSize(int width, int height, bool twoBitMode)
{
    if (width <= 0 || height <= 0)
        return 0;
    return std::uint64_t(blockCount(width, twoBitMode ? 8 : 4)) * blockCount(height, 4) * 8;
}

int decodePVRTC(const unsigned char* blocks, std::size_t length, int width, int height, unsigned char* out,
                bool twoBitMode)
{
    if (width <= 0 || height <= 0 || pvrtcLevelSize(width, height, twoBitMode) > length)
        return -1;
    const int w = twoBitMode ? 8 : 4, h = 4;
    const std::uint32_t countX = blockCount(width, w), countY = blockCount(height, h);
    auto wordAt = [&](std::uint32_t x, std::uint32_t y) {
        const unsigned char* p = blocks + std::size_t(twiddle(countX, countY, x % countX, y % countY)) * 8;
        return Word{readLE32(p), readLE32(p + 4)};
    };
    Colour upA[32], upB[32];
    Modulation mod;
    // Window (wx, wy) starts at the centre of block (wx, wy); block -1 wraps,
    // so its pixels left of and above the origin land on the far edges.
    const std::int64_t fullWidth = std::int64_t(countX) * w, fullHeight = std::int64_t(countY) * h;
    for (std::int64_t wy = -1; wy < std::int64_t(countY) - 1; ++wy) {
        for (std::int64_t wx = -1; wx < std::int64_t(countX) - 1; ++wx) {
            const std::uint32_t x0 = std::uint32_t(wx + countX), y0 = std::uint32_t(wy + countY);
            const Word p = wordAt(x0, y0), q = wordAt(x0 + 1, y0), r = wordAt(x0, y0 + 1), s = wordAt(x0 + 1, y0 + 1);
            unpackModulation(p, 0, 0, twoBitMode, mod);
            unpackModulation(q, w, 0, twoBitMode, mod);
            unpackModulation(r, 0, h, twoBitMode, mod);
            unpackModulation(s, w, h, twoBitMode, mod);
            upscale(colourA(p.colour), colourA(q.colour), colourA(r.colour), colourA(s.colour), w, h, twoBitMode, upA);
            upscale(colourB(p.colour), colourB(q.colour), colourB(r.colour), colourB(s.colour), w, h, twoBitMode, upB);
            for (int y = 0; y < h; ++y) {
                const std::int64_t py = (wy * h + h / 2 + y + fullHeight) % fullHeight;
                if (py >= height)
                    continue;
                for (int x = 0; x < w; ++x) {
                    const std::int64_t px = (wx * w + w / 2 + x + fullWidth) % fullWidth;
                    if (px >= width)
                        continue;
                    int m = modulationAt(mod, x + w / 2, y + h / 2, twoBitMode);
                    const bool punchThrough = m > 10;
                    if (punchThrough)
                        m -= 10;
                    const Colour& a = upA[y * w + x];
                    const Colour& b = upB[y * w + x];
                    unsigned char* o = out + (std::size_t(py) * width + std::size_t(px)) * 4;
                    o[0] = static_cast<unsigned char>((a.r * (8 - m) + b.r * m) / 8);
                    o[1] = static_cast<unsigned char>((a.g * (8 - m) + b.g * m) / 8);
                    o[2] = static_cast<unsigned char>((a.b * (8 - m) + b.b * m) / 8);
                    o[3] = punchThrough ? 0 : static_cast<unsigned char>((a.a * (8 - m) + b.a * m) / 8);
                }
            }
        }
    }
    return int(std::int64_t(width) * height / 2);
}

} // namespace ge
