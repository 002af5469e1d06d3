/*
 * Turns braced number text into points, sizes and rectangles, with readPair doing the scanning for
 * all three. It moves a shared position through the text, so the rectangle parser can read its
 * second pair after the place where the first ended. A parser that meets a wrong character or a
 * missing number returns its type's ZERO rather than a partial value. Text after the last expected
 * brace is not looked at, so "{1,2}abc" reads as (1, 2).
 */
#include "engine/foundation/GeometryStrings.h"

#include <cstdlib>

namespace ge {

namespace {

// Reads "{a,b}" starting at pos (blanks allowed around the numbers); moves pos
// past the closing brace. False when the text does not have that shape.
bool readPair(const std::string& text, std::size_t& pos, float& a, float& b)
{
    auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    auto readNumber = [&](float& out) {
        skipBlanks();
        const char* start = text.c_str() + pos;
        char* end = nullptr;
        out = std::strtof(start, &end);
        // strtof leaves end at start when it finds no number, which tells a missing number from a
        // real 0.
        if (end == start)
            return false;
        pos += static_cast<std::size_t>(end - start);
        skipBlanks();
        return true;
    };
    skipBlanks();
    if (pos >= text.size() || text[pos] != '{')
        return false;
    ++pos;
    if (!readNumber(a) || pos >= text.size() || text[pos] != ',')
        return false;
    ++pos;
    if (!readNumber(b) || pos >= text.size() || text[pos] != '}')
        return false;
    ++pos;
    return true;
}

} // namespace

Rect parseRectString(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != '{')
        return Rect::ZERO;
    ++pos;
    // Left unset because readPair fills both outputs before it returns true, and the failure paths
    // do not use them.
    float x, y, w, h;
    if (!readPair(text, pos, x, y))
        return Rect::ZERO;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != ',')
        return Rect::ZERO;
    ++pos;
    if (!readPair(text, pos, w, h))
        return Rect::ZERO;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos >= text.size() || text[pos] != '}')
        return Rect::ZERO;
    return Rect(x, y, w, h);
}

Vec2 parsePointString(const std::string& text)
{
    std::size_t pos = 0;
    float x, y;
    return readPair(text, pos, x, y) ? Vec2(x, y) : Vec2::ZERO;
}

Size parseSizeString(const std::string& text)
{
    std::size_t pos = 0;
    float w, h;
    return readPair(text, pos, w, h) ? Size(w, h) : Size::ZERO;
}

} // namespace ge
