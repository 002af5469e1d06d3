#include "engine/foundation/SetterRange.h"

#include "engine/foundation/Log.h"

namespace ge {

bool inSetterRange(const char* call, double value, SetterRange range)
{
    if (value >= range.low && value <= range.high)
        return true;
    logOnce("%s(%g) refused: it takes a number from %g to %g; the value before stays", call, value, range.low,
            range.high);
    return false;
}

} // namespace ge
