#pragma once
// Conversions between engine values (floats) and the physics library's
// (doubles); for the physics sources only.
#include <cmath>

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
namespace physics {

inline cpVect toCP(const Vec2& v)
{
    return cpv(v.x, v.y);
}

// The library aborts on undefined positions, velocities and angles.
inline bool isFinite(const Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline Vec2 toVec2(cpVect v)
{
    return Vec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

} // namespace physics
} // namespace ge
