/*
 * Small helpers for rounding up to a power of two, lenient number parsing and reading the wall
 * clock; they keep no state between calls.
 */
#include "engine/foundation/Utils.h"

#include <sys/time.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ge {

const char* engineVersion()
{
    return "engine-3.13.1";
}

int nextPOT(unsigned int x)
{
    // Subtracting first lets an exact power map to itself; the shifts then fill all bits below the
    // highest. For 5: 4 becomes 7, plus 1 gives 8.
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return static_cast<int>(x + 1);
}

namespace utils {

double atof(const char* text)
{
    if (!text)
        return 0.0;
    constexpr std::size_t kBufferSize = 256;
    constexpr std::size_t kKeptDecimals = 7;
    char buffer[kBufferSize];
    std::strncpy(buffer, text, kBufferSize - 1);
    // strncpy adds no terminator when the text fills the buffer, so text past 255 characters is
    // cut here.
    buffer[kBufferSize - 1] = '\0';

    if (char* point = std::strchr(buffer, '.')) {
        // Drop the digits past the seventh decimal but keep what follows them,
        // so that an exponent is not lost with them.
        char* cut = point + 1;
        std::size_t decimals = 0;
        while (decimals < kKeptDecimals && std::isdigit(static_cast<unsigned char>(*cut))) {
            ++cut;
            ++decimals;
        }
        char* rest = cut;
        while (std::isdigit(static_cast<unsigned char>(*rest)))
            ++rest;
        // For "1.23456789e2" the 9 goes and "e2" closes up, giving 123.45678.
        if (rest != cut)
            std::memmove(cut, rest, std::strlen(rest) + 1);
    }
    return std::strtod(buffer, nullptr);
}

double getTimeInSeconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

std::int64_t getTimeInMilliseconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<std::int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

} // namespace utils
} // namespace ge
