#pragma once
// Box arithmetic the model code needs on the plain two-corner AABB: the empty
// box is inverted (+99999 / -99999) so that growing it by one point gives
// that point.
#include "engine/3d/AABB.h"
#include "engine/foundation/Mat4.h"

namespace ge::box {

constexpr float kEmptyExtent = 99999.0f;

inline AABB empty()
{
    return AABB(Vec3(kEmptyExtent, kEmptyExtent, kEmptyExtent), Vec3(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent));
}

inline bool isEmpty(const AABB& b)
{
    return b._min.x > b._max.x || b._min.y > b._max.y || b._min.z > b._max.z;
}

inline void grow(AABB& b, float x, float y, float z)
{
    b._min.x = x < b._min.x ? x : b._min.x;
    b._min.y = y < b._min.y ? y : b._min.y;
    b._min.z = z < b._min.z ? z : b._min.z;
    b._max.x = x > b._max.x ? x : b._max.x;
    b._max.y = y > b._max.y ? y : b._max.y;
    b._max.z = z > b._max.z ? z : b._max.z;
}

inline void merge(AABB& b, const AABB& other)
{
    grow(b, other._min.x, other._min.y, other._min.z);
    grow(b, other._max.x, other._max.y, other._max.z);
}

// The box enclosing the eight transformed corners.
inline void transform(AABB& b, const Mat4& m)
{
    Vec3 corners[8];
    b.getCorners(corners);
    b = empty();
    for (Vec3& corner : corners) {
        m.transformPoint(&corner);
        grow(b, corner.x, corner.y, corner.z);
    }
}

} // namespace ge::box
