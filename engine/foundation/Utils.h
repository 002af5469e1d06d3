#pragma once

namespace ge {
namespace utils {

// Text to double keeping at most 7 digits after the first point (an exponent
// after the cut digits still applies); null gives 0.
double atof(const char* text);

} // namespace utils
} // namespace ge
