/*
 * Defines the 3-D vector's constants, cross products, normalisation and colour unpacking.
 */
#include "engine/foundation/Vec3.h"

#include "engine/foundation/MathUtil.h"

namespace ge {

const Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
const Vec3 Vec3::ONE(1.0f, 1.0f, 1.0f);
const Vec3 Vec3::UNIT_X(1.0f, 0.0f, 0.0f);
const Vec3 Vec3::UNIT_Y(0.0f, 1.0f, 0.0f);
const Vec3 Vec3::UNIT_Z(0.0f, 0.0f, 1.0f);

void Vec3::cross(const Vec3& v)
{
    // Passes x as the start of three consecutive floats, so the member order matters; the output
    // overlaps the first input.
    MathUtil::crossVec3(&x, &v.x, &x);
}

void Vec3::cross(const Vec3& a, const Vec3& b, Vec3* dst)
{
    MathUtil::crossVec3(&a.x, &b.x, &dst->x);
}

void Vec3::normalize()
{
    float n = x * x + y * y + z * z;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    // Also keeps the zero vector from being divided by zero.
    if (n < 2e-37f)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

Vec3 Vec3::getNormalized() const
{
    Vec3 v(*this);
    v.normalize();
    return v;
}

Vec3 Vec3::fromColor(uint32_t color)
{
    // For example, 0xFF8000 gives about (1, 0.502, 0).
    return Vec3(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                static_cast<float>(color & 0xFF) / 255.0f);
}

} // namespace ge
