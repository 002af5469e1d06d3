#pragma once

#include <cmath>
#include <cstdint>

namespace ge {

// A 4-component vector (homogeneous points, colours, uniform values). Four packed floats.
class Vec4 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    void set(float xx, float yy, float zz, float ww)
    {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    void add(const Vec4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
    }
    void subtract(const Vec4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
    }
    void scale(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }
    // Raise to min first, then lower to max: where min > max the result is max.
    void clamp(const Vec4& min, const Vec4& max);

    float dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    float lengthSquared() const { return dot(*this); }
    float length() const { return std::sqrt(lengthSquared()); }
    // Leaves values whose length is below 2e-37 unchanged instead of dividing.
    void normalize();
    Vec4 getNormalized() const;

    // 0xRRGGBBAA to (R, G, B, A) / 255.
    static Vec4 fromColor(uint32_t color);

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    Vec4 operator/(float s) const { return Vec4(x / s, y / s, z / s, w / s); }
    Vec4& operator+=(const Vec4& v)
    {
        add(v);
        return *this;
    }
    Vec4& operator-=(const Vec4& v)
    {
        subtract(v);
        return *this;
    }
    Vec4& operator*=(float s)
    {
        scale(s);
        return *this;
    }
    bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vec4& v) const { return !(*this == v); }

    static const Vec4 ZERO;
    static const Vec4 ONE;
};

inline Vec4 operator*(float s, const Vec4& v)
{
    return v * s;
}

} // namespace ge
