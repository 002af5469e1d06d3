#pragma once
// Conversions between engine math and the 3D physics library's; for the 3D
// physics sources only, so that other headers stay free of the library.
#include <cmath>

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec3.h"

namespace ge {

// Undefined or infinite values spread through the library's solver and
// bounds: they are refused before it sees them.
inline bool isFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool isFinite(const Mat4& m)
{
    for (float value : m.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

inline btVector3 toBulletVector(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vec3 fromBulletVector(const btVector3& v)
{
    return Vec3(v.x(), v.y(), v.z());
}

// Both sides keep a column-major 4x4 (an affine transform with no scale).
inline btTransform toBulletTransform(const Mat4& m)
{
    btTransform t;
    t.setFromOpenGLMatrix(m.m);
    return t;
}

inline Mat4 fromBulletTransform(const btTransform& t)
{
    Mat4 m;
    t.getOpenGLMatrix(m.m);
    return m;
}

} // namespace ge
