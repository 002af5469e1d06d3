/*
 * Computes repeatable gradient noise in three dimensions as a sum of octaves. Initialising stores
 * the settings and fills the permutation table; each octave then samples the same base noise at
 * twice the frequency of the one before, weighted by a falling or growing amplitude. A sample
 * hashes the eight corners of its lattice cell through the table and blends their gradients.
 * Sampling changes no state, so equal settings and coordinates give equal values.
 */
#include "engine/particle3d/PUNoise3D.h"

#include <cmath>

namespace ge {

namespace {

// The published permutation of the improved-noise reference; the noise's
// values depend on every entry.
constexpr int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// Runs from 0 to 1 with 0.5 staying 0.5, and is flat at both ends, so neighbouring cells join
// without a visible crease.
double fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// One of twelve gradient directions, picked by the low four bits of the hash.
double grad(int hash, double x, double y, double z)
{
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// The lattice cell of a coordinate, wrapped to the table; coordinates too
// large for an integer land in cell 0 rather than in an undefined conversion.
int cell(double floored)
{
    // Written as a negated test so that NaN, for which every comparison is false, lands in cell 0
    // too.
    if (!(std::fabs(floored) < 2147483648.0))
        return 0;
    // The mask wraps negative cells the right way round: -1 becomes 255, so the pattern repeats
    // every 256 cells across zero as well.
    return static_cast<int>(static_cast<long long>(floored) & 255);
}

} // namespace

PUNoise3D::PUNoise3D()
{
    initialise(_octaves, _frequency, _amplitude, _persistence);
}

void PUNoise3D::initialise(std::uint16_t octaves, double frequency, double amplitude, double persistence)
{
    _octaves = octaves;
    _frequency = frequency;
    _amplitude = amplitude;
    _persistence = persistence;
    // The table is stored twice in a row so that lookups need no wrapping: a hash of 255 plus a
    // cell of 255 plus 1 is 511, the last entry.
    for (int i = 0; i < 256; ++i)
        _permutation[i] = _permutation[i + 256] = kPermutation[i];
}

double PUNoise3D::noise(double x, double y, double z) const
{
    double sum = 0;
    double frequency = _frequency;
    double amplitude = _amplitude;
    // With amplitude 1, frequency 1 and persistence 0.5, three octaves sample at frequencies 1, 2
    // and 4 with weights 1, 0.5 and 0.25. Zero octaves give 0.
    for (std::uint16_t octave = 0; octave < _octaves; ++octave) {
        sum += amplitude * baseNoise(frequency * x, frequency * y, frequency * z);
        frequency *= 2;
        amplitude *= _persistence;
    }
    return sum;
}

double PUNoise3D::baseNoise(double x, double y, double z) const
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int cx = cell(fx), cy = cell(fy), cz = cell(fz);
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = fade(x), v = fade(y), w = fade(z);
    const int* p = _permutation;
    // Hashes x, then y, then z. The a values belong to the near x side and the b values to the far
    // one, the second letter does the same for y, and adding 1 to an index below reaches the far z
    // side.
    const int a = p[cx] + cy, aa = p[a] + cz, ab = p[a + 1] + cz;
    const int b = p[cx + 1] + cy, ba = p[b] + cz, bb = p[b + 1] + cz;
    // Blends along x first, then y, then z. Each corner's gradient gets the offset from that
    // corner, hence the -1 on the far sides.
    const double value = lerp(w,
                              lerp(v, lerp(u, grad(p[aa], x, y, z), grad(p[ba], x - 1, y, z)),
                                   lerp(u, grad(p[ab], x, y - 1, z), grad(p[bb], x - 1, y - 1, z))),
                              lerp(v, lerp(u, grad(p[aa + 1], x, y, z - 1), grad(p[ba + 1], x - 1, y, z - 1)),
                                   lerp(u, grad(p[ab + 1], x, y - 1, z - 1), grad(p[bb + 1], x - 1, y - 1, z - 1))));
    // The sign is dropped, so a sample is never negative and has a sharp valley where the plain
    // noise would cross zero.
    return std::fabs(value);
}

} // namespace ge
