/*
 * Casts a ray against boxes and finds the nearest hit along it. The axis-aligned test does the
 * geometry, face by face; the oriented test moves a copy of the ray into the box's frame and hands
 * it to the axis-aligned one. Distances are parameters along a unit direction, so set and
 * transform both normalise it.
 */
#include "engine/3d/Ray.h"

#include "engine/3d/AABB.h"
#include "engine/3d/OBB.h"
#include "engine/foundation/Mat4.h"

namespace ge {

void Ray::set(const Vec3& origin, const Vec3& direction)
{
    _origin = origin;
    _direction = direction;
    _direction.normalize();
}

void Ray::transform(const Mat4& matrix)
{
    matrix.transformPoint(&_origin);
    matrix.transformVector(&_direction);
    _direction.normalize();
}

bool Ray::intersects(const AABB& box, float* distance) const
{
    const float o[3] = {_origin.x, _origin.y, _origin.z};
    const float d[3] = {_direction.x, _direction.y, _direction.z};
    const float lo[3] = {box._min.x, box._min.y, box._min.z};
    const float hi[3] = {box._max.x, box._max.y, box._max.z};
    if (o[0] > lo[0] && o[0] < hi[0] && o[1] > lo[1] && o[1] < hi[1] && o[2] > lo[2] && o[2] < hi[2]) {
        // Callers read the distance after a hit: starting inside is a hit at 0.
        if (distance)
            *distance = 0.0f;
        return true;
    }
    bool hit = false;
    float nearest = 0.0f;
    // Faces in the order min x, max x, min y, max y, min z, max z.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const float plane = side == 0 ? lo[axis] : hi[axis];
            // A face counts only when the ray starts on or outside it and heads inward, so d[axis]
            // is never zero in the division below. For a box from 0 to 2 and a ray from (-1, 1, 1)
            // along +x only min x qualifies: t = (0 - -1) / 1 = 1, where y = z = 1 lies within.
            const bool facing = side == 0 ? (o[axis] <= plane && d[axis] > 0) : (o[axis] >= plane && d[axis] < 0);
            if (!facing)
                continue;
            const float t = (plane - o[axis]) / d[axis];
            if (t < 0)
                continue;
            bool within = true;
            for (int other = 0; other < 3 && within; ++other) {
                if (other == axis)
                    continue;
                const float p = o[other] + d[other] * t;
                within = p >= lo[other] && p <= hi[other];
            }
            if (within && (!hit || t < nearest)) {
                nearest = t;
                hit = true;
            }
        }
    }
    if (distance)
        *distance = hit ? nearest : 0.0f;
    return hit;
}

bool Ray::intersects(const OBB& box, float* distance) const
{
    Mat4 frame;
    // The axes as columns and the centre as translation map box space to world space; the inverse
    // brings the ray in. With orthonormal axes lengths are kept, so the local distance is also the
    // world one.
    const Vec3* columns[4] = {&box._xAxis, &box._yAxis, &box._zAxis, &box._center};
    for (int c = 0; c < 4; ++c) {
        frame.m[c * 4] = columns[c]->x;
        frame.m[c * 4 + 1] = columns[c]->y;
        frame.m[c * 4 + 2] = columns[c]->z;
        frame.m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    Ray local = *this;
    local.transform(frame.getInversed());
    return local.intersects(AABB(-box._extents, box._extents), distance);
}

} // namespace ge
