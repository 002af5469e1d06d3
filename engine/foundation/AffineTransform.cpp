/*
 * Applies, builds, combines and inverts 2-D affine transforms, with Mat4 counterparts for points,
 * rectangles and concatenation. Rectangles of both kinds share one template that maps four corners
 * through whichever point function it is given. Translate, rotate and scale put the new step in
 * front of the existing transform, so a point meets the new step first, while concat applies its
 * arguments left to right. Nothing here keeps state between calls.
 */
#include "engine/foundation/AffineTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/Mat4.h"

namespace ge {

const AffineTransform AffineTransform::IDENTITY = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t)
{
    // Double precision keeps large translations from eating the products' low bits.
    const double x = point.x, y = point.y;
    return Vec2(static_cast<float>(double(t.a) * x + double(t.c) * y + t.tx),
                static_cast<float>(double(t.b) * x + double(t.d) * y + t.ty));
}

Size SizeApplyAffineTransform(const Size& size, const AffineTransform& t)
{
    // The translation is left out because a size has no position. The result is signed: a quarter
    // turn (0, 1, -1, 0) takes 10 by 20 to -20 by 10.
    return Size(t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height);
}

namespace {
template <typename Map>
Rect boundingRect(const Rect& rect, Map map)
{
    const Vec2 corners[4] = {map(Vec2(rect.getMinX(), rect.getMinY())), map(Vec2(rect.getMaxX(), rect.getMinY())),
                             map(Vec2(rect.getMinX(), rect.getMaxY())), map(Vec2(rect.getMaxX(), rect.getMaxY()))};
    // Seeded from a real corner, not zero, so a rectangle away from the origin is not stretched to
    // include it.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}
} // namespace

Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& t)
{
    return boundingRect(rect, [&t](const Vec2& p) { return PointApplyAffineTransform(p, t); });
}

AffineTransform AffineTransformTranslate(const AffineTransform& t, float tx, float ty)
{
    // The offset passes through the linear part first: under a scale of 2, moving by 3 adds 6 to
    // tx.
    return {t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

AffineTransform AffineTransformRotate(const AffineTransform& t, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle);
    // Equals concatenating the rotation (c, s, -s, c) before t, with the angle in radians. From
    // the identity, a quarter turn takes (1, 0) to (0, 1).
    return {t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s, t.d * c - t.b * s, t.tx, t.ty};
}

AffineTransform AffineTransformScale(const AffineTransform& t, float sx, float sy)
{
    return {t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    // t2 also acts on t1's translation: moving by 3 and then scaling by 2 gives tx = 6.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool AffineTransformEqualToTransform(const AffineTransform& t1, const AffineTransform& t2)
{
    // Exact comparison without tolerance, so transforms that differ only by rounding are unequal.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    // k is one over the determinant. For scale 2 with tx = 6, k is 0.25, giving scale 0.5 and tx =
    // -3, which takes 8 back to 1.
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return {k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx), k * (t.b * t.tx - t.a * t.ty)};
}

Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform)
{
    Vec3 r;
    transform.transformVector(point.x, point.y, 0.0f, 1.0f, &r);
    return Vec2(r.x, r.y);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& transform)
{
    return boundingRect(rect, [&transform](const Vec2& p) { return PointApplyTransform(p, transform); });
}

Mat4 TransformConcat(const Mat4& t1, const Mat4& t2)
{
    return t1 * t2;
}

void affineTransformToMatrix(const AffineTransform& t, float* m)
{
    // Fills all 16 floats, with the translation at 12 and 13; z passes through unchanged.
    m[0] = t.a;
    m[1] = t.b;
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = t.c;
    m[5] = t.d;
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = 1.0f;
    m[11] = 0.0f;
    m[12] = t.tx;
    m[13] = t.ty;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void matrixToAffineTransform(const float* m, AffineTransform* t)
{
    *t = {m[0], m[1], m[4], m[5], m[12], m[13]};
}

} // namespace ge
