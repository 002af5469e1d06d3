/*
 * Checks the vector and quaternion arithmetic against results worked out by hand, with particular
 * care for degenerate input and for destinations that are also inputs. Exact comparison is used
 * where a result must come back unchanged or has an exact float value. Results that pass through
 * trigonometry or division are compared within a small tolerance. The rotation tests build their
 * expected quaternion from an axis and an angle in radians, so they also depend on that
 * constructor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

using namespace ge;

namespace {
constexpr float kPi = 3.14159265358979f;
}

TEST(Vec2Test, LayoutIsPackedFloats)
{
    // Packed layout lets an array of these types be read as a plain run of floats; an added member
    // or a virtual method would stop the build here.
    static_assert(sizeof(Vec2) == 2 * sizeof(float), "Vec2 packed");
    static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 packed");
    static_assert(sizeof(Vec4) == 4 * sizeof(float), "Vec4 packed");
    static_assert(sizeof(Quaternion) == 4 * sizeof(float), "Quaternion packed");
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_TOP, Vec2(0.5f, 1.0f));
}

TEST(Vec2Test, NormalizeGuardsTinyLengths)
{
    Vec2 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vec2(0, 0));

    // The square of 1e-38 underflows to zero in float, so the length cannot be used as a divisor
    // and the vector has to stay as it was.
    Vec3 tiny(1e-38f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-38f);

    Vec2 v(3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FLOAT_EQ(Vec3(0, 0, 5).getNormalized().z, 1.0f);
}

TEST(Vec2Test, EqualsUsesStrictEpsilon)
{
    // This is the float epsilon. A difference of exactly this size already counts as unequal, half
    // of it does not.
    const float eps = 1.1920929e-7f;
    EXPECT_FALSE(Vec2(0, 0).equals(Vec2(eps, 0)));
    EXPECT_FALSE(Vec2(0, 0).equals(Vec2(0, eps)));
    EXPECT_TRUE(Vec2(0, 0).equals(Vec2(eps * 0.5f, -eps * 0.5f)));
}

TEST(Vec2Test, LineIntersection)
{
    // s and t are the positions along the first and second line, where 0 is the start point and 1
    // the end point. The lines here cross at (1, 0), halfway along both.
    float s = -1, t = -1;
    EXPECT_TRUE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(2, 0), Vec2(1, -1), Vec2(1, 1), &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);

    // Meeting point outside both segments still intersects as lines.
    EXPECT_TRUE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(3, 1), Vec2(3, 2), &s, &t));
    // The lines meet at (3, 0): three lengths along the first, and one length before the start of
    // the second.
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_FLOAT_EQ(t, -1.0f);

    // The marker value shows that a failing call leaves both outputs untouched, for parallel lines
    // as well as for a line whose two points coincide.
    s = t = 42;
    EXPECT_FALSE(Vec2::isLineIntersect(Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1), &s, &t));
    EXPECT_FALSE(Vec2::isLineIntersect(Vec2(1, 1), Vec2(1, 1), Vec2(0, 1), Vec2(1, 2), &s, &t));
    EXPECT_EQ(s, 42);
    EXPECT_EQ(t, 42);
}

TEST(Vec2Test, RotateByAngleAboutPivot)
{
    const Vec2 r = Vec2(1, 0).rotateByAngle(Vec2::ZERO, kPi / 2);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    // The offset from the pivot is (1, 0); half a turn makes it (-1, 0), which lands on (1, 2).
    const Vec2 p = Vec2(3, 2).rotateByAngle(Vec2(2, 2), kPi);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
}

TEST(Vec3Test, CrossMayWriteIntoAnInput)
{
    Vec3 a(1, 2, 3);
    const Vec3 b(4, 5, 6);
    // The components must be computed before any is stored. If x were overwritten with -3 first, y
    // would become 3 * 4 - (-3) * 6 = 30 instead of 6.
    Vec3::cross(a, b, &a);
    EXPECT_EQ(a, Vec3(-3, 6, -3));
    Vec3 x = Vec3::UNIT_X;
    x.cross(Vec3::UNIT_Y);
    EXPECT_EQ(x, Vec3::UNIT_Z);
}

TEST(Vec3Test, ColoursFromPackedIntegers)
{
    const Vec3 c = Vec3::fromColor(0xABFF8000u); // top byte ignored
    EXPECT_EQ(c, Vec3(1.0f, 128.0f / 255.0f, 0.0f));
    // With four components red moves to the top byte and the lowest byte is alpha, so the same
    // integer means different colours to the two types.
    EXPECT_EQ(Vec4::fromColor(0x00FF0080u), Vec4(0.0f, 1.0f, 0.0f, 128.0f / 255.0f));
}

TEST(Vec4Test, ClampRaisesThenLowers)
{
    for (const Vec4& in : {Vec4(-5, 0.5f, 5, 0), Vec4(2, 2, 2, 2)}) {
        Vec4 v = in;
        // The bounds are crossed on purpose: the minimum is 1 and the maximum 0. Raising first and
        // lowering second ends at 0; the opposite order would end at 1.
        v.clamp(Vec4(1, 1, 1, 1), Vec4(0, 0, 0, 0));
        EXPECT_EQ(v, Vec4(0, 0, 0, 0));
    }
    Vec4 v(-1, 0.5f, 2, 1);
    v.clamp(Vec4(0, 0, 0, 0), Vec4(1, 1, 1, 1));
    EXPECT_EQ(v, Vec4(0, 0.5f, 1, 1));
}

TEST(QuaternionTest, InverseGuardsAndConjugates)
{
    Quaternion zero(0, 0, 0, 0);
    EXPECT_FALSE(zero.inverse());
    EXPECT_TRUE(zero.isZero());

    Quaternion unit(0, 0, 1, 0); // squared length exactly 1: plain conjugate
    EXPECT_TRUE(unit.inverse());
    EXPECT_EQ(unit, Quaternion(0, 0, -1, 0));

    Quaternion q(1, 2, 3, 4);
    // inverse works in place, so the original is kept for the product. The squared length is 1 + 4
    // + 9 + 16 = 30, and dividing the conjugate by it makes w of the product 30 / 30 = 1.
    Quaternion inv = q;
    ASSERT_TRUE(inv.inverse());
    const Quaternion product = q * inv;
    EXPECT_NEAR(product.x, 0, 1e-6f);
    EXPECT_NEAR(product.y, 0, 1e-6f);
    EXPECT_NEAR(product.z, 0, 1e-6f);
    EXPECT_NEAR(product.w, 1, 1e-6f);

    Quaternion zeroN(0, 0, 0, 0);
    zeroN.normalize();
    EXPECT_TRUE(zeroN.isZero());
}

TEST(QuaternionTest, MultiplyComposesRotations)
{
    const Quaternion a(Vec3::UNIT_Z, kPi / 4);
    Quaternion b = a;
    Quaternion::multiply(b, a, &b); // destination aliases an input
    const Quaternion expected(Vec3::UNIT_Z, kPi / 2);
    EXPECT_NEAR(b.z, expected.z, 1e-6f);
    EXPECT_NEAR(b.w, expected.w, 1e-6f);

    // Axis is normalised before use.
    const Quaternion scaledAxis(Vec3(0, 0, 5), kPi / 2);
    EXPECT_NEAR(scaledAxis.z, expected.z, 1e-6f);

    const Vec3 r = expected * Vec3::UNIT_X;
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 1, 1e-6f);
}

TEST(QuaternionTest, BlendsReturnExactEndpoints)
{
    // Neither input has unit length (the squares sum to 0.95 and 0.91), so a blend that normalised
    // its endpoints would fail the comparisons below.
    const Quaternion q1(0.1f, 0.2f, 0.3f, 0.9f);
    const Quaternion q2(-0.4f, 0.5f, 0.1f, 0.7f);
    Quaternion d;
    for (auto blend : {&Quaternion::lerp, &Quaternion::slerp}) {
        blend(q1, q2, 0.0f, &d);
        EXPECT_EQ(d, q1);
        blend(q1, q2, 1.0f, &d);
        EXPECT_EQ(d, q2);
    }
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
        // Equal inputs have no angle between them, which would make the usual division by its sine
        // impossible; the input itself has to come back.
        Quaternion::slerp(q1, q1, t, &d);
        EXPECT_EQ(d, q1);
    }
    Quaternion::lerp(q1, q2, 0.5f, &d); // plain blend, not normalised
    EXPECT_FLOAT_EQ(d.x, -0.15f);
    EXPECT_FLOAT_EQ(d.w, 0.8f);
}

TEST(QuaternionTest, SlerpMatchesExactRotations)
{
    const Quaternion start = Quaternion::identity();
    const Quaternion end(Vec3::UNIT_Z, kPi / 2);
    // The expected value is a direct rotation by the same share of the quarter turn, for example
    // 45 degrees at t = 0.5. The length is held to a tighter tolerance than the components.
    for (float t : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        Quaternion d;
        Quaternion::slerp(start, end, t, &d);
        const Quaternion exact(Vec3::UNIT_Z, t * kPi / 2);
        SCOPED_TRACE(t);
        EXPECT_NEAR(d.x, exact.x, 1e-5f);
        EXPECT_NEAR(d.y, exact.y, 1e-5f);
        EXPECT_NEAR(d.z, exact.z, 1e-5f);
        EXPECT_NEAR(d.w, exact.w, 1e-5f);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w), 1.0f, 1e-6f);
    }
}
