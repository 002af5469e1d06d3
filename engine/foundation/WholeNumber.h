#pragma once
// Script and file floats that the engine keeps or hands on as whole numbers
// (font sizes, header sizes, pixel rectangles, counts) pass through here: a
// plain cast of NaN or of a value beyond the int range is undefined.
#include <cmath>
#include <limits>

namespace ge {

// Truncates toward zero; NaN gives `fallback`, values beyond the int range
// stop at its ends. Floats are exact as doubles.
inline int wholeNumber(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    if (value >= 2147483648.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace ge
