#pragma once
// A transform record as a matrix and back; skew y turns the x axis and skew
// x the y axis. Stateless, so the loading thread may use it too.
#include "engine/foundation/AffineTransform.h"

namespace ge::studio {

class BaseData;

class TransformMath {
public:
    static AffineTransform toMatrix(const BaseData& record);
    // Fills position, skews and scales; the other fields stay.
    static void fromMatrix(const AffineTransform& matrix, BaseData& record);
    // Rewrites the record as seen from the parent.
    static void toParentRelative(BaseData& record, const BaseData& parent);
};

} // namespace ge::studio
