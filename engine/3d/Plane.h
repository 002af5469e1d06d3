#pragma once
// An oriented plane: the points p with normal . p = distance.
#include "engine/foundation/Vec3.h"

namespace ge {

enum class PointSide {
    IN_PLANE = 0,
    FRONT_PLANE = 1,
    BEHIND_PLANE = 2,
};

class Plane {
public:
    Plane() = default;
    Plane(const Vec3& normal, float distance) { setNormalAndDistance(normal, distance); }

    // Scales both so that the normal has unit length.
    void setNormalAndDistance(const Vec3& normal, float distance);
    const Vec3& getNormal() const { return _normal; }
    float getDistance() const { return _distance; }
    float dist2Plane(const Vec3& p) const { return _normal.dot(p) - _distance; }
    PointSide sideOfPoint(const Vec3& point) const;

private:
    Vec3 _normal{0.0f, 0.0f, 1.0f};
    float _distance = 0.0f;
};

} // namespace ge
