/*
 * Turns linear progress t, normally 0 to 1, into eased progress, and picks the curve by a numeric
 * tween type. The curves are pure functions that share no state. Small adapters give them one
 * signature so that they fit a table, which easeByTweenType() indexes. Some curves leave the range
 * 0 to 1 on the way, so callers must not assume a bounded result.
 */
#include "engine/actions/TweenFunction.h"

#include <cmath>

namespace ge {
namespace easing {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
// The larger factor makes up for the halving in backInOut(), so its overshoot stays near 0.1, as
// in backIn() and backOut().
constexpr float kBackInOut = 2.5949094f; // kBack * 1.525
constexpr float kBackInOutPlusOne = 3.5949094f;

} // namespace

float linear(float t)
{
    return t;
}

float sineIn(float t)
{
    return -1.0f * std::cos(t * kHalfPi) + 1.0f;
}

float sineOut(float t)
{
    return std::sin(t * kHalfPi);
}

float sineInOut(float t)
{
    return -0.5f * (std::cos(kPi * t) - 1.0f);
}

float quadIn(float t)
{
    return t * t;
}

float quadOut(float t)
{
    return -1.0f * t * (t - 2.0f);
}

float quadInOut(float t)
{
    const float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u;
    const float v = u - 1.0f;
    return -0.5f * (v * (v - 2.0f) - 1.0f);
}

float cubicIn(float t)
{
    return t * t * t;
}

float cubicOut(float t)
{
    const float u = t - 1.0f;
    return u * u * u + 1.0f;
}

float cubicInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u;
    u -= 2.0f;
    return 0.5f * (u * u * u + 2.0f);
}

float quartIn(float t)
{
    return t * t * t * t;
}

float quartOut(float t)
{
    const float u = t - 1.0f;
    // An even power loses the sign of u, so the result is 1 - u^4, where the odd powers can add 1.
    return -(u * u * u * u - 1.0f);
}

float quartInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u * u;
    u -= 2.0f;
    return -0.5f * (u * u * u * u - 2.0f);
}

float quintIn(float t)
{
    return t * t * t * t * t;
}

float quintOut(float t)
{
    const float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}

float quintInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * u * u * u * u * u;
    u -= 2.0f;
    return 0.5f * (u * u * u * u * u + 2.0f);
}

float expoIn(float t)
{
    if (t == 0.0f)
        return 0.0f;
    // The curve's formula gives 0.999 here: an eased action would stop short of its end.
    if (t == 1.0f)
        return 1.0f;
    // Just above 0 this is slightly negative (1/1024 - 0.001), which is why t = 0 has a case of
    // its own.
    return std::exp2(10.0f * (t - 1.0f)) - 0.001f;
}

// The formula is exact at 0 but gives 1 - 1/1024 at 1, so only that end needs a case.
float expoOut(float t)
{
    return t == 1.0f ? 1.0f : -std::exp2(-10.0f * t) + 1.0f;
}

float expoInOut(float t)
{
    // The ends are exact, as for the in and out curves.
    if (t == 0.0f || t == 1.0f)
        return t;
    const float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * std::exp2(10.0f * (u - 1.0f));
    return 0.5f * (-std::exp2(-10.0f * (u - 1.0f)) + 2.0f);
}

float circIn(float t)
{
    return -static_cast<float>(std::sqrt(static_cast<double>(1.0f - t * t)) - 1.0);
}

float circOut(float t)
{
    const float u = t - 1.0f;
    return std::sqrt(1.0f - u * u);
}

float circInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return static_cast<float>(-0.5 * (std::sqrt(static_cast<double>(1.0f - u * u)) - 1.0));
    u -= 2.0f;
    return static_cast<float>(0.5 * (std::sqrt(static_cast<double>(1.0f - u * u)) + 1.0));
}

float elasticIn(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    // A quarter-period shift puts the sine at its peak of 1 when t reaches 1, so the wave runs
    // into the end value. The period must not be 0, as it divides the phase.
    const float s = period * -0.25f;
    const float u = t - 1.0f;
    return std::exp2(10.0f * u) * std::sin((u + s) * -kPi * 2.0f / period);
}

float elasticOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    const float s = period * -0.25f;
    return std::exp2(-10.0f * t) * std::sin((t + s) * kPi * 2.0f / period) + 1.0f;
}

float elasticInOut(float t, float period)
{
    if (t == 0.0f || t == 1.0f)
        return t;
    // A period of 0 is replaced by 0.45 here, which keeps the divisions below defined.
    const float p = period == 0.0f ? 0.3f * 1.5f : period;
    const float s = p * 0.25f;
    const float u = t * 2.0f - 1.0f;
    if (u < 0.0f)
        return -0.5f * std::exp2(10.0f * u) * std::sin((u - s) * kPi * 2.0f / p);
    return std::exp2(-10.0f * u) * std::sin((u - s) * kPi * 2.0f / p) * 0.5f + 1.0f;
}

// Dips to about -0.1 near t = 0.42 before rising to 1.
float backIn(float t)
{
    return t * t * (kBackPlusOne * t - kBack);
}

float backOut(float t)
{
    const float u = t - 1.0f;
    return u * u * (kBackPlusOne * u + kBack) + 1.0f;
}

float backInOut(float t)
{
    float u = t * 2.0f;
    if (u < 1.0f)
        return u * u * (kBackInOutPlusOne * u - kBackInOut) * 0.5f;
    u -= 2.0f;
    return u * u * (kBackInOutPlusOne * u + kBackInOut) * 0.5f + 1.0f;
}

float bounceOut(float t)
{
    if (t < 1.0f / 2.75f)
        return 7.5625f * t * t;
    if (t < 2.0f / 2.75f) {
        const float v = t - 1.5f / 2.75f;
        return 7.5625f * v * v + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        const float v = t - 2.25f / 2.75f;
        return 7.5625f * v * v + 0.9375f;
    }
    const float v = t - 2.625f / 2.75f;
    return 7.5625f * v * v + 0.984375f;
}

float bounceIn(float t)
{
    return 1.0f - bounceOut(1.0f - t);
}

float bounceInOut(float t)
{
    if (t < 0.5f)
        return (1.0f - bounceOut(1.0f - t * 2.0f)) * 0.5f;
    return bounceOut(t * 2.0f - 1.0f) * 0.5f + 0.5f;
}

float rateIn(float t, float rate)
{
    return std::pow(t, rate);
}

float rateOut(float t, float rate)
{
    return std::pow(t, 1.0f / rate);
}

// The second half mirrors the first: with rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
float rateInOut(float t, float rate)
{
    const float u = t * 2.0f;
    if (u < 1.0f)
        return 0.5f * std::pow(u, rate);
    return 1.0f - 0.5f * std::pow(2.0f - u, rate);
}

float bezierAt(float a, float b, float c, float d, float t)
{
    return std::pow(1.0f - t, 3.0f) * a + 3.0f * t * std::pow(1.0f - t, 2.0f) * b +
           3.0f * std::pow(t, 2.0f) * (1.0f - t) * c + std::pow(t, 3.0f) * d;
}

// Reads params[1], [3], [5] and [7], so a non-null array needs at least eight floats. t is used
// directly as the Bezier parameter, and null params mean linear progress.
float customCubic(const float* params, float t)
{
    if (!params)
        return t;
    const float u = 1.0f - t;
    return u * u * u * params[1] + 3.0f * t * u * u * params[3] + 3.0f * t * t * u * params[5] + t * t * t * params[7];
}

} // namespace easing

namespace {

using Curve = float (*)(const float* params, float t);

template <float (*F)(float)>
float plain(const float*, float t)
{
    return F(t);
}

// Takes the period from params[0], or 0.3 when there are no params.
template <float (*F)(float, float)>
float withPeriod(const float* params, float t)
{
    return F(t, params ? params[0] : 0.3f);
}

// Indexed by tween type + 1.
constexpr Curve kCurves[] = {
    easing::customCubic,
    plain<easing::linear>,
    plain<easing::sineIn>,
    plain<easing::sineOut>,
    plain<easing::sineInOut>,
    plain<easing::quadIn>,
    plain<easing::quadOut>,
    plain<easing::quadInOut>,
    plain<easing::cubicIn>,
    plain<easing::cubicOut>,
    plain<easing::cubicInOut>,
    plain<easing::quartIn>,
    plain<easing::quartOut>,
    plain<easing::quartInOut>,
    plain<easing::quintIn>,
    plain<easing::quintOut>,
    plain<easing::quintInOut>,
    plain<easing::expoIn>,
    plain<easing::expoOut>,
    plain<easing::expoInOut>,
    plain<easing::circIn>,
    plain<easing::circOut>,
    plain<easing::circInOut>,
    withPeriod<easing::elasticIn>,
    withPeriod<easing::elasticOut>,
    withPeriod<easing::elasticInOut>,
    plain<easing::backIn>,
    plain<easing::backOut>,
    plain<easing::backInOut>,
    plain<easing::bounceIn>,
    plain<easing::bounceOut>,
    plain<easing::bounceInOut>,
};
static_assert(sizeof(kCurves) / sizeof(kCurves[0]) == 32, "one curve per tween type -1..30");

} // namespace

float easeByTweenType(int type, const float* params, float t)
{
    // The unsigned sum lets one comparison reject both ends: -1 becomes 0, the custom curve, while
    // -2 wraps to a huge value and 31 becomes 32, and both fall back to sineInOut. The limit must
    // match the table's length.
    const unsigned index = static_cast<unsigned>(type) + 1u;
    if (index >= 32u)
        return easing::sineInOut(t);
    return kCurves[index](params, t);
}

} // namespace ge
