#pragma once
// A half-line with a unit direction, for picking boxes.
#include "engine/foundation/Vec3.h"

namespace ge {

class AABB;
class Mat4;
class OBB;

class Ray {
public:
    Ray() = default;
    Ray(const Vec3& origin, const Vec3& direction) { set(origin, direction); }

    // Normalises the direction (a zero direction stays zero).
    void set(const Vec3& origin, const Vec3& direction);
    void transform(const Mat4& matrix);

    // True on a hit; distance (when given) receives the distance to the
    // nearest face hit, 0 without a hit and 0 from an origin inside the box.
    bool intersects(const AABB& box, float* distance = nullptr) const;
    // The same in the box's own frame.
    bool intersects(const OBB& box, float* distance = nullptr) const;

    Vec3 _origin;
    Vec3 _direction{0.0f, 0.0f, 1.0f};
};

} // namespace ge
