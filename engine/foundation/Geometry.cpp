/*
 * Compares and combines sizes and rectangles, parses brace-delimited geometry strings, and turns a
 * polyline into triangle-strip vertices. The string parsers go through readPair, which has
 * splitBracedPair check the shape before any number is converted. Malformed text yields a ZERO
 * value, so a caller cannot tell it from a genuine zero. The strip builder places two vertices per
 * point, then uses lineIntersectParameter to keep both sides in a consistent order.
 */
#include "engine/foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/foundation/Utils.h"

namespace ge {

const std::string EMPTY_STRING;
const Size Size::ZERO(0.0f, 0.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

bool Size::equals(const Size& s) const
{
    // The tolerance is absolute and the test strict, so from magnitude 1 upwards only identical
    // floats pass; a NaN makes the result false.
    return std::fabs(width - s.width) < 1.1920929e-7f && std::fabs(height - s.height) < 1.1920929e-7f;
}

bool Rect::equals(const Rect& rect) const
{
    return origin.equals(rect.origin) && size.equals(rect.size);
}

bool Rect::containsPoint(const Vec2& point) const
{
    // All four edges count as inside.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const
{
    // Rectangles that only touch along an edge or at a corner still intersect.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

Rect Rect::unionWithRect(const Rect& rect) const
{
    // Takes the extremes of both, so any gap between them is covered too, and a zero-sized
    // rectangle still stretches the result to its position.
    const float minX = std::min(getMinX(), rect.getMinX());
    const float minY = std::min(getMinY(), rect.getMinY());
    const float maxX = std::max(getMaxX(), rect.getMaxX());
    const float maxY = std::max(getMaxY(), rect.getMaxY());
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

namespace {

// Writes the outputs only once the split has succeeded, and does not itself check that the pieces
// are numeric.
bool readPair(const std::string& text, float* a, float* b)
{
    std::string first, second;
    if (!splitBracedPair(text, &first, &second))
        return false;
    *a = static_cast<float>(utils::atof(first.c_str()));
    *b = static_cast<float>(utils::atof(second.c_str()));
    return true;
}

} // namespace

// Splits "{1,2}" into "1" and "2". Text outside the braces is ignored, spaces inside are kept, and
// the outputs stay untouched on failure.
bool splitBracedPair(const std::string& text, std::string* first, std::string* second)
{
    if (text.empty())
        return false;
    const size_t left = text.find('{');
    const size_t right = text.find('}');
    if (left == std::string::npos || right == std::string::npos || right < left)
        return false;
    const std::string inner = text.substr(left + 1, right - left - 1);
    // Catches a second opening brace, as in "{{1,2}".
    if (inner.empty() || inner.find_first_of("{}") != std::string::npos)
        return false;

    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = inner.find(',', start);
        pieces.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Rejects "{1,2,3}" for its three pieces and "{1,}" for its empty second one.
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty())
        return false;
    *first = pieces[0];
    *second = pieces[1];
    return true;
}

Vec2 parsePointString(const std::string& text)
{
    Vec2 p;
    if (!readPair(text, &p.x, &p.y))
        return Vec2::ZERO;
    return p;
}

Size parseSizeString(const std::string& text)
{
    Size s;
    if (!readPair(text, &s.width, &s.height))
        return Size::ZERO;
    return s;
}

Rect parseRectString(const std::string& text)
{
    if (text.empty())
        return Rect::ZERO;
    const size_t left = text.find('{');
    // The outer closing brace is the third one: in "{{1,2},{3,4}}" the search moves from index 5
    // to 11 to 12.
    size_t right = text.find('}');
    for (int i = 0; i < 2 && right != std::string::npos; ++i)
        right = text.find('}', right + 1);
    if (left == std::string::npos || right == std::string::npos || right < left)
        return Rect::ZERO;

    const std::string content = text.substr(left + 1, right - left - 1);
    const size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos)
        return Rect::ZERO;
    // Searching from the point's closing brace skips the comma inside the point, so "{1,2},{3,4}"
    // divides into "{1,2}" and "{3,4}".
    const size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos)
        return Rect::ZERO;

    Rect r;
    if (!readPair(content.substr(0, comma), &r.origin.x, &r.origin.y) ||
        !readPair(content.substr(comma + 1), &r.size.width, &r.size.height))
        return Rect::ZERO;
    return r;
}

// Treats both segments as infinite lines and gives the crossing as a fraction of AB: 0 at A, 1 at
// B, outside that range beyond the ends. *T is left alone on false.
bool lineIntersectParameter(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* T)
{
    if (A == B || C == D)
        return false;
    const float bx = B.x - A.x, by = B.y - A.y;
    const float length = std::sqrt(bx * bx + by * by);
    const float cosT = bx / length, sinT = by / length;
    // Rotate so that AB lies on the positive x axis.
    auto toLocal = [&](const Vec2& p) {
        const float px = p.x - A.x, py = p.y - A.y;
        return Vec2(px * cosT + py * sinT, py * cosT - px * sinT);
    };
    const Vec2 c = toLocal(C);
    const Vec2 d = toLocal(D);
    // Equal heights mean CD is parallel to AB, and the division below would be by zero. With
    // A(0,0), B(4,0), C(0,-1), D(2,1) the crossing is at x = 1, so *T is 0.25.
    if (c.y == d.y)
        return false;
    *T = (d.x + (c.x - d.x) * d.y / (d.y - c.y)) / length;
    return true;
}

// Fills vertices 2*offset up to 2*(offset+count)-1. With a non-zero offset, the point and vertex
// pair before it must already be present, as both are read.
void lineToStripVertices(const Vec2* points, float stroke, Vec2* vertices, unsigned int offset, unsigned int count)
{
    const unsigned int n = offset + count;
    if (n <= 1)
        return;
    const float half = stroke * 0.5f;

    for (unsigned int i = offset; i < n; ++i) {
        const Vec2& p = points[i];
        Vec2 w;
        if (i == 0) {
            w = (p - points[1]).getNormalized().getPerp();
        } else if (i == n - 1) {
            w = (points[n - 2] - p).getNormalized().getPerp();
        } else {
            // Both directions point away from the corner, so a sharp bend gives a small angle and
            // a straight run one near pi. Close to straight they nearly cancel and their sum has
            // no reliable direction, hence the last branch uses the line between the neighbours.
            const Vec2 a = (points[i + 1] - p).getNormalized();
            const Vec2 b = (points[i - 1] - p).getNormalized();
            // Rounding can push the dot product just past +-1, where acos has no value.
            const float angle = std::acos(std::max(-1.0f, std::min(1.0f, a.dot(b))));
            const Vec2 mid = (a + b) * 0.5f;
            if (angle < 1.2217305f)
                w = mid.getNormalized().getPerp();
            else if (angle < 2.9670596f)
                w = mid.getNormalized();
            else
                w = (points[i + 1] - points[i - 1]).getNormalized().getPerp();
        }
        // The offset is half the stroke whatever the angle, so corners are not lengthened into a
        // mitre.
        vertices[2 * i] = p + w * half;
        vertices[2 * i + 1] = p - w * half;
    }

    // Keep each quad untwisted: its two edges must not cross inside it.
    for (unsigned int i = offset == 0 ? 0 : offset - 1; i + 2 <= n; ++i) {
        const Vec2 p1 = vertices[2 * i], p2 = vertices[2 * i + 1];
        const Vec2 p3 = vertices[2 * i + 2], p4 = vertices[2 * i + 3];
        float t = 0.0f;
        // For a well-ordered pair p1-p4 and p2-p3 are the quad's diagonals and cross within it;
        // otherwise the next pair is swapped. The following pass reads the swapped pair, so the
        // order carries down the strip.
        if (!lineIntersectParameter(p1, p4, p2, p3, &t) || t < 0.0f || t > 1.0f) {
            vertices[2 * i + 2] = p4;
            vertices[2 * i + 3] = p3;
        }
    }
}

} // namespace ge
