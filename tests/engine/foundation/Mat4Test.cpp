/*
 * Checks the 4x4 matrix class against hand-worked values, a plain reference product and the
 * quaternion class. Elements are stored column by column, so row r of column c is m[c * 4 + r] and
 * a translation sits in m[12] to m[14]. Factories write their result through a pointer, while
 * translate, rotate and scale multiply an existing matrix on the right. Results that may round
 * differently go through expectMatNear, the others are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/MathUtil.h"
#include "engine/foundation/Quaternion.h"

using namespace ge;

namespace {
constexpr float kPi = 3.14159265358979f;

// The tolerance is absolute and applies to each element. A tolerance of 0 asks for equal values
// but still accepts -0 for 0, which a comparison of bytes would not.
void expectMatNear(const Mat4& a, const Mat4& b, float tol = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// The same rotation up to sign (q and -q rotate alike).
void expectSameRotation(const Quaternion& a, const Quaternion& b, float tol = 1e-5f)
{
    // A negative dot product means the two quaternions carry opposite signs, so b is flipped
    // before the comparison. For (0, 0, 0, 1) and (0, 0, 0, -1) the dot product is -1 and b's w is
    // compared as 1.
    const float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, tol);
    EXPECT_NEAR(a.y, sign * b.y, tol);
    EXPECT_NEAR(a.z, sign * b.z, tol);
    EXPECT_NEAR(a.w, sign * b.w, tol);
}

// Reference for the product tests: column c of the result is a applied to column c of b. It has no
// shortcuts and writes to a separate matrix, so neither can hide an error.
Mat4 naiveProduct(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            // Summing in double leaves the conversion back to float as the only rounding that
            // matters.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(a.m[k * 4 + row]) * b.m[c * 4 + k];
            r.m[c * 4 + row] = float(sum);
        }
    return r;
}

// A general matrix with no zero element. Its bottom row is (0.1, 0.2, 0.3, 1), so code that
// assumes a last row of (0, 0, 0, 1) gives wrong results with it.
Mat4 sampleMatrix()
{
    return Mat4(2, 0.5f, -1, 3, 0.25f, 1.5f, 0.75f, -2, -0.5f, 1, 3, 4, 0.1f, 0.2f, 0.3f, 1);
}
} // namespace

TEST(Mat4Test, ConstructionLayout)
{
    EXPECT_EQ(Mat4(), Mat4::IDENTITY);
    EXPECT_TRUE(Mat4().isIdentity());
    // The sixteen arguments are read row by row but stored by column, so the second argument, 2,
    // lands in m[4] and the fifth, 5, in m[1].
    const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    EXPECT_EQ(0, std::memcmp(m.m, expected, sizeof(expected)));
    // The array constructor takes storage order instead, so nothing is rearranged.
    EXPECT_EQ(Mat4(expected).m[1], 5);
}

TEST(Mat4Test, PerspectiveAgainstHandValues)
{
    // Half of these angles is 0 or 90 degrees, where the tangent is zero or unbounded and no
    // projection exists. The target starts as sampleMatrix, so any write to it would show.
    for (float fov : {0.0f, 180.0f}) {
        Mat4 dst = sampleMatrix();
        Mat4::createPerspective(fov, 1.5f, 10, 1000, &dst);
        EXPECT_EQ(dst, sampleMatrix()) << fov;
    }
    Mat4 p;
    Mat4::createPerspective(60, 1.5f, 10, 1000, &p);
    // The y scale is 1 / tan(30 degrees) = 1.7320508, and the x scale is that divided by the
    // aspect ratio of 1.5.
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-5f);
    EXPECT_NEAR(p.m[0], 1.7320508f / 1.5f, 1e-5f);
    // Depth uses -(far + near) / (far - near) and -2 * far * near / (far - near). A point on the
    // near plane, z = -10, gets clip z (10100 - 20000) / 990 = -10 and w = 10, which divides to
    // -1.
    EXPECT_NEAR(p.m[10], -1010.0f / 990.0f, 1e-6f);
    EXPECT_NEAR(p.m[14], -20000.0f / 990.0f, 1e-4f);
    // This entry copies -z into w, which is what makes the later divide shrink distant points.
    EXPECT_EQ(p.m[11], -1);
    EXPECT_EQ(p.m[15], 0);
    EXPECT_EQ(p.m[1], 0);
    EXPECT_EQ(p.m[12], 0);
}

TEST(Mat4Test, OrthographicMapsCornersToClipSpace)
{
    Mat4 o;
    Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1024, 1024, &o);
    EXPECT_FLOAT_EQ(o.m[0], 2.0f / 480);
    EXPECT_FLOAT_EQ(o.m[5], 2.0f / 320);
    // The z scale is -2 / (far - near) = -2 / 2048. Near and far lie evenly around 0, so the z
    // offset below is 0.
    EXPECT_FLOAT_EQ(o.m[10], -1.0f / 1024);
    EXPECT_FLOAT_EQ(o.m[12], -1);
    EXPECT_FLOAT_EQ(o.m[13], -1);
    EXPECT_FLOAT_EQ(o.m[14], 0);
    EXPECT_FLOAT_EQ(o.m[15], 1);
    Vec3 corner;
    // With w = 1 the offsets count: x becomes 480 * 2 / 480 - 1 = 1. The view looks down -z, so z
    // = 1024 lies on the near plane of -1024 and maps to -1.
    o.transformVector(480, 320, 1024, 1, &corner);
    EXPECT_NEAR(corner.x, 1, 1e-6f);
    EXPECT_NEAR(corner.y, 1, 1e-6f);
    EXPECT_NEAR(corner.z, -1, 1e-6f);
}

TEST(Mat4Test, LookAtDownTheZAxis)
{
    Mat4 v;
    // The camera already faces -z with y up, so no rotation is left and the view only moves the
    // world back by 10.
    Mat4::createLookAt(Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0), &v);
    Mat4 expected;
    expected.m[14] = -10;
    expectMatNear(v, expected, 0);

    // Eye on +x looking at the origin: the world origin lies 5 units ahead (-z).
    Mat4::createLookAt(5, 0, 0, 0, 0, 0, 0, 2, 0, &v);
    Vec3 origin;
    v.transformPoint(Vec3(0, 0, 0), &origin);
    EXPECT_NEAR(origin.z, -5, 1e-5f);
    EXPECT_NEAR(origin.x, 0, 1e-5f);
}

TEST(Mat4Test, InverseOfSingularMatrices)
{
    // The inversion works in place, so it runs on a copy of the shared constant. On failure it
    // returns false and leaves the matrix as it was.
    Mat4 zero = Mat4::ZERO;
    EXPECT_FALSE(zero.inverse());
    EXPECT_EQ(zero, Mat4::ZERO);
    EXPECT_EQ(Mat4::ZERO.getInversed(), Mat4::ZERO);

    Mat4 flat;
    // A z scale of 0 makes the determinant 0 although most diagonal entries are not, so a check
    // for an all-zero matrix would not be enough.
    Mat4::createScale(1, 1, 0, &flat);
    flat.translate(3, 4, 5);
    const Mat4 before = flat;
    EXPECT_FALSE(flat.inverse());
    EXPECT_EQ(flat, before);
}

TEST(Mat4Test, InverseUndoesTheTransform)
{
    const Mat4 m = sampleMatrix();
    // The products below say little if the matrix is nearly singular, so the test stops here in
    // that case.
    ASSERT_GT(std::fabs(m.determinant()), 1e-3f);
    expectMatNear(m * m.getInversed(), Mat4::IDENTITY);
    expectMatNear(m.getInversed() * m, Mat4::IDENTITY);

    Mat4 t;
    Mat4::createTranslation(1, 2, 3, &t);
    Mat4 expected;
    Mat4::createTranslation(-1, -2, -3, &expected);
    expectMatNear(t.getInversed(), expected, 0);
}

TEST(Mat4Test, DeterminantAgainstHandValue)
{
    // Upper triangular: product of the diagonal.
    const Mat4 m(2, 7, 1, 5, 0, 3, 9, 4, 0, 0, 4, 8, 0, 0, 0, 0.5f);
    // The arguments are rows, so the diagonal is 2, 3, 4 and 0.5, with product 12.
    EXPECT_FLOAT_EQ(m.determinant(), 12.0f);
    Mat4 mirror;
    Mat4::createScale(1, 1, -1, &mirror);
    EXPECT_FLOAT_EQ(mirror.determinant(), -1.0f);
}

TEST(Mat4Test, DecomposeScaleMirrorAndDegenerate)
{
    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    Vec3 scale;
    // The nines are marker values: an output that decompose failed to write would keep them.
    Quaternion rot(9, 9, 9, 9);
    Vec3 trans(9, 9, 9);
    ASSERT_TRUE(s.decompose(&scale, &rot, &trans));
    EXPECT_EQ(scale, Vec3(2, 3, 4));
    EXPECT_EQ(rot, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(trans, Vec3(0, 0, 0));

    Mat4 mirrored;
    Mat4::createScale(1, 1, -2, &mirrored);
    ASSERT_TRUE(mirrored.decompose(&scale, &rot, nullptr));
    // No rotation with positive scales can mirror, so one scale has to carry the sign. Here z
    // takes it, which leaves the identity as rotation. The null translation pointer above shows
    // that an output may be left out.
    EXPECT_FLOAT_EQ(scale.z, -2.0f);
    expectSameRotation(rot, Quaternion::identity());

    Mat4 degenerate;
    Mat4::createTranslation(7, 8, 9, &degenerate);
    // With the x column zero, that axis has no direction and no rotation can be derived. Scale and
    // translation are still written, and only the rotation keeps its old value.
    degenerate.m[0] = degenerate.m[1] = degenerate.m[2] = 0;
    rot.set(9, 9, 9, 9);
    EXPECT_FALSE(degenerate.decompose(&scale, &rot, &trans));
    EXPECT_EQ(rot, Quaternion(9, 9, 9, 9));
    EXPECT_EQ(scale, Vec3(0, 1, 1));
    EXPECT_EQ(trans, Vec3(7, 8, 9));
    Quaternion untouched(1, 2, 3, 4);
    Quaternion::createFromRotationMatrix(degenerate, &untouched);
    EXPECT_EQ(untouched, Quaternion(1, 2, 3, 4));
}

TEST(Mat4Test, DecomposeRoundTripsTranslationRotationScale)
{
    struct Case {
        Vec3 axis;
        float angle;
    };
    // Half-turns about each axis reach every branch of the rotation extraction.
    const Case cases[] = {{Vec3(0, 0, 1), 0.3f}, {Vec3(1, 2, 3), 1.1f}, {Vec3(1, 0, 0), kPi},   {Vec3(0, 1, 0), kPi},
                          {Vec3(0, 0, 1), kPi},  {Vec3(1, 1, 0), 3.0f}, {Vec3(-2, 1, 5), -2.5f}};
    const Vec3 translation(5, -6, 7);
    const Vec3 scale(2, 0.5f, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Axes such as (1, 2, 3) are not of unit length. The match with the extracted rotation
        // below holds only because the constructor normalises them.
        const Quaternion q(c.axis, c.angle);
        Mat4 m;
        // Builds translation * rotation * scale. The scale acts first, so each column's length is
        // one scale factor, and the last column stays the plain translation, which can be compared
        // exactly.
        Mat4::createTranslation(translation, &m);
        m.rotate(q);
        m.scale(scale);

        Vec3 s, t;
        Quaternion r;
        ASSERT_TRUE(m.decompose(&s, &r, &t));
        EXPECT_NEAR(s.x, scale.x, 1e-5f);
        EXPECT_NEAR(s.y, scale.y, 1e-5f);
        EXPECT_NEAR(s.z, scale.z, 1e-5f);
        EXPECT_EQ(t, translation);
        expectSameRotation(r, q);

        // Rebuilding from the parts gives the matrix back.
        Mat4 rebuilt;
        Mat4::createTranslation(t, &rebuilt);
        rebuilt.rotate(r);
        rebuilt.scale(s);
        expectMatNear(rebuilt, m, 1e-4f); // near-half-turns lose a few float bits
    }
}

TEST(Mat4Test, QuaternionAndAxisAngleRotationsAgree)
{
    const Vec3 axis = Vec3(1, -2, 0.5f);
    for (float angle : {0.0f, 0.7f, -1.9f, 3.0f}) {
        Mat4 fromAxis, fromQuat;
        Mat4::createRotation(axis, angle, &fromAxis);
        Mat4::createRotation(Quaternion(axis, angle), &fromQuat);
        expectMatNear(fromAxis, fromQuat);

        const Vec3 v(0.3f, 4, -2);
        Vec3 byMatrix;
        fromAxis.transformVector(v, &byMatrix);
        const Vec3 byQuat = Quaternion(axis, angle) * v;
        EXPECT_NEAR(byMatrix.x, byQuat.x, 1e-5f);
        EXPECT_NEAR(byMatrix.y, byQuat.y, 1e-5f);
        EXPECT_NEAR(byMatrix.z, byQuat.z, 1e-5f);
    }
    Mat4 z, zq;
    Mat4::createRotationZ(0.4f, &z);
    Mat4::createRotation(Vec3::UNIT_Z, 0.4f, &zq);
    expectMatNear(z, zq, 1e-6f);
}

TEST(Mat4Test, TransformVectorDirectionsAndPoints)
{
    Mat4 t;
    Mat4::createTranslation(10, 20, 30, &t);
    Vec3 v(1, 2, 3);
    // This overload treats the vector as a direction with w = 0, so the translation has no effect.
    t.transformVector(&v);
    EXPECT_EQ(v, Vec3(1, 2, 3));
    Vec3 p;
    t.transformVector(1, 2, 3, 1, &p);
    EXPECT_EQ(p, Vec3(11, 22, 33));
    // The translation is weighted by w and nothing is divided afterwards: x becomes 1 + 10 * 2 =
    // 21 and w stays 2.
    Vec4 h(1, 2, 3, 2);
    t.transformVector(&h);
    EXPECT_EQ(h, Vec4(21, 42, 63, 2));
}

TEST(Mat4Test, ElementaryOperationsActFirst)
{
    // translate then scale on the right: the scale acts on the point before the translation.
    Mat4 m;
    Mat4::createTranslation(1, 0, 0, &m);
    m.scale(2, 3, 4);
    Vec3 p;
    m.transformPoint(Vec3(1, 1, 1), &p);
    EXPECT_EQ(p, Vec3(3, 3, 4));
    // The new translation acts before the scale: the origin goes to (1, 1, 1), then (2, 3, 4),
    // then (3, 3, 4).
    m.translate(1, 1, 1);
    m.transformPoint(Vec3(0, 0, 0), &p);
    EXPECT_EQ(p, Vec3(3, 3, 4));

    Mat4 tr = sampleMatrix();
    tr.transpose();
    EXPECT_EQ(tr.m[1], sampleMatrix().m[4]);
    EXPECT_EQ(tr.getTransposed(), sampleMatrix());
}

TEST(Mat4Test, MultiplyMatchesNaiveProductAlsoInPlace)
{
    const Mat4 a = sampleMatrix();
    Mat4 b;
    Mat4::createRotation(Quaternion(Vec3(1, 1, 1), 0.8f), &b);
    b.translate(3, -1, 2);
    const Mat4 expected = naiveProduct(a, b);

    Mat4 separate;
    Mat4::multiply(a, b, &separate);
    expectMatNear(separate, expected);

    // The destination may be either operand or both, so the product must not overwrite an element
    // that it still has to read.
    Mat4 left = a;
    Mat4::multiply(left, b, &left);
    EXPECT_EQ(left, separate);
    Mat4 right = b;
    Mat4::multiply(a, right, &right);
    EXPECT_EQ(right, separate);
    Mat4 self = a;
    Mat4::multiply(self, self, &self);
    expectMatNear(self, naiveProduct(a, a), 1e-4f);

    Mat4 scaled = a;
    scaled.multiply(2.0f);
    EXPECT_EQ(scaled.m[3], 2 * a.m[3]);
}

TEST(Mat4Test, FlatRightHandSideMatchesNaiveProduct)
{
    // A node's usual own transform: 2D rotation, scale, depth scale and
    // translation, nothing in its last row; the product takes a shorter path.
    Mat4 flat;
    Mat4::createRotationZ(0.6f, &flat);
    flat.scale(2.0f, -3.0f, 0.5f);
    // Written directly, because translate would pass the offset through the rotation and scale
    // already there.
    flat.m[12] = 7;
    flat.m[13] = -4;
    flat.m[14] = 1.5f;
    const Mat4 a = sampleMatrix();
    Mat4 product;
    Mat4::multiply(a, flat, &product);
    expectMatNear(product, naiveProduct(a, flat), 1e-4f);
    Mat4 inPlace = flat;
    Mat4::multiply(a, inPlace, &inPlace);
    EXPECT_EQ(inPlace, product);

    // Anything in the last row or the z terms of the x and y columns takes the full product.
    for (int entry : {2, 3, 6, 7, 8, 9, 11, 15}) {
        // Entries 3, 7, 11 and 15 form the last row, 2 and 6 are the z terms of the x and y
        // columns, and 8 and 9 the x and y terms of the z column. Each changes alone, so a
        // shortcut whose check missed one of them would give a wrong product.
        Mat4 almost = flat;
        almost.m[entry] += 0.25f;
        Mat4::multiply(a, almost, &product);
        expectMatNear(product, naiveProduct(a, almost), 1e-4f);
    }
}
