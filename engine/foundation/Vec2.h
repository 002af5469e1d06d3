#pragma once

#include <cmath>

namespace ge {

// A 2-D point or direction. Two packed floats: vertex records embed it as is.
class Vec2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    void set(float xx, float yy)
    {
        x = xx;
        y = yy;
    }
    void setZero() { x = y = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    // z of the 3-D cross product: positive when v lies counter-clockwise of this.
    float cross(const Vec2& v) const { return x * v.y - y * v.x; }
    float lengthSquared() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSquared()); }
    float distanceSquared(const Vec2& v) const { return (v - *this).lengthSquared(); }
    float distance(const Vec2& v) const { return (v - *this).length(); }
    float getAngle() const { return std::atan2(y, x); }

    // Leaves values whose length is below 2e-37 unchanged instead of dividing.
    void normalize();
    Vec2 getNormalized() const;

    // Perpendicular, rotated a quarter turn counter-clockwise.
    Vec2 getPerp() const { return Vec2(-y, x); }
    Vec2 getMidpoint(const Vec2& v) const { return Vec2((x + v.x) * 0.5f, (y + v.y) * 0.5f); }
    Vec2 lerp(const Vec2& to, float t) const { return *this + (to - *this) * t; }

    // Both components within the float epsilon (strictly).
    bool equals(const Vec2& v) const;
    bool fuzzyEquals(const Vec2& v, float variance) const
    {
        return std::fabs(x - v.x) <= variance && std::fabs(y - v.y) <= variance;
    }

    // This point rotated by angle (radians, counter-clockwise) about pivot.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    // Whether line AB meets line CD; S and T are the meeting point's parameters along AB and CD.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr,
                                float* T = nullptr);

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vec2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }
    bool operator<(const Vec2& v) const { return x < v.x || (x == v.x && y < v.y); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline Vec2 operator*(float s, const Vec2& v)
{
    return v * s;
}

using Point = Vec2;

} // namespace ge
