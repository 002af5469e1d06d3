/*
 * Builds, combines, inverts and takes apart 4x4 column-major transforms. The static create
 * functions write a matrix through dst, while rotate, scale and translate build such a matrix in a
 * temporary and multiply it in from the right, so the newest step acts first on a vector.
 * Products, transposes and vector transforms are passed to MathUtil, whose routines accept a
 * destination that is also an input. The determinant, the inverse and the mirror test in decompose
 * all rest on the same set of 2x2 minors.
 */
#include "engine/foundation/Mat4.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/MathUtil.h"
#include "engine/foundation/Quaternion.h"

namespace ge {

namespace {
// Lower bound for axis lengths and determinants that get divided by. Just above it the reciprocal,
// about 5e36, still fits a float.
constexpr float kTiny = 2e-37f;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

// Initialisers of statics in other source files cannot count on these two being built yet. The
// default constructor can be used there, since it copies from a compile-time array.
const Mat4 Mat4::IDENTITY;
const Mat4 Mat4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

Mat4::Mat4()
{
    std::memcpy(m, kIdentity, sizeof(m));
}

// The initialiser list swaps rows and columns: m14, the x translation, is the fourth argument but
// lands in m[12].
Mat4::Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
           float m33, float m34, float m41, float m42, float m43, float m44)
    : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}
{}

Mat4::Mat4(const float* mat)
{
    std::memcpy(m, mat, sizeof(m));
}

void Mat4::set(const float* mat)
{
    std::memcpy(m, mat, sizeof(m));
}

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst)
{
    createLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z, dst);
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                        float upY, float upZ, Mat4* dst)
{
    const Vec3 eye(eyeX, eyeY, eyeZ);
    const Vec3 up = Vec3(upX, upY, upZ).getNormalized();
    // The z axis points from the target back to the eye, so the view looks along negative z. With
    // the eye at (0, 0, 5), the target at the origin and up along y, the axes come out as x, y and
    // z, d[14] is -5, and the origin lands five units in front of the camera.
    Vec3 zaxis = (eye - Vec3(targetX, targetY, targetZ)).getNormalized();
    Vec3 xaxis;
    Vec3::cross(up, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    // Recomputed from the other two axes, so up need not be perpendicular to the viewing
    // direction. It must not be parallel to it, or the first cross product is zero.
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* d = dst->m;
    // The axes are laid out as rows, which is the inverse of the camera's rotation; the last
    // column then moves the eye to the origin.
    d[0] = xaxis.x;
    d[1] = yaxis.x;
    d[2] = zaxis.x;
    d[3] = 0.0f;
    d[4] = xaxis.y;
    d[5] = yaxis.y;
    d[6] = zaxis.y;
    d[7] = 0.0f;
    d[8] = xaxis.z;
    d[9] = yaxis.z;
    d[10] = zaxis.z;
    d[11] = 0.0f;
    d[12] = -xaxis.dot(eye);
    d[13] = -yaxis.dot(eye);
    d[14] = -zaxis.dot(eye);
    d[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst)
{
    // Half the angle, in radians. For 90 degrees the tangent is 1, so m[5] is 1 and m[0] is 1 /
    // aspectRatio.
    const float theta = fieldOfView * 0.017453292f * 0.5f;
    // tan is undefined or zero at multiples of pi/2: keep the caller's matrix.
    if (std::fabs(std::fmod(theta, 1.5707964f)) < 0.000001f)
        return;
    const float divisor = std::tan(theta);
    const float f = 1.0f / (zFarPlane - zNearPlane);
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = (1.0f / aspectRatio) * (1.0f / divisor);
    dst->m[5] = 1.0f / divisor;
    // Together with m[14] this maps depth to -1 at the near plane and 1 at the far plane after the
    // division by w. m[11] puts -z into w, which makes distant things smaller.
    dst->m[10] = -(zNearPlane + zFarPlane) * f;
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFarPlane * zNearPlane * f;
}

void Mat4::createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst)
{
    const float hw = width * 0.5f;
    const float hh = height * 0.5f;
    createOrthographicOffCenter(-hw, hw, -hh, hh, zNearPlane, zFarPlane, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst)
{
    // Maps left and right, bottom and top, and the depths -zNearPlane and -zFarPlane to -1 and 1.
    // With left 0 and right 200, m[0] is 0.01 and m[12] is -1, so x = 200 gives 1. Each pair of
    // bounds must differ, as their difference is a divisor.
    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createScale(const Vec3& scale, Mat4* dst)
{
    createScale(scale.x, scale.y, scale.z, dst);
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst)
{
    dst->setIdentity();
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst)
{
    // The quaternion must have unit length; it is not normalised here, and another length would
    // distort the result. For a quarter turn about z, z and w are both about 0.7071, so zz2 and
    // wz2 are 1 and the x axis (d[0], d[1]) becomes (0, 1).
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx2 = q.x * x2, yy2 = q.y * y2, zz2 = q.z * z2;
    const float xy2 = q.x * y2, xz2 = q.x * z2, yz2 = q.y * z2;
    const float wx2 = q.w * x2, wy2 = q.w * y2, wz2 = q.w * z2;
    float* d = dst->m;
    d[0] = 1.0f - yy2 - zz2;
    d[1] = xy2 + wz2;
    d[2] = xz2 - wy2;
    d[3] = 0.0f;
    d[4] = xy2 - wz2;
    d[5] = 1.0f - xx2 - zz2;
    d[6] = yz2 + wx2;
    d[7] = 0.0f;
    d[8] = xz2 + wy2;
    d[9] = yz2 - wx2;
    d[10] = 1.0f - xx2 - yy2;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst)
{
    float x = axis.x, y = axis.y, z = axis.z;
    const float n = x * x + y * y + z * z;
    // The formula below holds for a unit axis, so other lengths are divided out; the square root
    // is skipped when the squared length is exactly 1. The angle is in radians.
    if (n != 1.0f) {
        const float len = std::sqrt(n);
        if (len > 0.000001f) {
            x /= len;
            y /= len;
            z /= len;
        }
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    float* d = dst->m;
    d[0] = c + t * x * x;
    d[1] = t * x * y + s * z;
    d[2] = t * x * z - s * y;
    d[3] = 0.0f;
    d[4] = t * x * y - s * z;
    d[5] = c + t * y * y;
    d[6] = t * y * z + s * x;
    d[7] = 0.0f;
    d[8] = t * x * z + s * y;
    d[9] = t * y * z - s * x;
    d[10] = c + t * z * z;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

void Mat4::createRotationX(float angle, Mat4* dst)
{
    // Only four elements differ from the identity. A positive angle turns y towards z here, z
    // towards x in createRotationY and x towards y in createRotationZ.
    dst->setIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    dst->m[5] = c;
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst)
{
    dst->setIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    dst->m[0] = c;
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

void Mat4::createRotationZ(float angle, Mat4* dst)
{
    dst->setIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

void Mat4::createTranslation(const Vec3& t, Mat4* dst)
{
    createTranslation(t.x, t.y, t.z, dst);
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst)
{
    dst->setIdentity();
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

namespace {
// The twelve 2x2 minors shared by the determinant and the adjugate.
struct Minors {
    // The a values come from the first two columns and the b values from the last two. Within each
    // group the row pairs run 01, 02, 03, 12, 13, 23; both formulas that use them depend on this
    // order.
    float a0, a1, a2, a3, a4, a5, b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14])
    {}

    // Each a minor is multiplied by the b minor of the two other rows, with alternating signs by
    // row pair: a0 covers rows 0 and 1, b5 rows 2 and 3. For the identity only a0 and b5 are
    // nonzero, giving 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};
} // namespace

float Mat4::determinant() const
{
    return Minors(m).determinant();
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    if (translation)
        translation->set(m[12], m[13], m[14]);
    if (!scale && !rotation)
        return true;

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // The scale factors are the lengths of the axis columns, which assumes a matrix without shear.
    const float sx = xaxis.length();
    const float sy = yaxis.length();
    float sz = zaxis.length();
    // Lengths cannot show a mirroring, but a negative determinant does. The sign is put on z
    // whichever axis was flipped: a scale of (-1, 1, 1) is reported as (1, 1, -1) with a half turn
    // about y.
    if (determinant() < 0.0f)
        sz = -sz;

    if (scale)
        scale->set(sx, sy, sz);
    if (!rotation)
        return true;

    // The axes are about to be divided by these lengths. On this exit the rotation is left
    // unwritten.
    if (sx < kTiny || sy < kTiny || std::fabs(sz) < kTiny)
        return false;

    xaxis /= sx;
    yaxis /= sy;
    zaxis /= sz;
    // For a pure rotation this equals 4w², so w can be taken from it when it is clearly above
    // zero. Near a half turn w vanishes and dividing by it would lose precision, so the branches
    // below start from the largest diagonal element instead. For the identity it is 4, s is 0.25
    // and w is 1.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    float x, y, z, w;
    if (trace > 0.000001f) {
        const float s = 0.5f / std::sqrt(trace);
        w = 0.25f / s;
        x = (yaxis.z - zaxis.y) * s;
        y = (zaxis.x - xaxis.z) * s;
        z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        w = (yaxis.z - zaxis.y) * s;
        x = 0.25f / s;
        y = (yaxis.x + xaxis.y) * s;
        z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        w = (zaxis.x - xaxis.z) * s;
        x = (yaxis.x + xaxis.y) * s;
        y = 0.25f / s;
        z = (zaxis.y + yaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        w = (xaxis.y - yaxis.x) * s;
        x = (zaxis.x + xaxis.z) * s;
        y = (zaxis.y + yaxis.z) * s;
        z = 0.25f / s;
    }
    rotation->set(x, y, z, w);
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const
{
    return decompose(nullptr, rotation, nullptr);
}

void Mat4::getScale(Vec3* scale) const
{
    decompose(scale, nullptr, nullptr);
}

void Mat4::getTranslation(Vec3* translation) const
{
    translation->set(m[12], m[13], m[14]);
}

bool Mat4::inverse()
{
    const Minors k(m);
    const float det = k.determinant();
    // The determinant grows with the cube of a uniform scale, so a very small scale also counts as
    // singular: 1e-13 gives about 1e-39.
    if (std::fabs(det) <= kTiny)
        return false;

    // The adjugate needs every old element until the end, so it is gathered apart from m and
    // written back only with the division by the determinant. For a scale of (2, 4, 5) the
    // determinant is 40 and inv[0] is 4 * 5 = 20, which gives 0.5.
    float inv[16];
    inv[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    inv[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    inv[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    inv[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;
    inv[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    inv[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    inv[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    inv[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;
    inv[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    inv[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    inv[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    inv[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;
    inv[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    inv[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    inv[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    inv[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;
    MathUtil::multiplyMatrix(inv, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 r(*this);
    r.inverse();
    return r;
}

bool Mat4::isIdentity() const
{
    // Compares bits without tolerance: a -0.0 element makes this false, although operator== treats
    // it as equal to 0.
    return std::memcmp(m, kIdentity, sizeof(m)) == 0;
}

void Mat4::setIdentity()
{
    std::memcpy(m, kIdentity, sizeof(m));
}

void Mat4::setZero()
{
    std::memset(m, 0, sizeof(m));
}

void Mat4::multiply(float scalar)
{
    MathUtil::multiplyMatrix(m, scalar, m);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::multiplyMatrix(m1.m, m2.m, dst->m);
}

void Mat4::rotate(const Quaternion& q, Mat4* dst) const
{
    Mat4 r;
    createRotation(q, &r);
    multiply(*this, r, dst);
}

void Mat4::scale(float xScale, float yScale, float zScale)
{
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(s);
}

void Mat4::translate(float x, float y, float z)
{
    // Multiplied from the right, the move happens in the space this matrix already defines. After
    // scale(2), translate(10, 0, 0) moves the result by 20.
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(t);
}

void Mat4::transpose()
{
    MathUtil::transposeMatrix(m, m);
}

Mat4 Mat4::getTransposed() const
{
    Mat4 r(*this);
    r.transpose();
    return r;
}

void Mat4::transformVector(const Vec3& vector, Vec3* dst) const
{
    transformVector(vector.x, vector.y, vector.z, 0.0f, dst);
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    // The three results are written starting at x, so Vec3 must keep x, y and z as consecutive
    // floats. The Vec4 overload relies on the same layout with four.
    MathUtil::transformVec4(m, x, y, z, w, &dst->x);
}

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const
{
    MathUtil::transformVec4(m, &vector.x, &dst->x);
}

bool Mat4::operator==(const Mat4& mat) const
{
    // Exact comparison by value; a matrix holding a NaN is not equal even to itself.
    for (int i = 0; i < 16; ++i)
        if (m[i] != mat.m[i])
            return false;
    return true;
}

} // namespace ge
