/*
 * Compares the engine's easing curves with independent formulas, then checks that each ease action
 * applies the right curve to the action it wraps. Two tables carry most of the work: one pairs a
 * curve with its double-precision reference, the other pairs an ease class with its curve and the
 * class of its reverse. The action tests rely on the curves already being right, because they take
 * their expected values from the engine's own functions. Inner RecordingActions collect the
 * progress they receive, and that is compared with the curve. Separate tests cover exact end
 * values, selection by type number, and the parameters that reverses and clones carry over.
 */
#include "SteppedRunner.h"

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionTransform.h"
#include "engine/actions/TweenFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace ge;

namespace {

// Reference curves in double precision, written from the textbook forms
// (not from the engine's arrangement of the same formulas).
constexpr double kPi = 3.14159265358979323846;

// Four pieces of one parabola, each shifted so that it meets the next. For x = 0.5 the second
// applies: 7.5625 * (0.5 - 6/11)^2 + 0.75 = 0.015625 + 0.75 = 0.765625. At x = 1 the last gives
// 0.015625 + 0.984375 = 1.
double bounceOutRef(double x)
{
    const double n = 7.5625;
    if (x < 4.0 / 11.0)
        return n * x * x;
    if (x < 8.0 / 11.0)
        return n * std::pow(x - 6.0 / 11.0, 2) + 0.75;
    if (x < 10.0 / 11.0)
        return n * std::pow(x - 9.0 / 11.0, 2) + 0.9375;
    return n * std::pow(x - 21.0 / 22.0, 2) + 0.984375;
}

// A sine wave of period p under a growing power of two; p must not be zero, as it divides. The
// early return matters at t = 0, where the bare formula with p = 0.3 gives about -0.0005, far
// outside the tolerance used below.
double elasticInRef(double t, double p)
{
    if (t == 0 || t == 1)
        return t;
    return -std::pow(2.0, 10 * (t - 1)) * std::sin(2 * kPi * ((t - 1) - p / 4) / p);
}

double elasticOutRef(double t, double p)
{
    if (t == 0 || t == 1)
        return t;
    return std::pow(2.0, -10 * t) * std::sin(2 * kPi * (t - p / 4) / p) + 1;
}

double elasticInOutRef(double t, double p)
{
    if (t == 0 || t == 1)
        return t;
    // Maps t to -1..1 so that the sign chooses the half. At u = 0 the wave is -1, and both
    // branches give 0.5, so the halves join without a step.
    const double u = 2 * t - 1;
    const double wave = std::sin(2 * kPi * (u - p / 4) / p);
    return u < 0 ? -0.5 * std::pow(2.0, 10 * u) * wave : 0.5 * std::pow(2.0, -10 * u) * wave + 1;
}

// In-out as the mirrored pair of the in curve.
double inOut(const std::function<double(double)>& in, double t)
{
    // The second half is the first turned by 180 degrees about (0.5, 0.5). For a square and t =
    // 0.75 this is 1 - in(0.5) / 2 = 1 - 0.125 = 0.875. The halves meet at 0.5 provided that in(1)
    // is 1.
    return t < 0.5 ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

// Negative while t is below s / (s + 1), which for s = 1.70158 is about 0.63; this is the
// pull-back before the move. At t = 0.25 the result is about -0.064, and at t = 1 it is 1 for
// whatever s.
double backInRef(double t, double s)
{
    return t * t * ((s + 1) * t - s);
}

// The engine side works in float and the reference in double, so the rounding error in a
// comparison comes almost wholly from the engine.
struct CurveCase {
    const char* name;
    std::function<float(float)> engine;
    std::function<double(double)> reference;
};

// Curves with a period, a rate or control points are wrapped in lambdas that fix these values,
// which leaves functions of t alone. Out curves are mostly written as 1 - in(1 - t) and in-out
// ones through inOut, so one mistake in the engine's version cannot hide in the same arrangement
// here.
std::vector<CurveCase> curveCases()
{
    using namespace easing;
    // Some rows need their parameters read with care. rateOut 2 is the power 1/2, hence the square
    // root, whereas rateIn 2 is the plain square. backInOut uses an overshoot enlarged by 1.525.
    // The bezier row has 0 as its first coefficient, so that term is left out of the reference; at
    // t = 0.5 it gives 0.075 + 0.3375 + 0.125 = 0.5375.
    return {
        {"linear", linear, [](double t) { return t; }},
        {"sineIn", sineIn, [](double t) { return 1 - std::cos(t * kPi / 2); }},
        {"sineOut", sineOut, [](double t) { return std::sin(t * kPi / 2); }},
        {"sineInOut", sineInOut, [](double t) { return (1 - std::cos(kPi * t)) / 2; }},
        {"quadIn", quadIn, [](double t) { return std::pow(t, 2); }},
        {"quadOut", quadOut, [](double t) { return 1 - std::pow(1 - t, 2); }},
        {"quadInOut", quadInOut, [](double t) { return inOut([](double x) { return std::pow(x, 2); }, t); }},
        {"cubicIn", cubicIn, [](double t) { return std::pow(t, 3); }},
        {"cubicOut", cubicOut, [](double t) { return 1 - std::pow(1 - t, 3); }},
        {"cubicInOut", cubicInOut, [](double t) { return inOut([](double x) { return std::pow(x, 3); }, t); }},
        {"quartIn", quartIn, [](double t) { return std::pow(t, 4); }},
        {"quartOut", quartOut, [](double t) { return 1 - std::pow(1 - t, 4); }},
        {"quartInOut", quartInOut, [](double t) { return inOut([](double x) { return std::pow(x, 4); }, t); }},
        {"quintIn", quintIn, [](double t) { return std::pow(t, 5); }},
        {"quintOut", quintOut, [](double t) { return 1 - std::pow(1 - t, 5); }},
        {"quintInOut", quintInOut, [](double t) { return inOut([](double x) { return std::pow(x, 5); }, t); }},
        // The ends are exact; in between the in curve sits 0.001 below 2^(10(t-1)).
        {"expoIn", expoIn, [](double t) { return t == 0 || t == 1 ? t : std::pow(2.0, 10 * (t - 1)) - 0.001; }},
        {"expoOut", expoOut, [](double t) { return t == 1 ? 1 : 1 - std::pow(2.0, -10 * t); }},
        {"expoInOut", expoInOut,
         [](double t) {
             // Without this, t = 0 would give 2^-10 / 2, about 0.0005, instead of 0, and t = 1
             // would fall short of 1 by the same amount.
             if (t == 0 || t == 1)
                 return t;
             // At t = 0.25 the first form gives 2^-5 / 2 = 0.015625. The middle belongs to the
             // second form, (2 - 1) / 2 = 0.5.
             return t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, -20 * t + 10)) / 2;
         }},
        {"circIn", circIn, [](double t) { return 1 - std::sqrt(1 - t * t); }},
        {"circOut", circOut, [](double t) { return std::sqrt(1 - std::pow(t - 1, 2)); }},
        {"circInOut", circInOut, [](double t) { return inOut([](double x) { return 1 - std::sqrt(1 - x * x); }, t); }},
        {"elasticIn 0.3", [](float t) { return elasticIn(t, 0.3f); }, [](double t) { return elasticInRef(t, 0.3); }},
        {"elasticOut 0.3", [](float t) { return elasticOut(t, 0.3f); }, [](double t) { return elasticOutRef(t, 0.3); }},
        {"elasticInOut 0.45", [](float t) { return elasticInOut(t, 0.45f); },
         [](double t) { return elasticInOutRef(t, 0.45); }},
        {"elasticOut 0.6", [](float t) { return elasticOut(t, 0.6f); }, [](double t) { return elasticOutRef(t, 0.6); }},
        {"backIn", backIn, [](double t) { return backInRef(t, 1.70158); }},
        {"backOut", backOut, [](double t) { return 1 - backInRef(1 - t, 1.70158); }},
        {"backInOut", backInOut,
         [](double t) { return inOut([](double x) { return backInRef(x, 1.70158 * 1.525); }, t); }},
        {"bounceOut", bounceOut, bounceOutRef},
        {"bounceIn", bounceIn, [](double t) { return 1 - bounceOutRef(1 - t); }},
        {"bounceInOut", bounceInOut,
         [](double t) { return inOut([](double x) { return 1 - bounceOutRef(1 - x); }, t); }},
        {"rateIn 2", [](float t) { return rateIn(t, 2); }, [](double t) { return t * t; }},
        {"rateOut 2", [](float t) { return rateOut(t, 2); }, [](double t) { return std::sqrt(t); }},
        {"rateInOut 3", [](float t) { return rateInOut(t, 3); },
         [](double t) { return inOut([](double x) { return std::pow(x, 3); }, t); }},
        {"bezierAt 0 .2 .9 1", [](float t) { return bezierAt(0, 0.2f, 0.9f, 1, t); },
         [](double t) { return 3 * t * (1 - t) * (1 - t) * 0.2 + 3 * t * t * (1 - t) * 0.9 + t * t * t; }},
    };
}

TEST(TweenFunctionTest, EveryCurveAtFivePointsMatchesItsFormula)
{
    for (const CurveCase& c : curveCases()) {
        // These points are exact in binary, so engine and reference get the same input. They take
        // in both ends, the middle where in-out curves change branch, and one point in each half.
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            EXPECT_NEAR(c.engine(t), c.reference(t), 2e-6) << c.name << " at t = " << t;
    }
}

// Compares for equality where the table test allows a small error. The final progress decides
// where an animated property comes to rest, so an almost-1 would leave it visibly short on a long
// move.
TEST(TweenFunctionTest, EndsThatMatter)
{
    using namespace easing;
    EXPECT_EQ(expoIn(1), 1.0f);
    EXPECT_EQ(expoIn(0), 0.0f);
    EXPECT_EQ(expoOut(1), 1.0f);
    EXPECT_EQ(expoInOut(0), 0.0f);
    EXPECT_EQ(expoInOut(1), 1.0f);
    EXPECT_EQ(bounceOut(1), 1.0f);
    EXPECT_EQ(bounceOut(0), 0.0f);
    // Period 0 is included because the wave divides by the period; the ends must come out exact
    // even then.
    for (float period : {0.0f, 0.3f, 1.7f}) {
        EXPECT_EQ(elasticIn(0, period), 0.0f);
        EXPECT_EQ(elasticOut(1, period), 1.0f);
        EXPECT_EQ(elasticInOut(1, period), 1.0f);
    }
    // The back curves leave the range 0..1: backIn(0.1) is about -0.014 and backOut(0.9) about
    // 1.014. An inner action must therefore cope with progress outside that range.
    EXPECT_LT(backIn(0.1f), 0.0f);
    EXPECT_GT(backOut(0.9f), 1.0f);
    // An out rate is the in curve with the inverse exponent: both sides are 0.3 to the power 1/4.
    EXPECT_FLOAT_EQ(rateOut(0.3f, 4), rateIn(0.3f, 0.25f));
}

TEST(TweenFunctionTest, DispatcherSelectsByTypeAndFallsBackToSineInOut)
{
    using namespace easing;
    // Away from 0, 0.5 and 1, where many of the curves share a value and a mix-up between two
    // types would go unnoticed.
    const float t = 0.37f;
    // The position in this list is the type number, 0 to 30, so the order is part of what is
    // tested. The three elastic entries use period 0.3, the value taken when no parameters are
    // passed.
    const std::vector<std::function<float(float)>> byType = {linear,
                                                             sineIn,
                                                             sineOut,
                                                             sineInOut,
                                                             quadIn,
                                                             quadOut,
                                                             quadInOut,
                                                             cubicIn,
                                                             cubicOut,
                                                             cubicInOut,
                                                             quartIn,
                                                             quartOut,
                                                             quartInOut,
                                                             quintIn,
                                                             quintOut,
                                                             quintInOut,
                                                             expoIn,
                                                             expoOut,
                                                             expoInOut,
                                                             circIn,
                                                             circOut,
                                                             circInOut,
                                                             [](float x) { return elasticIn(x, 0.3f); },
                                                             [](float x) { return elasticOut(x, 0.3f); },
                                                             [](float x) { return elasticInOut(x, 0.3f); },
                                                             backIn,
                                                             backOut,
                                                             backInOut,
                                                             bounceIn,
                                                             bounceOut,
                                                             bounceInOut};
    for (int type = 0; type <= 30; ++type)
        EXPECT_EQ(easeByTweenType(type, nullptr, t), byType[static_cast<std::size_t>(type)](t)) << "type " << type;
    // Numbers on both sides of the table, starting with 31, the first one past its end, must
    // neither fail nor index out of it.
    for (int type : {31, -2, 1000, -1000})
        EXPECT_EQ(easeByTweenType(type, nullptr, t), sineInOut(t)) << "type " << type;

    // A period passed as 0 is not the same as no parameters: the in-out curve then uses about 0.45
    // instead of 0.3. The second expectation shows that the curve function itself makes that
    // replacement.
    const float zeroPeriod[] = {0.0f};
    EXPECT_EQ(easeByTweenType(TweenType::ElasticInOut, zeroPeriod, t), elasticInOut(t, 0.45000002f));
    EXPECT_EQ(easeByTweenType(TweenType::ElasticInOut, zeroPeriod, t), elasticInOut(t, 0.0f));

    // With no control points the custom curve returns its input, so it acts as linear.
    EXPECT_EQ(easeByTweenType(TweenType::CustomBezier, nullptr, t), t);
    // The values in use stand at the odd indexes: 0, 0.5, 0.5 and 1. The 99s fill the places that
    // must be ignored and would spoil the result if they were read. At t = 0.5 the curve gives
    // 0.1875 + 0.1875 + 0.125 = 0.5.
    const float params[] = {99, 0, 99, 0.5f, 99, 0.5f, 99, 1};
    EXPECT_FLOAT_EQ(easeByTweenType(TweenType::CustomBezier, params, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easeByTweenType(TweenType::CustomBezier, params, 1.0f), 1.0f);
}

// ---------------------------------------------------------------- ease actions

struct EaseCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    // What the inner action should receive for a given progress of the ease, including the default
    // parameters of the class.
    std::function<float(float)> curve;
    // Held by reference because type_info cannot be copied. The objects that typeid refers to live
    // until the program ends.
    const std::type_info& reverseType;
};

// For classes that can be built from the inner action alone. Calling create with one argument
// leaves a class with a period on its own default, which for the elastic ones is the 0.3 seen in
// their curves.
template <class T>
std::function<ActionEase*(ActionInterval*)> plainEase()
{
    return [](ActionInterval* inner) { return T::create(inner); };
}

// The last column records which way each family turns round. Exponential, sine, elastic, bounce
// and back swap In with Out. The rate eases and the quadratic, cubic, quartic, quintic and circle
// families reverse to their own class, as do the in-out forms.
std::vector<EaseCase> easeCases()
{
    using namespace easing;
    return {
        {"EaseIn 2", [](ActionInterval* a) { return EaseIn::create(a, 2); }, [](float t) { return rateIn(t, 2); },
         typeid(EaseIn)},
        {"EaseOut 2", [](ActionInterval* a) { return EaseOut::create(a, 2); }, [](float t) { return rateOut(t, 2); },
         typeid(EaseOut)},
        {"EaseInOut 2", [](ActionInterval* a) { return EaseInOut::create(a, 2); },
         [](float t) { return rateInOut(t, 2); }, typeid(EaseInOut)},
        {"EaseExponentialIn", plainEase<EaseExponentialIn>(), expoIn, typeid(EaseExponentialOut)},
        {"EaseExponentialOut", plainEase<EaseExponentialOut>(), expoOut, typeid(EaseExponentialIn)},
        {"EaseExponentialInOut", plainEase<EaseExponentialInOut>(), expoInOut, typeid(EaseExponentialInOut)},
        {"EaseSineIn", plainEase<EaseSineIn>(), sineIn, typeid(EaseSineOut)},
        {"EaseSineOut", plainEase<EaseSineOut>(), sineOut, typeid(EaseSineIn)},
        {"EaseSineInOut", plainEase<EaseSineInOut>(), sineInOut, typeid(EaseSineInOut)},
        {"EaseElasticIn", plainEase<EaseElasticIn>(), [](float t) { return elasticIn(t, 0.3f); },
         typeid(EaseElasticOut)},
        {"EaseElasticOut 0.5", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.5f); },
         [](float t) { return elasticOut(t, 0.5f); }, typeid(EaseElasticIn)},
        {"EaseElasticInOut", plainEase<EaseElasticInOut>(), [](float t) { return elasticInOut(t, 0.3f); },
         typeid(EaseElasticInOut)},
        {"EaseBounceIn", plainEase<EaseBounceIn>(), bounceIn, typeid(EaseBounceOut)},
        {"EaseBounceOut", plainEase<EaseBounceOut>(), bounceOut, typeid(EaseBounceIn)},
        {"EaseBounceInOut", plainEase<EaseBounceInOut>(), bounceInOut, typeid(EaseBounceInOut)},
        {"EaseBackIn", plainEase<EaseBackIn>(), backIn, typeid(EaseBackOut)},
        {"EaseBackOut", plainEase<EaseBackOut>(), backOut, typeid(EaseBackIn)},
        {"EaseBackInOut", plainEase<EaseBackInOut>(), backInOut, typeid(EaseBackInOut)},
        {"EaseQuadraticActionIn", plainEase<EaseQuadraticActionIn>(), quadIn, typeid(EaseQuadraticActionIn)},
        {"EaseQuadraticActionOut", plainEase<EaseQuadraticActionOut>(), quadOut, typeid(EaseQuadraticActionOut)},
        {"EaseQuadraticActionInOut", plainEase<EaseQuadraticActionInOut>(), quadInOut,
         typeid(EaseQuadraticActionInOut)},
        {"EaseQuarticActionIn", plainEase<EaseQuarticActionIn>(), quartIn, typeid(EaseQuarticActionIn)},
        {"EaseQuarticActionOut", plainEase<EaseQuarticActionOut>(), quartOut, typeid(EaseQuarticActionOut)},
        {"EaseQuarticActionInOut", plainEase<EaseQuarticActionInOut>(), quartInOut, typeid(EaseQuarticActionInOut)},
        {"EaseQuinticActionIn", plainEase<EaseQuinticActionIn>(), quintIn, typeid(EaseQuinticActionIn)},
        {"EaseQuinticActionOut", plainEase<EaseQuinticActionOut>(), quintOut, typeid(EaseQuinticActionOut)},
        {"EaseQuinticActionInOut", plainEase<EaseQuinticActionInOut>(), quintInOut, typeid(EaseQuinticActionInOut)},
        {"EaseCircleActionIn", plainEase<EaseCircleActionIn>(), circIn, typeid(EaseCircleActionIn)},
        {"EaseCircleActionOut", plainEase<EaseCircleActionOut>(), circOut, typeid(EaseCircleActionOut)},
        {"EaseCircleActionInOut", plainEase<EaseCircleActionInOut>(), circInOut, typeid(EaseCircleActionInOut)},
        {"EaseCubicActionIn", plainEase<EaseCubicActionIn>(), cubicIn, typeid(EaseCubicActionIn)},
        {"EaseCubicActionOut", plainEase<EaseCubicActionOut>(), cubicOut, typeid(EaseCubicActionOut)},
        {"EaseCubicActionInOut", plainEase<EaseCubicActionInOut>(), cubicInOut, typeid(EaseCubicActionInOut)},
    };
}

TEST(EaseActionTest, EachEaseHandsItsInnerActionTheCurveAndReversesByItsFamily)
{
    for (const EaseCase& c : easeCases()) {
        SCOPED_TRACE(c.name);
        // A new runner for each case, so its clock starts at zero and no action is left over from
        // the case before.
        SteppedRunner runner;
        RecordingAction* inner = RecordingAction::create(2);
        ActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr);
        EXPECT_FLOAT_EQ(ease->getDuration(), 2);
        EXPECT_EQ(ease->getInnerAction(), inner);
        runner.run(ease);
        for (float time : {0.5f, 1.0f, 1.5f, 2.0f})
            runner.advanceTo(time);
        // The first value comes from the step made by run, at time 0. The others are the times
        // divided by the duration of 2, so 0.5 becomes 0.25. Exact equality holds because the ease
        // must call the very same curve function with the same input.
        const std::vector<float> expected = {c.curve(0), c.curve(0.25f), c.curve(0.5f), c.curve(0.75f), c.curve(1)};
        EXPECT_EQ(inner->progress, expected);
        // The finished ease is stopped and has to pass that on to its inner action, which then has
        // no target.
        EXPECT_EQ(inner->getTarget(), nullptr) << "stopped with the ease";

        ActionEase* reversed = ease->reverse();
        ASSERT_NE(reversed, nullptr);
        // typeid on the dereferenced pointer gives the class of the object itself, not the
        // ActionEase the pointer is declared as.
        EXPECT_EQ(typeid(*reversed), c.reverseType);
        ActionEase* cloned = ease->clone();
        ASSERT_NE(cloned, nullptr);
        EXPECT_EQ(typeid(*cloned), typeid(*ease));
        // The clone needs an inner action of its own; two eases driving one inner action would
        // share its target and progress.
        EXPECT_NE(cloned->getInnerAction(), inner);
    }
}

TEST(EaseActionTest, ParametersOfReversesAndClones)
{
    SteppedRunner runner;
    // Rate 2 turns into 1 / 2, while the in-out ease below keeps its rate of 2. An elastic ease
    // hands its period on both to its reverse, which is of the other class, and to its clone.
    auto* in = static_cast<EaseIn*>(EaseIn::create(RecordingAction::create(1), 2)->reverse());
    EXPECT_FLOAT_EQ(in->getRate(), 0.5f);
    auto* inOut = static_cast<EaseInOut*>(EaseInOut::create(RecordingAction::create(1), 2)->reverse());
    EXPECT_FLOAT_EQ(inOut->getRate(), 2);
    auto* elastic = static_cast<EaseElasticOut*>(EaseElasticIn::create(RecordingAction::create(1))->reverse());
    EXPECT_FLOAT_EQ(elastic->getPeriod(), 0.3f);
    EXPECT_FLOAT_EQ(EaseElasticIn::create(RecordingAction::create(1), 0.7f)->clone()->getPeriod(), 0.7f);

    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    EaseRateAction* rate = EaseRateAction::create(RecordingAction::create(1), 3);
    // The general rate ease offers neither a clone nor a reverse and answers null to both, so a
    // caller holding one has to check the result.
    EXPECT_EQ(rate->clone(), nullptr);
    EXPECT_EQ(rate->reverse(), nullptr);
}

TEST(EaseActionTest, BezierEaseStartsAtZeroAndReversesItsCoefficients)
{
    SteppedRunner runner;
    RecordingAction* inner = RecordingAction::create(1);
    EaseBezierAction* unset = EaseBezierAction::create(inner);
    // Started and updated by hand without the manager, so each update leaves exactly the progress
    // that the next check reads.
    unset->startWithTarget(runner.node);
    unset->update(0.5f);
    EXPECT_EQ(inner->progress.back(), 0.0f) << "coefficients are zero until set";

    // May be set after the ease has started; the reverse made below reads the coefficients as they
    // are now.
    unset->setBezierParamer(0, 0.2f, 0.9f, 1);
    RecordingAction* reversedInner = nullptr;
    EaseBezierAction* reversed = unset->reverse();
    // The reverse wraps the reversed inner action, a different object from inner, so the progress
    // has to be read from there.
    reversedInner = static_cast<RecordingAction*>(reversed->getInnerAction());
    reversed->startWithTarget(runner.node);
    reversed->update(0.25f);
    // The coefficients are used back to front. At 0.25 this gives 0.421875 + 0.3796875 + 0.028125
    // = 0.8296875, the value the forward curve has at 0.75.
    EXPECT_FLOAT_EQ(reversedInner->progress.back(), easing::bezierAt(1, 0.9f, 0.2f, 0, 0.25f));
}

// The curve sits 0.001 low between its ends. Over a move of 1000 that would be a whole unit,
// leaving the node at 999 if the end were not treated apart.
TEST(EaseActionTest, ExponentialInReachesTheEndOfItsMove)
{
    SteppedRunner runner;
    runner.run(EaseExponentialIn::create(MoveBy::create(1, Vec2(1000, 0))));
    runner.advanceTo(1);
    EXPECT_EQ(runner.node->getPosition().x, 1000.0f);
}

} // namespace
