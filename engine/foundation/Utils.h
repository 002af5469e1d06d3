#pragma once

#include <cstdint>

namespace ge {

// The engine's version text.
const char* engineVersion();

// The smallest power of two not below x; 0 gives 0, values above 2^31 give 0.
int nextPOT(unsigned int x);

namespace utils {

// Text to double keeping at most 7 digits after the first point (an exponent
// after the cut digits still applies); null gives 0.
double atof(const char* text);

// Wall-clock time since the epoch.
double getTimeInSeconds();
std::int64_t getTimeInMilliseconds();

} // namespace utils
} // namespace ge
