#pragma once

#include "engine/foundation/Geometry.h"

namespace ge {

class Mat4;

// 2-D affine transform: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    float a, b, c, d;
    float tx, ty;

    static const AffineTransform IDENTITY;
};

inline AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return AffineTransform{a, b, c, d, tx, ty};
}

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t);
// Bounding rectangle of the four mapped corners.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t);
AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty);
AffineTransform AffineTransformRotate(const AffineTransform& t, float angle);
AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy);
// The transform that applies t1, then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2);
// A zero determinant is not guarded: callers never pass one.
AffineTransform AffineTransformInvert(const AffineTransform& t);

// The 4x4 counterparts: points go in as (x, y, 0, 1), no division by w.
Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform);
Rect RectApplyTransform(const Rect& rect, const Mat4& transform);
Mat4 TransformConcat(const Mat4& t1, const Mat4& t2);

void affineTransformToMatrix(const AffineTransform& t, float* m);
void matrixToAffineTransform(const float* m, AffineTransform* t);

} // namespace ge
