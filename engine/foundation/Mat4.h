#pragma once

#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace ge {

class Quaternion;

// A 4x4 transform: 16 floats, column-major (element at row r, column c is m[c*4 + r]),
// translation in m[12..14]. Vectors are columns: A * B applied to v lets B act first.
class Mat4 {
public:
    float m[16];

    // The identity.
    Mat4();
    // Arguments row by row (mRC = row R, column C); stored column-major.
    Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
         float m33, float m34, float m41, float m42, float m43, float m44);
    // 16 floats copied unchanged (already column-major).
    explicit Mat4(const float* mat);
    Mat4(const Mat4& copy) = default;
    Mat4& operator=(const Mat4& copy) = default;

    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                             float upY, float upZ, Mat4* dst);
    // fieldOfView in degrees; dst is left untouched when half the angle is a multiple of pi/2.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                            float zFarPlane, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createRotation(const Quaternion& quat, Mat4* dst);
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    float determinant() const;
    // False when an axis is degenerate and rotation was asked for; scale and translation
    // are still written.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getRotation(Quaternion* rotation) const;
    void getScale(Vec3* scale) const;
    void getTranslation(Vec3* translation) const;

    // False, and unchanged, when singular (|det| <= 2e-37).
    bool inverse();
    // An inverted copy, or an unchanged copy when singular.
    Mat4 getInversed() const;

    bool isIdentity() const;
    void setIdentity();
    void setZero();
    void set(const Mat4& mat) { *this = mat; }
    void set(const float* mat);

    void multiply(float scalar);
    void multiply(const Mat4& mat) { multiply(*this, mat, this); }
    // dst = m1 * m2; dst may be either input.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    void rotate(const Quaternion& q) { rotate(q, this); }
    void rotate(const Quaternion& q, Mat4* dst) const;
    void scale(float value) { scale(value, value, value); }
    void scale(float xScale, float yScale, float zScale);
    void scale(const Vec3& s) { scale(s.x, s.y, s.z); }
    void translate(float x, float y, float z);
    void translate(const Vec3& t) { translate(t.x, t.y, t.z); }
    void transpose();
    Mat4 getTransposed() const;

    // As a direction: translation has no effect.
    void transformVector(Vec3* vector) const { transformVector(*vector, vector); }
    void transformVector(const Vec3& vector, Vec3* dst) const;
    // First three components of M * (x, y, z, w), no division by the fourth.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(Vec4* vector) const { transformVector(*vector, vector); }
    void transformVector(const Vec4& vector, Vec4* dst) const;
    // As a point: w = 1.
    void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
    void transformPoint(const Vec3& point, Vec3* dst) const { transformVector(point.x, point.y, point.z, 1.0f, dst); }

    Mat4 operator*(const Mat4& mat) const
    {
        Mat4 r(*this);
        r.multiply(mat);
        return r;
    }
    Mat4& operator*=(const Mat4& mat)
    {
        multiply(mat);
        return *this;
    }
    Vec4 operator*(const Vec4& v) const
    {
        Vec4 r;
        transformVector(v, &r);
        return r;
    }
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

} // namespace ge
