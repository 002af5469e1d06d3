/*
 * Checks the values that particle attributes give for an input x, then a spline class and two
 * vector helpers, against numbers worked out by hand. Attributes are reference counted, so the
 * tests hold them in a unique_ptr whose deleter calls release(). A curve needs its points added
 * first and processed afterwards, which the curved() helper does in that order. Random results are
 * checked by bounds and spread, or by angle and length, instead of by exact values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ParticleFixture.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUUtil.h"
#include "tests/support/Growth.h"

using namespace ge;

namespace {

// Gives up one reference instead of deleting, so an Attribute must take over a reference that its
// creator owns, such as the one from new or clone().
struct Released {
    void operator()(PUDynamicAttribute* a) const { a->release(); }
};
using Attribute = std::unique_ptr<PUDynamicAttribute, Released>;

Attribute curved(PUDynamicAttributeCurved::InterpolationType type, std::initializer_list<Vec2> points)
{
    auto* attribute = new PUDynamicAttributeCurved(type);
    for (const Vec2& p : points)
        attribute->addControlPoint(p.x, p.y);
    // Must follow the last added point. A caller that adds more points later has to process them
    // again, as the copy test does with its source.
    attribute->processControlPoints();
    return Attribute(attribute);
}

Attribute oscillate(PUDynamicAttributeOscillate::OscillationType type)
{
    auto* attribute = new PUDynamicAttributeOscillate();
    attribute->setOscillationType(type);
    return Attribute(attribute);
}

class DynamicAttributeTest : public ParticleFixture {};

TEST_F(DynamicAttributeTest, ValuesByKindAndInput)
{
    const float pi = 3.14159265f;
    struct Case {
        const char* name;
        Attribute attribute;
        float x;
        float expected;
    };
    // The linear cases use slope 10: x = 0.25 gives 2.5 and x = -0.5 continues the first segment
    // to -5, while x = 3 stays at the last value, 10. The oscillators keep their defaults, where
    // one cycle takes x = 1, so x = 0.25 gives sin(pi/2) = 1.
    Case cases[] = {
        {"fixed ignores x", Attribute(new PUDynamicAttributeFixed(4.5f)), 100.0f, 4.5f},
        {"linear midway", curved(PUDynamicAttributeCurved::LINEAR, {{0, 0}, {1, 10}}), 0.5f, 5.0f},
        {"linear extrapolates below", curved(PUDynamicAttributeCurved::LINEAR, {{0, 0}, {1, 10}}), -0.5f, -5.0f},
        {"linear holds above", curved(PUDynamicAttributeCurved::LINEAR, {{0, 0}, {1, 10}}), 3.0f, 10.0f},
        {"linear sorted first", curved(PUDynamicAttributeCurved::LINEAR, {{1, 10}, {0, 0}}), 0.25f, 2.5f},
        {"linear one point", curved(PUDynamicAttributeCurved::LINEAR, {{0.3f, 7}}), -4.0f, 7.0f},
        {"linear no point", curved(PUDynamicAttributeCurved::LINEAR, {}), 0.5f, 0.0f},
        {"spline start", curved(PUDynamicAttributeCurved::SPLINE, {{0, 0}, {0.5f, 1}, {1, 0}}), 0.0f, 0.0f},
        {"spline middle", curved(PUDynamicAttributeCurved::SPLINE, {{0, 0}, {0.5f, 1}, {1, 0}}), 0.5f, 1.0f},
        {"spline end and past", curved(PUDynamicAttributeCurved::SPLINE, {{0, 0}, {0.5f, 1}, {1, 0}}), 7.0f, 0.0f},
        {"spline one point", curved(PUDynamicAttributeCurved::SPLINE, {{2, 3}}), 0.0f, 3.0f},
        {"sine at 0", oscillate(PUDynamicAttributeOscillate::SINE), 0.0f, 0.0f},
        {"sine at a quarter", oscillate(PUDynamicAttributeOscillate::SINE), 0.25f, 1.0f},
        {"sine at an eighth", oscillate(PUDynamicAttributeOscillate::SINE), 0.125f, std::sin(pi / 4)},
        // A square wave is the sign of the sine: -1 on its zero crossings.
        {"square at an eighth", oscillate(PUDynamicAttributeOscillate::SQUARE), 0.125f, 1.0f},
        {"square past a half", oscillate(PUDynamicAttributeOscillate::SQUARE), 0.6f, -1.0f},
        {"square at 0", oscillate(PUDynamicAttributeOscillate::SQUARE), 0.0f, -1.0f},
    };
    for (Case& c : cases)
        EXPECT_NEAR(c.attribute->getValue(c.x), c.expected, 1e-5f) << c.name;

    auto* shaped = new PUDynamicAttributeOscillate();
    // Takes over the reference from new; the raw pointer stays in use for the oscillator's own
    // setters.
    Attribute hold(shaped);
    shaped->setBase(2);
    shaped->setAmplitude(3);
    shaped->setFrequency(2);
    // The phase is in radians. At frequency 2, x = 0.25 adds 2 pi * 2 * 0.25 = pi to it, which
    // turns the sine from 1 to -1.
    shaped->setPhase(pi / 2);
    EXPECT_NEAR(shaped->getValue(0.0f), 5.0f, 1e-5f); // 2 + 3 sin(pi/2)
    EXPECT_NEAR(shaped->getValue(0.25f), -1.0f, 1e-5f); // 2 + 3 sin(pi/2 + pi)
}

TEST_F(DynamicAttributeTest, RandomStaysBetweenItsBoundsInEitherOrder)
{
    struct Case {
        float min, max;
    };
    for (const Case& c : {Case{2, 2}, Case{5, 1}, Case{-3, 3}}) {
        PUDynamicAttributeRandom random;
        random.setMin(c.min);
        random.setMax(c.max);
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < 500; ++i) {
            const float v = random.getValue(0);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_GE(low, std::min(c.min, c.max));
        EXPECT_LE(high, std::max(c.min, c.max));
        // Equal bounds are left out because their spread is 0, and 0 > 0 would fail. For 5 and 1
        // the 500 draws must span more than 3.2.
        if (c.min != c.max)
            EXPECT_GT(high - low, 0.8f * std::fabs(c.max - c.min)); // spread over the range
    }
}

TEST_F(DynamicAttributeTest, CopiesOnlyOntoTheSameKind)
{
    PUDynamicAttributeRandom random;
    random.setMin(3);
    random.setMax(4);
    PUDynamicAttributeOscillate other;
    // The kinds differ, so this must leave the target at its default amplitude and frequency of 1.
    random.copyAttributesTo(&other);
    EXPECT_EQ(other.getAmplitude(), 1.0f);
    EXPECT_EQ(other.getFrequency(), 1.0f);

    Attribute source = curved(PUDynamicAttributeCurved::LINEAR, {{0, 0}, {1, 10}});
    Attribute copy(source->clone());
    EXPECT_NE(copy.get(), source.get());
    // A count of 1 means the clone belongs to its caller alone, so the single release() by its
    // holder frees it.
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    // With shared points the copy would now give 100 at x = 0.5 instead of 5.
    static_cast<PUDynamicAttributeCurved*>(source.get())->addControlPoint(0.5f, 100);
    static_cast<PUDynamicAttributeCurved*>(source.get())->processControlPoints();
    EXPECT_FLOAT_EQ(copy->getValue(0.5f), 5.0f); // the copy has its own points

    // Copying onto a curve that has points keeps them: both sets, sorted.
    auto* target = new PUDynamicAttributeCurved();
    Attribute holdTarget(target);
    target->addControlPoint(2, 20);
    static_cast<PUDynamicAttributeCurved*>(copy.get())->copyAttributesTo(target);
    EXPECT_EQ(target->getControlPoints().size(), 3u);
    // The target holds (0, 0), (1, 10) and (2, 20), so 1.5 lies halfway between 10 and 20. Nothing
    // processes the target here, so the copy itself has to leave it ready for use.
    EXPECT_FLOAT_EQ(target->getValue(1.5f), 15.0f);
}

TEST(PUSimpleSpline, HermiteSegmentsAndTangents)
{
    PUSimpleSpline spline;
    spline.addPoint(Vec3(0, 0, 0));
    spline.addPoint(Vec3(10, 0, 0));
    // The second form takes a segment index and a position within that segment. Two points make
    // one segment, so both calls mean the same place.
    EXPECT_EQ(spline.interpolate(0.5f), spline.interpolate(0, 0.5f));
    EXPECT_NEAR(spline.interpolate(0.5f).x, 5.0f, 1e-5f);
    EXPECT_EQ(spline.interpolate(1.0f), Vec3(10, 0, 0));
    // Three points on a bend: the curve passes through the middle one.
    spline.addPoint(Vec3(10, 10, 0));
    // Three points make two segments, each covering half of the range 0 to 1, so 0.5 falls on the
    // middle point and 0.25 halfway along the first segment.
    const Vec3 middle = spline.interpolate(0.5f);
    EXPECT_NEAR(middle.x, 10.0f, 1e-4f);
    EXPECT_NEAR(middle.y, 0.0f, 1e-4f);
    // Halfway along the first segment the bend's tangent pulls it below the chord.
    const Vec3 quarter = spline.interpolate(0.25f);
    // The middle tangent is half the difference of its neighbours, (5, 5). Halfway along a Hermite
    // segment the end tangents weigh 1/8 and -1/8: in y that leaves -5/8 = -0.625, and in x the
    // two tangents of 5 cancel out.
    EXPECT_NEAR(quarter.x, 5.0f, 1e-4f);
    EXPECT_NEAR(quarter.y, -0.625f, 1e-4f);
    // Outside the spline: clamped to its ends, NaN to the start.
    for (float t : {-0.5f, -1e30f, std::nanf("")})
        EXPECT_EQ(spline.interpolate(t), Vec3(0, 0, 0)) << t;
    EXPECT_EQ(spline.interpolate(2.0f), Vec3(10, 10, 0));
}

// Tangents are worked out once for all the points a script adds, not again
// for each point.
TEST(PUSimpleSpline, ManyPointsAddInLinearTime)
{
    PUSimpleSpline spline;
    const double start = ge::test::threadSeconds();
    for (int i = 0; i < 200000; ++i)
        spline.addPoint(Vec3(static_cast<float>(i), 0, 0));
    EXPECT_NEAR(spline.interpolate(0.5f).x, 99999.5f, 1.0f);
    // The interpolation above is inside the timed span, so work put off while adding points counts
    // as well.
    EXPECT_LT(ge::test::threadSeconds() - start, 2.0);
}

TEST_F(DynamicAttributeTest, PerpendicularAndRandomDeviant)
{
    // The result equals the cross product with the y axis. For the y axis itself that product is
    // zero, and the expected value is the cross product with the x axis.
    EXPECT_EQ(perpendicular(Vec3(1, 0, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(perpendicular(Vec3(0, 1, 0)), Vec3(0, 0, -1));
    const Vec3 v(0, 0, 5);
    const Vec3 same = randomDeviant(v, 0.0f, Vec3());
    EXPECT_NEAR((same - v).length(), 0.0f, 1e-4f);
    // Up vectors perpendicular to v (or none) deviate by exactly the angle;
    // one leaning along v deviates less.
    struct Case {
        Vec3 up;
        bool exact;
    };
    for (const Case& c : {Case{Vec3(), true}, Case{Vec3(1, 0, 0), true}, Case{Vec3(1, 0, 1).getNormalized(), false}})
        for (int i = 0; i < 20; ++i) {
            const Vec3 d = randomDeviant(v, 0.5f, c.up);
            EXPECT_NEAR(d.length(), 5.0f, 1e-3f);
            // Both vectors have length 5, so the dot product over 25 is the cosine. Rounding can
            // push it just past 1, where acos gives NaN, hence the clamp.
            const float angle = std::acos(std::clamp(d.dot(v) / 25.0f, -1.0f, 1.0f));
            if (c.exact)
                EXPECT_NEAR(angle, 0.5f, 1e-3f);
            else
                EXPECT_LT(angle, 0.5f);
        }
}

} // namespace
