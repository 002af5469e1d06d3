#pragma once
// Conversions between engine values (floats) and the physics library's
// (doubles); for the physics sources only.
#include <cmath>
#include <string>

#include <chipmunk/chipmunk.h>
// These read declarations of the header above.
#include <chipmunk/chipmunk_structs.h>
#include <chipmunk/chipmunk_unsafe.h>
// This one declares its functions without C linkage.
extern "C" {
#include <chipmunk/cpHastySpace.h>
}

#include "engine/foundation/Vec2.h"

namespace ge {

class PhysicsBody;

namespace physics {

// A body as a log line names it to a script's author: by its node's name,
// else by its tag.
std::string describeBody(const PhysicsBody* body);

inline cpVect toCP(const Vec2& v)
{
    return cpv(v.x, v.y);
}

// The library aborts on undefined positions, velocities and angles.
inline bool isFinite(const Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline bool finite(cpVect v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Finite values a script may give (a stiff spring on a near-massless body, a
// huge speed) can still make the motion overflow; the library aborts on the
// result. Such a body stops instead: this runs inside the step, before each
// of the library's checks of the motion, and after it, before the setters'.
inline void stopOverflowingMotion(cpBody* body, cpVect nextLinear, cpFloat nextAngular)
{
    if (!finite(nextLinear) || !finite(body->v) || !finite(body->v_bias) || !finite(body->f)) {
        body->v = body->v_bias = body->f = cpvzero;
    }
    if (!std::isfinite(nextAngular) || !std::isfinite(body->w) || !std::isfinite(body->w_bias) ||
        !std::isfinite(body->t)) {
        body->w = body->w_bias = body->t = 0;
    }
}

inline Vec2 toVec2(cpVect v)
{
    return Vec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

} // namespace physics
} // namespace ge
