#include "engine/3d/Plane.h"

namespace ge {

void Plane::setNormalAndDistance(const Vec3& normal, float distance)
{
    const float length = normal.length();
    // A zero normal would make every point "on" the plane with NaNs: keep it.
    if (!(length > 0.0f)) {
        _normal = normal;
        _distance = distance;
        return;
    }
    const float k = 1.0f / length;
    _normal = normal * k;
    _distance = distance * k;
}

PointSide Plane::sideOfPoint(const Vec3& point) const
{
    const float d = dist2Plane(point);
    return d > 0 ? PointSide::FRONT_PLANE : d < 0 ? PointSide::BEHIND_PLANE : PointSide::IN_PLANE;
}

} // namespace ge
