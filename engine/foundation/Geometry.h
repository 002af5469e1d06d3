#pragma once

#include <string>

#include "engine/foundation/Vec2.h"

namespace ge {

// Width and height in points.
class Size {
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    explicit Size(const Vec2& v) : width(v.x), height(v.y) {}
    operator Vec2() const { return Vec2(width, height); }

    void setSize(float w, float h)
    {
        width = w;
        height = h;
    }
    // Both dimensions within the float epsilon (strictly).
    bool equals(const Size& s) const;

    Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    Size operator/(float a) const { return Size(width / a, height / a); }

    static const Size ZERO;
};

// An axis-aligned rectangle: origin is the bottom-left corner.
class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}

    void setRect(float x, float y, float width, float height)
    {
        origin.set(x, y);
        size.setSize(width, height);
    }

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }

    bool equals(const Rect& rect) const;
    // All four borders count as inside.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that merely touch intersect.
    bool intersectsRect(const Rect& rect) const;
    // Smallest rectangle holding both.
    Rect unionWithRect(const Rect& rect) const;

    static const Rect ZERO;
};

// Readers of the sprite-sheet text forms "{x,y}", "{w,h}" and "{{x,y},{w,h}}"; a malformed
// text yields zero.
bool splitBracedPair(const std::string& text, std::string* first, std::string* second);
Vec2 parsePointString(const std::string& text);
Size parseSizeString(const std::string& text);
Rect parseRectString(const std::string& text);

// Writes two vertices per point of points[offset .. offset+count-1] so that consecutive pairs
// form a triangle strip of the given width along the polyline.
void lineToStripVertices(const Vec2* points, float stroke, Vec2* vertices, unsigned int offset, unsigned int count);
// Where line CD crosses line AB, as the fraction T of the way from A to B.
bool lineIntersectParameter(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* T);

// Returned by reference where a string is expected and there is none.
extern const std::string EMPTY_STRING;

} // namespace ge
