#pragma once
// The point lists that the draw node and the immediate drawing functions
// turn into lines and fans: circles, Bezier curves and cardinal splines.
// Counts below the usable minimum give an empty list.
#include <vector>

#include "engine/foundation/Vec2.h"

namespace ge {
namespace curve {

// segments + 1 points around the ring; the last repeats the first.
std::vector<Vec2> circle(const Vec2& center, float radius, float angle, int segments, float scaleX, float scaleY);
// segments + 1 points from origin to destination (just the destination for 0 segments).
std::vector<Vec2> quadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, int segments);
std::vector<Vec2> cubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                              int segments);
// segments + 1 points through the control points; none without control points.
std::vector<Vec2> cardinalSpline(const std::vector<Vec2>& controls, float tension, int segments);
// The point between p1 and p2 at t in [0, 1].
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

} // namespace curve
} // namespace ge
