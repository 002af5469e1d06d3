/*
 * Samples circles, Bezier curves and cardinal splines into point lists. Each list builder first
 * checks its segment count and returns an empty list when it is out of range, so callers test for
 * emptiness instead of an error code. The two Bezier functions supply only their weights to a
 * shared sampling loop, and the spline maps its overall parameter to a span and a local position
 * before calling cardinalSplineAt.
 */
#include "engine/scene/CurvePoints.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Log.h"

namespace ge {
namespace curve {

namespace {

// Far beyond any curve worth drawing; a larger count is a caller's mistake.
constexpr int kMaxSegments = 1 << 20;

bool usableSegments(int segments, int minimum)
{
    // Callers that cast an unsigned count to int can arrive here with a negative number, which the
    // lower bound refuses.
    if (segments < minimum || segments > kMaxSegments) {
        log("curve: %d segments cannot be drawn", segments);
        return false;
    }
    return true;
}

} // namespace

std::vector<Vec2> circle(const Vec2& center, float radius, float angle, int segments, float scaleX, float scaleY)
{
    std::vector<Vec2> points;
    if (!usableSegments(segments, 1))
        return points;
    // A ring needs segments + 1 points; the other slot lets a caller append one more, such as the
    // centre, without reallocating.
    points.reserve(static_cast<std::size_t>(segments) + 2);
    const float step = 6.2831855f / segments;
    for (int i = 0; i <= segments; ++i) {
        const float a = step * i + angle;
        points.emplace_back(center.x + std::cos(a) * radius * scaleX, center.y + std::sin(a) * radius * scaleY);
    }
    return points;
}

template <class At>
static std::vector<Vec2> bezier(const Vec2& destination, int segments, At at)
{
    std::vector<Vec2> points;
    if (!usableSegments(segments, 0))
        return points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    float t = 0;
    // For 4 segments t takes 0, 0.25, 0.5 and 0.75. The end point is appended as given, so
    // rounding in the running sum cannot move it; with 0 segments the division is never reached.
    for (int i = 0; i < segments; ++i, t += 1.0f / segments)
        points.push_back(at(t));
    points.push_back(destination);
    return points;
}

std::vector<Vec2> quadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, int segments)
{
    return bezier(destination, segments, [&](float t) {
        const float u = 1 - t;
        return Vec2(u * u * origin.x + 2 * u * t * control.x + t * t * destination.x,
                    u * u * origin.y + 2 * u * t * control.y + t * t * destination.y);
    });
}

std::vector<Vec2> cubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                              int segments)
{
    return bezier(destination, segments, [&](float t) {
        const float u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return Vec2(a * origin.x + b * control1.x + c * control2.x + d * destination.x,
                    a * origin.y + b * control1.y + c * control2.y + d * destination.y);
    });
}

// The four weights add up to 1. At t = 0 only b2 is left, which gives p1, and at t = 1 only b3,
// which gives p2. A tension of 1 makes s zero, so p0 and p3 lose their influence.
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    const float s = (1 - tension) / 2;
    const float b1 = s * ((-t3 + (2 * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    return Vec2(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

std::vector<Vec2> cardinalSpline(const std::vector<Vec2>& controls, float tension, int segments)
{
    std::vector<Vec2> points;
    if (controls.empty()) {
        log("curve: a spline needs at least one control point");
        return points;
    }
    if (!usableSegments(segments, 1))
        return points;
    const long long c = static_cast<long long>(controls.size());
    // Indices past either end repeat the first or last control, so the end spans still have four
    // points to work with.
    auto at = [&](long long i) { return controls[static_cast<std::size_t>(std::clamp(i, 0LL, c - 1))]; };
    const float delta = 1.0f / c;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const float d = static_cast<float>(i) / segments;
        long long p;
        float l;
        if (d == 1) {
            p = c - 1;
            l = 1;
        } else {
            // With 4 controls delta is 0.25; at i = 3 of 8 segments d is 0.375, so p = 1 and l =
            // 0.5, halfway through the span from control 1 to control 2.
            p = static_cast<long long>(d / delta);
            l = (d - delta * p) / delta;
        }
        points.push_back(cardinalSplineAt(at(p - 1), at(p), at(p + 1), at(p + 2), tension, l));
    }
    return points;
}

} // namespace curve
} // namespace ge
