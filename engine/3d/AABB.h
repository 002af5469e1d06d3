#pragma once
// An axis-aligned box given by its two extreme corners. The empty box has
// its minimum at +99999 and its maximum at -99999 on every axis, so that the
// first point or box merged into it replaces both.
#include "engine/foundation/Vec3.h"

namespace ge {

class Mat4;

class AABB {
public:
    AABB() { reset(); }
    AABB(const Vec3& minimum, const Vec3& maximum) : _min(minimum), _max(maximum) {}

    void set(const Vec3& minimum, const Vec3& maximum)
    {
        _min = minimum;
        _max = maximum;
    }
    void reset();
    bool isEmpty() const { return _min.x > _max.x || _min.y > _max.y || _min.z > _max.z; }
    Vec3 getCenter() const { return (_min + _max) * 0.5f; }

    // The eight corners; the first four on the near (max z) face.
    void getCorners(Vec3* corners) const;
    // Faces, edges and corners are inside.
    bool containPoint(const Vec3& point) const;
    // Boxes that only touch intersect.
    bool intersects(const AABB& other) const;
    void merge(const AABB& other);
    // Grows the box over count points.
    void updateMinMax(const Vec3* points, int count);
    // The box around the eight transformed corners.
    void transform(const Mat4& matrix);

    Vec3 _min;
    Vec3 _max;
};

} // namespace ge
