/*
 * Keeps a box as two corners and grows, tests or moves it one axis at a time. Growing takes the
 * smaller minimum and larger maximum, which is why a reset box starts with its bounds inverted.
 * Transforming goes through the corners, a reset and a fresh growth, so the result is again
 * aligned to the axes.
 */
#include "engine/3d/AABB.h"

#include <algorithm>

#include "engine/foundation/Mat4.h"

namespace ge {

namespace {

constexpr float kEmptyBound = 99999.0f;

} // namespace

void AABB::reset()
{
    _min.set(kEmptyBound, kEmptyBound, kEmptyBound);
    _max.set(-kEmptyBound, -kEmptyBound, -kEmptyBound);
}

void AABB::getCorners(Vec3* corners) const
{
    corners[0] = Vec3(_min.x, _max.y, _max.z);
    corners[1] = Vec3(_min.x, _min.y, _max.z);
    corners[2] = Vec3(_max.x, _min.y, _max.z);
    corners[3] = Vec3(_max.x, _max.y, _max.z);
    corners[4] = Vec3(_max.x, _max.y, _min.z);
    corners[5] = Vec3(_max.x, _min.y, _min.z);
    corners[6] = Vec3(_min.x, _min.y, _min.z);
    corners[7] = Vec3(_min.x, _max.y, _min.z);
}

bool AABB::containPoint(const Vec3& p) const
{
    return p.x >= _min.x && p.x <= _max.x && p.y >= _min.y && p.y <= _max.y && p.z >= _min.z && p.z <= _max.z;
}

bool AABB::intersects(const AABB& o) const
{
    auto overlaps = [](float aMin, float aMax, float bMin, float bMax) {
        // Two ranges overlap exactly when one starts inside the other: 0 to 2 and 1 to 3 overlap
        // because 1 lies in the first.
        return (aMin >= bMin && aMin <= bMax) || (bMin >= aMin && bMin <= aMax);
    };
    return overlaps(_min.x, _max.x, o._min.x, o._max.x) && overlaps(_min.y, _max.y, o._min.y, o._max.y) &&
           overlaps(_min.z, _max.z, o._min.z, o._max.z);
}

void AABB::merge(const AABB& o)
{
    _min.set(std::min(_min.x, o._min.x), std::min(_min.y, o._min.y), std::min(_min.z, o._min.z));
    _max.set(std::max(_max.x, o._max.x), std::max(_max.y, o._max.y), std::max(_max.z, o._max.z));
}

void AABB::updateMinMax(const Vec3* points, int count)
{
    if (!points)
        return;
    for (int i = 0; i < count; ++i) {
        const Vec3& p = points[i];
        _min.set(std::min(_min.x, p.x), std::min(_min.y, p.y), std::min(_min.z, p.z));
        _max.set(std::max(_max.x, p.x), std::max(_max.y, p.y), std::max(_max.z, p.z));
    }
}

void AABB::transform(const Mat4& matrix)
{
    // The corners are copied out before the reset, which overwrites the bounds they come from.
    Vec3 corners[8];
    getCorners(corners);
    for (Vec3& corner : corners)
        matrix.transformPoint(&corner);
    reset();
    updateMinMax(corners, 8);
}

} // namespace ge
