/*
 * Fixes the numeric rules of sizes, rectangles, text parsing, affine transforms, matrices, line
 * strips and colours. Inputs are small enough for the results to be worked out by hand. Exact
 * comparison is used where the result must be exact, and a tolerance where trigonometry, division
 * or square roots bring in rounding. The affine and matrix tests also run the same data through
 * two routes and require them to agree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Mat4.h"

using namespace ge;

namespace {
void expectVecNear(const Vec2& a, const Vec2& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}
void expectRectEq(const Rect& a, const Rect& b)
{
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.size.width, b.size.width);
    EXPECT_EQ(a.size.height, b.size.height);
}
} // namespace

// The tolerance lies between 1e-8 and 2e-7. The float after 1 differs from it by exactly the float
// epsilon, about 1.19e-7, and must count as different, so the comparison has to be "less than",
// not "less or equal".
TEST(GeometryTest, SizeEqualsUsesStrictEpsilon)
{
    EXPECT_TRUE(Size(0, 0).equals(Size(1e-8f, 0)));
    EXPECT_FALSE(Size(0, 0).equals(Size(2e-7f, 0)));
    EXPECT_FALSE(Size(1, 1).equals(Size(std::nextafter(1.0f, 2.0f), 1)));
    EXPECT_TRUE(Rect(0, 0, 1, 1).equals(Rect(1e-8f, 0, 1, 1)));
}

TEST(GeometryTest, RectBordersAreInside)
{
    const Rect r(0, 0, 10, 10);
    for (const Vec2& p : {Vec2(0, 0), Vec2(10, 10), Vec2(10, 5)})
        EXPECT_TRUE(r.containsPoint(p));
    EXPECT_FALSE(r.containsPoint(Vec2(10.001f, 5)));
    EXPECT_FALSE(r.containsPoint(Vec2(5, -0.001f)));

    // Shares only the edge x = 10, which counts as an intersection because borders belong to the
    // rectangle.
    EXPECT_TRUE(r.intersectsRect(Rect(10, 0, 5, 5)));
    EXPECT_TRUE(r.intersectsRect(Rect(-5, 10, 5, 5))); // corner touch
    EXPECT_FALSE(r.intersectsRect(Rect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(r.intersectsRect(Rect(0, -6, 5, 5)));
    EXPECT_TRUE(r.intersectsRect(Rect(2, 2, 1, 1))); // contained
    // The union spans x from -1 to 10 and y from 0 to 25, hence a width of 11 and a height of 25.
    expectRectEq(r.unionWithRect(Rect(-1, 5, 2, 20)), Rect(-1, 0, 11, 25));
}

TEST(GeometryTest, ParsesBracedTexts)
{
    expectRectEq(parseRectString("{{1,2},{3,4}}"), Rect(1, 2, 3, 4));
    expectRectEq(parseRectString("{{1.5, 2},{3,4}} trailing words"), Rect(1.5f, 2, 3, 4));
    // Each text breaks the form in its own way: a missing number, missing inner braces, no text,
    // no comma between the pairs, no final brace. All give the zero rectangle, so a caller cannot
    // tell a failure from a real zero.
    for (const char* bad : {"{{1,2},{3}}", "{1,2,3,4}", "", "{{1,2}{3,4}}", "{{1,2},{3,4}"})
        expectRectEq(parseRectString(bad), Rect::ZERO);

    // Text around the braces is ignored, but what is inside must be exactly two numbers.
    EXPECT_EQ(parsePointString("x{3,4}y"), Vec2(3, 4));
    for (const char* bad : {"{3,}", "{{3,4}}", "{3,4,5}", "}3,4{", "{}", "3,4"})
        EXPECT_EQ(parsePointString(bad), Vec2::ZERO) << bad;
    const Size s = parseSizeString("{ 480 , 320 }");
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 320);
    EXPECT_EQ(parseSizeString("{1,,2}").width, 0);
}

TEST(GeometryTest, NumbersKeepSevenDecimalsAndTheirExponent)
{
    // Digits past the seventh decimal are cut off, not rounded: rounding would give 0.1234568. In
    // the next line the exponent comes after eight decimals and must still be applied, giving 100.
    EXPECT_EQ(parsePointString("{0.123456789,1}").x, 0.1234567f);
    EXPECT_EQ(parsePointString("{1.00000000e2,3.14159265358}"), Vec2(100.0f, 3.1415926f));
}

TEST(GeometryTest, AffineTransformsMapPointsAndRects)
{
    const AffineTransform t = AffineTransformMake(2, 0, 0, 2, 5, -5);
    // Scaling by 2 and then shifting gives 2 + 5 = 7 and 2 - 5 = -3.
    EXPECT_EQ(PointApplyAffineTransform(Vec2(1, 1), t), Vec2(7, -3));
    expectRectEq(RectApplyAffineTransform(Rect(0, 0, 1, 2), t), Rect(5, -5, 2, 4));

    // A quarter turn swaps the bounding box's sides.
    const AffineTransform rot = AffineTransformRotate(AffineTransform::IDENTITY, 3.14159265f / 2);
    // The corner (4, 2) turns to (-2, 4), so the box runs from -2 to 0 across and from 0 to 4
    // upwards.
    const Rect r = RectApplyAffineTransform(Rect(0, 0, 4, 2), rot);
    EXPECT_NEAR(r.origin.x, -2, 1e-5f);
    EXPECT_NEAR(r.size.width, 2, 1e-5f);
    EXPECT_NEAR(r.size.height, 4, 1e-5f);
}

TEST(GeometryTest, AffineConcatAndInvert)
{
    // The inverse undoes the shift in scaled units: the scales become 1/2 and 1/4, and the shifts
    // -2/2 and -4/4, both -1.
    const AffineTransform inv = AffineTransformInvert(AffineTransformMake(2, 0, 0, 4, 2, 4));
    EXPECT_FLOAT_EQ(inv.a, 0.5f);
    EXPECT_FLOAT_EQ(inv.d, 0.25f);
    EXPECT_FLOAT_EQ(inv.tx, -1);
    EXPECT_FLOAT_EQ(inv.ty, -1);
    EXPECT_EQ(inv.b, 0);
    EXPECT_EQ(inv.c, 0);

    const AffineTransform t = AffineTransformMake(1.5f, 0.3f, -0.7f, 2.0f, 10, -4);
    const AffineTransform id = AffineTransformConcat(t, AffineTransformInvert(t));
    // Subtracting 1 from the two diagonal entries lets all six values be compared with 0.
    for (float v : {id.a - 1, id.b, id.c, id.d - 1, id.tx, id.ty})
        EXPECT_NEAR(v, 0, 1e-5f);

    // Concat applies the first, then the second.
    const AffineTransform scale = AffineTransformMake(2, 0, 0, 2, 0, 0);
    const AffineTransform move = AffineTransformMake(1, 0, 0, 1, 3, 0);
    // Scaling first takes (1, 1) to (2, 2) and then (5, 2); moving first takes it to (4, 1) and
    // then (8, 2).
    EXPECT_EQ(PointApplyAffineTransform(Vec2(1, 1), AffineTransformConcat(scale, move)), Vec2(5, 2));
    EXPECT_EQ(PointApplyAffineTransform(Vec2(1, 1), AffineTransformConcat(move, scale)), Vec2(8, 2));
}

TEST(GeometryTest, AffineAndMatrixFormsAgree)
{
    const AffineTransform t = AffineTransformMake(1.5f, 0.3f, -0.7f, 2.0f, 10, -4);
    Mat4 m = Mat4::ZERO;
    affineTransformToMatrix(t, m.m);
    // The six inputs land in slots 0, 1, 4, 5, 12 and 13. The matrix started as all zeros, so the
    // ones in slots 10 and 15 must be written by the conversion.
    const float expected[16] = {1.5f, 0.3f, 0, 0, -0.7f, 2.0f, 0, 0, 0, 0, 1, 0, 10, -4, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected[i]) << i;

    const Vec2 p(3, -2);
    expectVecNear(PointApplyTransform(p, m), PointApplyAffineTransform(p, t));
    const Rect r(1, 2, 3, 4);
    const Rect ra = RectApplyAffineTransform(r, t), rm = RectApplyTransform(r, m);
    expectVecNear(ra.origin, rm.origin);
    expectVecNear(Vec2(ra.size), Vec2(rm.size));

    AffineTransform back{};
    m.m[2] = 99; // ignored by the conversion
    matrixToAffineTransform(m.m, &back);
    EXPECT_TRUE(AffineTransformEqualToTransform(back, t));

    Mat4 a, b;
    Mat4::createTranslation(1, 2, 3, &a);
    Mat4::createScale(2, 2, 2, &b);
    EXPECT_EQ(TransformConcat(a, b), a * b);
}

TEST(GeometryTest, LineToStripStraightAndCorner)
{
    const Vec2 straight[3] = {Vec2(0, 0), Vec2(10, 0), Vec2(20, 0)};
    Vec2 v[6];
    lineToStripVertices(straight, 2, v, 0, 3);
    // Each point yields two vertices, offset by half the stroke, here 1, to either side of the
    // line.
    const Vec2 expectedStraight[6] = {Vec2(0, -1), Vec2(0, 1), Vec2(10, -1), Vec2(10, 1), Vec2(20, -1), Vec2(20, 1)};
    for (int i = 0; i < 6; ++i)
        expectVecNear(v[i], expectedStraight[i]);

    const Vec2 corner[3] = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 10)};
    lineToStripVertices(corner, 2, v, 0, 3);
    // At the corner the pair lies along the bisector, still at distance 1 from the point: 1/√2 is
    // 0.7071 on each axis. The offset is not lengthened to keep the stroke's full width through
    // the bend.
    const Vec2 expectedCorner[6] = {Vec2(0, -1),  Vec2(0, 1), Vec2(10.7071f, -0.7071f), Vec2(9.2929f, 0.7071f),
                                    Vec2(11, 10), Vec2(9, 10)};
    for (int i = 0; i < 6; ++i)
        expectVecNear(v[i], expectedCorner[i]);

    // A single point has no direction, so nothing may be written; the preset sevens would reveal
    // it.
    Vec2 untouched[2] = {Vec2(7, 7), Vec2(7, 7)};
    lineToStripVertices(straight, 2, untouched, 0, 1);
    EXPECT_EQ(untouched[0], Vec2(7, 7));
    EXPECT_EQ(untouched[1], Vec2(7, 7));
}

TEST(GeometryTest, LineIntersectParameter)
{
    float t = -1;
    // The result is a fraction of the first segment: the crossing at x = 1 on a length of 4 gives
    // 0.25. Parallel lines and a first segment of zero length are refused.
    EXPECT_TRUE(lineIntersectParameter(Vec2(0, 0), Vec2(4, 0), Vec2(1, -1), Vec2(1, 1), &t));
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_FALSE(lineIntersectParameter(Vec2(0, 0), Vec2(4, 0), Vec2(0, 1), Vec2(4, 1), &t));
    EXPECT_FALSE(lineIntersectParameter(Vec2(1, 1), Vec2(1, 1), Vec2(0, 1), Vec2(4, 2), &t));
}

TEST(ColorTest, NamedColoursAgreeAcrossTypes)
{
    static_assert(sizeof(Color4B) == 4, "Color4B is four bytes");
    // Both arrays must list the colours in the same order, since entries are paired by index.
    const Color3B c3[] = {Color3B::WHITE,   Color3B::YELLOW, Color3B::GREEN,  Color3B::BLUE, Color3B::RED,
                          Color3B::MAGENTA, Color3B::BLACK,  Color3B::ORANGE, Color3B::GRAY};
    const Color4B c4[] = {Color4B::WHITE,   Color4B::YELLOW, Color4B::GREEN,  Color4B::BLUE, Color4B::RED,
                          Color4B::MAGENTA, Color4B::BLACK,  Color4B::ORANGE, Color4B::GRAY};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Color4B(c3[i], 255), c4[i]) << i;
        EXPECT_EQ(Color3B(c4[i]), c3[i]) << i;
    }
    // Both operand orders are checked, because each may resolve to a different operator.
    EXPECT_TRUE(Color4F(Color3B::ORANGE, 1.0f) == Color4B::ORANGE);
    EXPECT_TRUE(Color4B::ORANGE == Color4F(Color3B::ORANGE, 1.0f));
    // The float ORANGE is 0.5 green: 127.5 truncates to the byte 127, but 0.5 is not 127/255.
    EXPECT_TRUE(Color4B::ORANGE == Color4F::ORANGE);
    EXPECT_FALSE(Color4F::ORANGE == Color4B::ORANGE);
}

TEST(ColorTest, FloatToByteTruncatesAndWraps)
{
    // Channels are multiplied by 255 and truncated: 0.5 gives 127.5 and so 127, 0.999 gives
    // 254.745 and so 254. Alpha 1.5 gives 382, which is not clamped but wraps to 382 - 256 = 126.
    const Color4B b(Color4F(1.0f, 0.5f, 0.999f, 1.5f));
    EXPECT_EQ(b, Color4B(255, 127, 254, 126));
    // Comparison uses the whole truncated value: 382 is not the byte 126 it wraps to.
    EXPECT_TRUE(b != Color4F(1.0f, 0.5f, 0.999f, 1.5f));
    // The extra half keeps the product clear of a whole number, so rounding cannot make it
    // truncate to 125.
    EXPECT_TRUE(b == Color4F(1.0f, 0.5f, 0.999f, 126.5f / 255.0f));
    EXPECT_EQ(Color3B(Color4F(0.2f, 1.0f, 0.0f, 0.0f)), Color3B(51, 255, 0));
    EXPECT_TRUE(Color4B(1, 2, 3, 4) != Color4B(1, 2, 3, 5));
    const Color4F f(Color4B(0, 51, 255, 128));
    EXPECT_EQ(f.g, 51 / 255.0f);
    EXPECT_EQ(f.a, 128 / 255.0f);
}
