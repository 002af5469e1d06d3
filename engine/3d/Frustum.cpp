#include "engine/3d/Frustum.h"

#include "engine/3d/AABB.h"
#include "engine/scene/Camera.h"

namespace ge {

bool Frustum::initFrustum(const Camera* camera)
{
    if (!camera)
        return false;
    // Rows of the column-major view-projection matrix: each plane is row 3
    // plus or minus another row, negated so that the normal points outward.
    const float* m = camera->getViewProjectionMatrix().m;
    auto row = [m](int r) { return Vec3(m[r], m[4 + r], m[8 + r]); };
    auto w = [m](int r) { return m[12 + r]; };
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 6; ++i)
        _planes[i].setNormalAndDistance(-(row(3) + row(rows[i]) * signs[i]), w(3) + w(rows[i]) * signs[i]);
    _initialized = true;
    return true;
}

bool Frustum::isOutOfFrustum(const AABB& box) const
{
    if (!_initialized)
        return false;
    const int planes = _clipZ ? 6 : 4;
    for (int i = 0; i < planes; ++i) {
        const Vec3& n = _planes[i].getNormal();
        // The corner furthest behind the plane.
        const Vec3 corner(n.x < 0 ? box._max.x : box._min.x, n.y < 0 ? box._max.y : box._min.y,
                          n.z < 0 ? box._max.z : box._min.z);
        if (_planes[i].sideOfPoint(corner) == PointSide::FRONT_PLANE)
            return true;
    }
    return false;
}

} // namespace ge
