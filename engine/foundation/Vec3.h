#pragma once

#include <cmath>
#include <cstdint>

namespace ge {

// A 3-D point or direction. Three packed floats, handed to the GPU as they are.
class Vec3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    void set(float xx, float yy, float zz)
    {
        x = xx;
        y = yy;
        z = zz;
    }
    void setZero() { x = y = z = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3& a, const Vec3& b) { return a.dot(b); }

    // In place: this = this x v.
    void cross(const Vec3& v);
    // dst = a x b; dst may be either input.
    static void cross(const Vec3& a, const Vec3& b, Vec3* dst);

    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }
    float distanceSquared(const Vec3& v) const { return (v - *this).lengthSquared(); }
    float distance(const Vec3& v) const { return (v - *this).length(); }

    // Leaves values whose length is below 2e-37 unchanged instead of dividing.
    void normalize();
    Vec3 getNormalized() const;

    Vec3 lerp(const Vec3& to, float t) const { return *this + (to - *this) * t; }

    static void add(const Vec3& a, const Vec3& b, Vec3* dst) { *dst = a + b; }
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst) { *dst = a - b; }

    // 0xRRGGBB to (R, G, B) / 255; the top byte is ignored.
    static Vec3 fromColor(uint32_t color);

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
};

inline Vec3 operator*(float s, const Vec3& v)
{
    return v * s;
}

} // namespace ge
