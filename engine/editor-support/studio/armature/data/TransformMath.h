#pragma once
// A transform record as a matrix and back; skew y turns the x axis and skew
// x the y axis. Stateless, so the loading thread may use it too.
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Mat4.h"

namespace ge {
class Node;
}

namespace ge::studio {

class BaseData;

class TransformMath {
public:
    static AffineTransform toMatrix(const BaseData& record);
    static void toMatrix(const BaseData& record, Mat4& matrix);
    // Fills position, skews and scales; the other fields stay.
    static void fromMatrix(const AffineTransform& matrix, BaseData& record);
    static void fromMatrix(const Mat4& matrix, BaseData& record);
    // Field by field over position, skews and scales (scales included: the
    // callers correct them by 1 where a rest transform is combined).
    static void addTo(BaseData& target, const BaseData& source);
    static void subtractFrom(BaseData& target, const BaseData& source);
    // Rewrites the record as seen from the parent.
    static void toParentRelative(BaseData& record, const BaseData& parent);
};

// Whether the world point falls on the sprite's content rectangle (edges
// included); `nodePoint` receives it in the sprite's space.
bool spriteContainsPoint(const Node* sprite, const Vec2& worldPoint, Vec2* nodePoint = nullptr);

} // namespace ge::studio
