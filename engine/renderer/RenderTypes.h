#pragma once
// Vertex records of the renderer's shared buffer and the blend function pair.
#include "engine/foundation/Color.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"

#include <cstdint>

namespace ge {

// 24 bytes: position at 0, colour at 12, texture coordinates at 16.
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Vec2 texCoords;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "the shared vertex buffer layout needs 24-byte records");

// 20 bytes: 2D position at 0, colour at 8, texture coordinates at 12.
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Vec2 texCoords;
};
static_assert(sizeof(V2F_C4B_T2F) == 20, "2D vertex records are 20 bytes");

// Top-left, bottom-left, top-right, bottom-right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

struct BlendFunc {
    std::uint32_t src;
    std::uint32_t dst;

    static const BlendFunc DISABLE;
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;

    bool operator==(const BlendFunc& a) const { return src == a.src && dst == a.dst; }
    bool operator!=(const BlendFunc& a) const { return !(*this == a); }
};

// Writes the two triangles of each of quadCount quads (0-1-2, 3-2-1 of every
// four vertices) into out, which holds 6 x quadCount indices.
inline void fillQuadIndices(unsigned short* out, std::int64_t quadCount)
{
    for (std::int64_t i = 0; i < quadCount; ++i, out += 6) {
        const unsigned short base = static_cast<unsigned short>(i * 4);
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        out[3] = base + 3;
        out[4] = base + 2;
        out[5] = base + 1;
    }
}

} // namespace ge
