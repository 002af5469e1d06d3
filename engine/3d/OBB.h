#pragma once
// An oriented box: a centre, three unit axes and the half-sizes along them.
#include "engine/foundation/Vec3.h"

namespace ge {

class AABB;
class Mat4;

class OBB {
public:
    // Every field zero.
    OBB() = default;
    // The same box as the axis-aligned one, with the world axes.
    explicit OBB(const AABB& box);
    // The box along the principal axes of the points (zero without points).
    OBB(const Vec3* points, int count);

    void reset() { *this = OBB(); }
    // Stores the values as given (the axes are not normalised).
    void set(const Vec3& center, const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& extents);
    // The corners in the order of AABB::getCorners.
    void getCorners(Vec3* corners) const;
    // A point at exactly a half-size along an axis is inside.
    bool containPoint(const Vec3& point) const;
    // Separating-axis test; boxes whose intervals only touch intersect.
    bool intersects(const OBB& other) const;
    void transform(const Mat4& matrix);

    Vec3 _center;
    Vec3 _xAxis;
    Vec3 _yAxis;
    Vec3 _zAxis;
    // Each axis scaled by its half-size, kept in step with the axes and _extents.
    Vec3 _extentX;
    Vec3 _extentY;
    Vec3 _extentZ;
    Vec3 _extents;

private:
    void computeExtentAxes();
};

} // namespace ge
