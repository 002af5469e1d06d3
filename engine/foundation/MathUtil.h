#pragma once

namespace ge {

// Raw routines on column-major 16-float matrices. Every destination may alias an input:
// all inputs are read before anything is stored.
class MathUtil {
public:
    static void multiplyMatrix(const float* m, float scalar, float* dst);
    static void multiplyMatrix(const float* m1, const float* m2, float* dst);
    // m times a scale by (sx, sy, sz) then a move by (tx, ty, tz): a flat node's
    // own transform applied without building it.
    // Inline: every moved sprite of every frame comes through here.
    static void multiplyScaleTranslation(const float* m, const float* scale, const float* translation, float* dst)
    {
        typedef float Column __attribute__((vector_size(16)));
        Column a[4];
        __builtin_memcpy(a, m, sizeof a);
        const Column out[4] = {a[0] * scale[0], a[1] * scale[1], a[2] * scale[2],
                               a[0] * translation[0] + a[1] * translation[1] + a[2] * translation[2] + a[3]};
        __builtin_memcpy(dst, out, sizeof out);
    }
    static void transposeMatrix(const float* m, float* dst);
    // First three components of M * (x, y, z, w).
    static void transformVec4(const float* m, float x, float y, float z, float w, float* dst);
    static void transformVec4(const float* m, const float* v, float* dst);
    static void crossVec3(const float* v1, const float* v2, float* dst);
};

} // namespace ge
