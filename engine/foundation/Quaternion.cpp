/*
 * Builds, multiplies, inverts and blends rotation quaternions, with the vector part in x, y, z and
 * the scalar part in w. The static functions write through a dst pointer, while getInversed() and
 * getNormalized() copy the object and run the in-place method on the copy. inverse() and
 * normalize() test the length before dividing, so values near zero stay as they were. Rotating a
 * vector and the spherical blend expect inputs at or close to unit length.
 */
#include "engine/foundation/Quaternion.h"

#include <cmath>

#include "engine/foundation/Mat4.h"

namespace ge {

const Quaternion Quaternion::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

Quaternion::Quaternion(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}

Quaternion::Quaternion(const Vec3& axis, float angle)
{
    createFromAxisAngle(axis, angle, this);
}

const Quaternion& Quaternion::identity()
{
    static const Quaternion value(0.0f, 0.0f, 0.0f, 1.0f);
    return value;
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst)
{
    m.getRotation(dst);
}

// The axis is normalised here, so its length does not scale the result. A half turn about (0, 0,
// 2) gives (0, 0, 1, 0).
void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst)
{
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    const Vec3 n = axis.getNormalized();
    dst->x = n.x * s;
    dst->y = n.y * s;
    dst->z = n.z * s;
    dst->w = std::cos(half);
}

// Divides the conjugate by the squared length: (0, 0, 0, 2) has n = 4 and becomes (0, 0, 0, 0.5).
bool Quaternion::inverse()
{
    const float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) {
        conjugate();
        return true;
    }
    if (n < 0.000001f)
        return false;
    const float k = 1.0f / n;
    x = -x * k;
    y = -y * k;
    z = -z * k;
    w = w * k;
    return true;
}

Quaternion Quaternion::getInversed() const
{
    Quaternion q(*this);
    q.inverse();
    return q;
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst)
{
    // All four sums are finished before dst is written, because dst may be q1 or q2.
    const float rx = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float ry = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float rz = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float rw = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->set(rx, ry, rz, rw);
}

void Quaternion::normalize()
{
    float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < 0.000001f)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
    w *= n;
}

Quaternion Quaternion::getNormalized() const
{
    Quaternion q(*this);
    q.normalize();
    return q;
}

float Quaternion::toAxisAngle(Vec3* axis) const
{
    Quaternion q(*this);
    // acos needs w within -1 to 1, hence the normalised copy; w = 0 gives an angle of pi.
    q.normalize();
    axis->set(q.x, q.y, q.z);
    axis->normalize();
    return 2.0f * std::acos(q.w);
}

void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst)
{
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    const float t1 = 1.0f - t;
    dst->set(t1 * q1.x + t * q2.x, t1 * q1.y + t * q2.y, t1 * q1.z + t * q2.z, t1 * q1.w + t * q2.w);
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst)
{
    if (t == 0.0f || q1 == q2) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }

    // Polynomial approximation of the sine ratios: no trigonometry, and the final scale
    // pulls slightly denormalised inputs back to unit length.
    const float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q are the same rotation, so a negative dot product flips q1 and the blend takes the
    // shorter arc.
    float alpha = c >= 0.0f ? 1.0f : -1.0f;
    const float h = 1.0f + alpha * c;

    // Splits the arc at its midpoint and blends the midpoint with the nearer end. For t = 0.25,
    // f2a = 0.5, f2b = 0 and f1 = 0.5: halfway between q1 and the midpoint.
    float f2b = t - 0.5f;
    float u = std::fabs(f2b);
    float f2a = u - f2b;
    f2b += u;
    u += u;
    float f1 = 1.0f - u;

    // A polynomial guess and one Newton step give s = 1 / sqrt(2h), which scales q1 + q2 to unit
    // length; equal inputs have h = 2 and s = 0.5.
    float s = 1.09f - (0.476537f - 0.0903321f * h) * h;
    s *= 1.5f - h * s * s;
    const float v = 1.0f - h * s;

    auto series = [v](float q) {
        float r = -0.0015873016f + (q - 16.0f) * 0.00004409171f * v;
        r = 0.033333335f + r * (q - 9.0f) * v;
        r = -0.33333334f + r * (q - 4.0f) * v;
        return 1.0f + r * (q - 1.0f) * v;
    };
    const float r1 = series(f1 * f1);
    const float r2 = series(u * u);

    f1 *= r1 * s;
    f2a *= r2;
    f2b *= r2;
    alpha *= f1 + f2a;
    const float beta = f1 + f2b;

    const float px = alpha * q1.x + beta * q2.x;
    const float py = alpha * q1.y + beta * q2.y;
    const float pz = alpha * q1.z + beta * q2.z;
    const float pw = alpha * q1.w + beta * q2.w;
    // One Newton step towards 1 / length, accurate only near unit length: a squared length of 1.02
    // gives k = 0.99.
    const float k = 1.5f - 0.5f * (px * px + py * py + pz * pz + pw * pw);
    dst->set(px * k, py * k, pz * k, pw * k);
}

Vec3 Quaternion::operator*(const Vec3& v) const
{
    // v' = v + 2w (q x v) + 2 q x (q x v), with q the vector part.
    const Vec3 q(x, y, z);
    Vec3 uv, uuv;
    Vec3::cross(q, v, &uv);
    Vec3::cross(q, uv, &uuv);
    return v + uv * (2.0f * w) + uuv * 2.0f;
}

} // namespace ge
