#include "engine/foundation/MathUtil.h"

#include <cstdint>
#include <cstring>

namespace ge {

namespace {
// Four floats handled as one column; the compiler maps it to SIMD registers where it can.
typedef float Column __attribute__((vector_size(16)));

inline Column loadColumn(const float* p)
{
    Column c;
    std::memcpy(&c, p, sizeof(c));
    return c;
}
} // namespace

void MathUtil::multiplyMatrix(const float* m, float scalar, float* dst)
{
    for (int i = 0; i < 16; ++i)
        dst[i] = m[i] * scalar;
}

void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    // Both operands are loaded whole before anything is stored, so dst may alias either.
    const Column a0 = loadColumn(m1), a1 = loadColumn(m1 + 4), a2 = loadColumn(m1 + 8), a3 = loadColumn(m1 + 12);
    float b[16];
    std::memcpy(b, m2, sizeof(b));
    Column out[4];
    // A node's own transform is most often flat: no z in its x and y columns,
    // its z column along z, a last row of 0 0 0 1. Its zero terms then add
    // nothing, and the product needs half the work.
    std::uint32_t bits[16];
    std::memcpy(bits, b, sizeof(bits));
    constexpr std::uint32_t kOne = 0x3f800000u;
    if ((bits[2] | bits[3] | bits[6] | bits[7] | bits[8] | bits[9] | bits[11]) == 0 && bits[15] == kOne) {
        out[0] = a0 * b[0] + a1 * b[1];
        out[1] = a0 * b[4] + a1 * b[5];
        out[2] = a2 * b[10];
        out[3] = a0 * b[12] + a1 * b[13] + a2 * b[14] + a3;
    } else {
        for (int c = 0; c < 4; ++c) {
            const float* bc = b + c * 4;
            out[c] = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
        }
    }
    std::memcpy(dst, out, sizeof(out));
}

void MathUtil::transposeMatrix(const float* m, float* dst)
{
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r * 4 + c] = m[c * 4 + r];
    std::memcpy(dst, t, sizeof(t));
}

void MathUtil::transformVec4(const float* m, float x, float y, float z, float w, float* dst)
{
    const float rx = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    const float ry = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    const float rz = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst[0] = rx;
    dst[1] = ry;
    dst[2] = rz;
}

void MathUtil::transformVec4(const float* m, const float* v, float* dst)
{
    const Column r =
        loadColumn(m) * v[0] + loadColumn(m + 4) * v[1] + loadColumn(m + 8) * v[2] + loadColumn(m + 12) * v[3];
    std::memcpy(dst, &r, sizeof(r));
}

void MathUtil::crossVec3(const float* v1, const float* v2, float* dst)
{
    const float x = v1[1] * v2[2] - v1[2] * v2[1];
    const float y = v1[2] * v2[0] - v1[0] * v2[2];
    const float z = v1[0] * v2[1] - v1[1] * v2[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

} // namespace ge
