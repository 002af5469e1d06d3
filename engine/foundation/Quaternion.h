#pragma once

#include "engine/foundation/Vec3.h"

namespace ge {

class Mat4;

// A rotation as (x, y, z) vector part and w scalar part; the default is the identity.
class Quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Four floats in the order x, y, z, w.
    explicit Quaternion(const float* array);
    Quaternion(const Vec3& axis, float angle);

    static const Quaternion& identity();
    static Quaternion zero() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }

    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    void set(float xx, float yy, float zz, float ww)
    {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const Vec3& axis, float angle) { createFromAxisAngle(axis, angle, this); }
    void setIdentity()
    {
        x = y = z = 0.0f;
        w = 1.0f;
    }

    // dst is left unchanged when the matrix has a degenerate axis.
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);

    void conjugate()
    {
        x = -x;
        y = -y;
        z = -z;
    }
    Quaternion getConjugated() const { return Quaternion(-x, -y, -z, w); }
    // False, and unchanged, when the squared length is below 1e-6.
    bool inverse();
    Quaternion getInversed() const;

    // this = this x q.
    void multiply(const Quaternion& q) { multiply(*this, q, this); }
    // Hamilton product, q1 on the left; dst may be either input.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Leaves values whose length is below 1e-6 unchanged.
    void normalize();
    Quaternion getNormalized() const;

    // Angle in radians; the axis is written normalised.
    float toAxisAngle(Vec3* axis) const;

    // Plain component blend, not normalised, no shorter-arc flip.
    static void lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Spherical blend by a fast approximation that also repairs small length errors.
    static void slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);

    Quaternion operator*(const Quaternion& q) const
    {
        Quaternion r;
        multiply(*this, q, &r);
        return r;
    }
    Quaternion& operator*=(const Quaternion& q)
    {
        multiply(q);
        return *this;
    }
    // Rotates v by this (assumed unit) quaternion.
    Vec3 operator*(const Vec3& v) const;
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

    static const Quaternion ZERO;
};

} // namespace ge
