/*
 * Checks a setter's number against a range that includes both ends: one function refuses what lies
 * outside, the other substitutes an end, and both log it once.
 */
#include "engine/foundation/SetterRange.h"

#include "engine/foundation/Log.h"

#include <cmath>
#include <string>

namespace ge {

bool inSetterRange(const char* call, double value, SetterRange range)
{
    if (value >= range.low && value <= range.high)
        return true;
    logOnce("%s(%g) refused: it takes a number from %g to %g; the value before stays", call, value, range.low,
            range.high);
    return false;
}

double clampedToSetterRange(const char* call, double value, SetterRange range)
{
    if (value >= range.low && value <= range.high)
        return value;
    // NaN fails every comparison here, so it gets this far and takes the low end.
    const bool high = value > range.high;
    const double used = high ? range.high : range.low;
    // The suffix makes separate log keys, so passing one end does not silence the other.
    logOnceFor(std::string(call) + (std::isnan(value) ? " NaN"
                                    : high            ? " above"
                                                      : " below"),
               "%s(%.9g): it takes a number from %g to %g; %g is used", call, value, range.low, range.high, used);
    return used;
}

} // namespace ge
