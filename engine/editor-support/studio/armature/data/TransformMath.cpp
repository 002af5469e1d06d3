/*
 * Converts between a record's position, skews and scales and a 2D matrix, in affine or 4x4 form.
 * toMatrix builds the two axis vectors from the skews and scales, and fromMatrix recovers them
 * from the axes' angles and lengths. toParentRelative chains both around an inverted parent
 * matrix.
 */
#include "engine/editor-support/studio/armature/data/TransformMath.h"

#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace ge::studio {

// The pair (a, b) is where the x axis lands and (c, d) where the y axis does. With scales 2 and 1,
// skewY of a quarter turn and skewX its negative, they become (0, 2) and (-1, 0).
AffineTransform TransformMath::toMatrix(const BaseData& record)
{
    float a, b, c, d;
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

void TransformMath::toMatrix(const BaseData& record, Mat4& matrix)
{
    const AffineTransform t = toMatrix(record);
    matrix = Mat4::IDENTITY;
    // The 4x4 matrix is stored by columns: 0 and 1 hold the x axis, 4 and 5 the y axis, 12 and 13
    // the translation.
    matrix.m[0] = t.a;
    matrix.m[1] = t.b;
    matrix.m[4] = t.c;
    matrix.m[5] = t.d;
    matrix.m[12] = t.tx;
    matrix.m[13] = t.ty;
}

void TransformMath::fromMatrix(const Mat4& matrix, BaseData& record)
{
    const Vec2 origin(matrix.m[12], matrix.m[13]);
    const Vec2 yAxis = PointApplyTransform(Vec2(0, 1), matrix) - origin;
    const Vec2 xAxis = PointApplyTransform(Vec2(1, 0), matrix) - origin;
    // An unturned y axis points at a quarter turn, so that angle is taken off and the sign
    // flipped. For skewX 0.5 the axis lies at about 1.0708, which gives 0.5 back.
    record.skewX = -(std::atan2(yAxis.y, yAxis.x) - 1.5707964f);
    record.skewY = std::atan2(xAxis.y, xAxis.x);
    // Lengths are never negative, so a mirrored record returns in another form: scaleX -1 without
    // skew comes back as scaleX 1 with skewY of half a turn.
    record.scaleX = std::sqrt(matrix.m[0] * matrix.m[0] + matrix.m[1] * matrix.m[1]);
    record.scaleY = std::sqrt(matrix.m[4] * matrix.m[4] + matrix.m[5] * matrix.m[5]);
    record.x = matrix.m[12];
    record.y = matrix.m[13];
}

void TransformMath::addTo(BaseData& target, const BaseData& source)
{
    target.x += source.x;
    target.y += source.y;
    target.skewX += source.skewX;
    target.skewY += source.skewY;
    target.scaleX += source.scaleX;
    target.scaleY += source.scaleY;
}

void TransformMath::subtractFrom(BaseData& target, const BaseData& source)
{
    target.x -= source.x;
    target.y -= source.y;
    target.skewX -= source.skewX;
    target.skewY -= source.skewY;
    target.scaleX -= source.scaleX;
    target.scaleY -= source.scaleY;
}

void TransformMath::fromMatrix(const AffineTransform& matrix, BaseData& record)
{
    // Taking the translation away leaves the bare axis direction, whose angle does not depend on
    // position.
    const Vec2 yAxis = PointApplyAffineTransform(Vec2(0, 1), matrix) - Vec2(matrix.tx, matrix.ty);
    const Vec2 xAxis = PointApplyAffineTransform(Vec2(1, 0), matrix) - Vec2(matrix.tx, matrix.ty);
    record.skewX = -(std::atan2(yAxis.y, yAxis.x) - 1.5707964f);
    record.skewY = std::atan2(xAxis.y, xAxis.x);
    record.scaleX = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b);
    record.scaleY = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d);
    record.x = matrix.tx;
    record.y = matrix.ty;
}

// Applies the record's own matrix first and the parent's inverse second. With an unturned parent
// at x 10 and scaleX 2, a record at x 14 ends at x 2. Both parent scales must be nonzero for the
// inverse to exist.
void TransformMath::toParentRelative(BaseData& record, const BaseData& parent)
{
    const AffineTransform own = toMatrix(record);
    const AffineTransform parentInverse = AffineTransformInvert(toMatrix(parent));
    fromMatrix(AffineTransformConcat(own, parentInverse), record);
}

bool spriteContainsPoint(const Node* sprite, const Vec2& worldPoint, Vec2* nodePoint)
{
    if (!sprite)
        return false;
    const Vec2 local = sprite->convertToNodeSpace(worldPoint);
    // Written on a miss as well; only a null sprite leaves it untouched.
    if (nodePoint)
        *nodePoint = local;
    const Size& size = sprite->getContentSize();
    return Rect(0, 0, size.width, size.height).containsPoint(local);
}

} // namespace ge::studio
