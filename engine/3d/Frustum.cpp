#include "engine/3d/Frustum.h"

#include <cmath>

#include "engine/3d/AABB.h"
#include "engine/scene/Camera.h"

namespace ge {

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

bool Frustum::initFrustum(const Camera* camera)
{
    if (!camera)
        return false;
    // Rows of the column-major view-projection matrix: each plane is row 3
    // plus or minus another row.
    const float* m = camera->getViewProjectionMatrix().m;
    auto row = [m](int r) { return Vec3(m[r], m[4 + r], m[8 + r]); };
    auto w = [m](int r) { return m[12 + r]; };
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 6; ++i) {
        Vec3 n = row(3) + row(rows[i]) * signs[i];
        float d = w(3) + w(rows[i]) * signs[i];
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f) {
            n = n * (1.0f / length);
            d /= length;
        }
        _planes[i].normal = n;
        _planes[i].distance = d;
    }
    _initialized = true;
    return true;
}

bool Frustum::isOutOfFrustum(const AABB& box) const
{
    if (!_initialized)
        return false;
    const int planes = _clipZ ? 6 : 4;
    for (int i = 0; i < planes; ++i) {
        const Plane& p = _planes[i];
        // The corner farthest along the plane's normal.
        const Vec3 corner(p.normal.x >= 0 ? box._max.x : box._min.x, p.normal.y >= 0 ? box._max.y : box._min.y,
                          p.normal.z >= 0 ? box._max.z : box._min.z);
        if (p.normal.x * corner.x + p.normal.y * corner.y + p.normal.z * corner.z + p.distance < 0.0f)
            return true;
    }
    return false;
}

} // namespace ge
