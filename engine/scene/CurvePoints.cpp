#include "engine/scene/CurvePoints.h"

#include <cmath>

#include "engine/actions/ActionSpline.h"
#include "engine/foundation/Log.h"

namespace ge {
namespace curve {

namespace {

// Far beyond any curve worth drawing; a larger count is a caller's mistake.
constexpr int kMaxSegments = 1 << 20;

bool usableSegments(int segments, int minimum)
{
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

const std::vector<Vec2>& controlPoints(const PointArray* points)
{
    static const std::vector<Vec2> none;
    return points ? points->getControlPoints() : none;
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
    // One step of the curve per control point, the last ending on it.
    const float delta = 1.0f / static_cast<float>(controls.size());
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i)
        points.push_back(cardinalSplinePoint(controls, tension, delta, static_cast<float>(i) / segments));
    return points;
}

} // namespace curve
} // namespace ge
