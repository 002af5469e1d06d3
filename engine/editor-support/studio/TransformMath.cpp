/*
 * Converts transform records to matrices and back, and combines the two directions to express a
 * record relative to its parent. toParentRelative passes through both, so its result has the form
 * fromMatrix yields, with scales of zero or more.
 */
#include "engine/editor-support/studio/TransformMath.h"

#include "engine/editor-support/studio/ArmatureDatas.h"

#include <cmath>

namespace ge::studio {

AffineTransform TransformMath::toMatrix(const BaseData& record)
{
    float a, b, c, d;
    // Here sin(skewY) equals -sin(skewX) and the cosines agree, hence the minus sign in b; the
    // matrix is the one the general branch describes.
    if (record.skewX == -record.skewY) {
        // A plain rotation: one sine and one cosine.
        const double sine = std::sin(static_cast<double>(record.skewX));
        const double cosine = std::cos(static_cast<double>(record.skewX));
        a = static_cast<float>(record.scaleX * cosine);
        b = static_cast<float>(-record.scaleX * sine);
        c = static_cast<float>(record.scaleY * sine);
        d = static_cast<float>(record.scaleY * cosine);
    } else {
        a = record.scaleX * std::cos(record.skewY);
        b = record.scaleX * std::sin(record.skewY);
        c = record.scaleY * std::sin(record.skewX);
        d = record.scaleY * std::cos(record.skewX);
    }
    return AffineTransformMake(a, b, c, d, record.x, record.y);
}

void TransformMath::fromMatrix(const AffineTransform& matrix, BaseData& record)
{
    const Vec2 yAxis = PointApplyAffineTransform(Vec2(0, 1), matrix) - Vec2(matrix.tx, matrix.ty);
    const Vec2 xAxis = PointApplyAffineTransform(Vec2(1, 0), matrix) - Vec2(matrix.tx, matrix.ty);
    record.skewX = -(std::atan2(yAxis.y, yAxis.x) - 1.5707964f);
    record.skewY = std::atan2(xAxis.y, xAxis.x);
    // A root is never negative, so a mirrored axis comes back as a half turn: scaleX -1 with skewY
    // 0 gives a = -1, b = 0, read as scaleX 1 and skewY pi.
    record.scaleX = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b);
    record.scaleY = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d);
    record.x = matrix.tx;
    record.y = matrix.ty;
}

void TransformMath::toParentRelative(BaseData& record, const BaseData& parent)
{
    const AffineTransform own = toMatrix(record);
    // Both records must be in the same space: own is applied first, then the parent is undone.
    const AffineTransform parentInverse = AffineTransformInvert(toMatrix(parent));
    fromMatrix(AffineTransformConcat(own, parentInverse), record);
}

} // namespace ge::studio
