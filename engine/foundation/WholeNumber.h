#pragma once
// Script and file floats that the engine keeps or hands on as whole numbers
// (font sizes, header sizes, pixel rectangles) pass through here: a plain cast
// of NaN or of a value beyond the int range is undefined.
#include <cmath>
#include <limits>

namespace ge {

// Truncates toward zero; NaN gives `fallback`, values beyond the int range
// stop at its ends.
inline int wholeNumber(float value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace ge
