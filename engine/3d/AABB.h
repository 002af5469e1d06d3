#pragma once
// An axis-aligned box given by its two extreme corners.
#include "engine/foundation/Vec3.h"

namespace ge {

class AABB {
public:
    AABB() = default;
    AABB(const Vec3& minimum, const Vec3& maximum) : _min(minimum), _max(maximum) {}

    // The eight corners; the first four on the near (max z) face.
    void getCorners(Vec3* corners) const;

    Vec3 _min;
    Vec3 _max;
};

} // namespace ge
