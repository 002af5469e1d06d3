#include "engine/foundation/DepthGuard.h"

#include "engine/foundation/Log.h"

namespace ge {

namespace {
thread_local int t_depth = 0;
// One line per outermost walk, however many of its branches reach the limit.
thread_local bool t_reported = false;
} // namespace

DepthGuard::DepthGuard(const char* walk) : _entered(++t_depth <= kMaxDepth)
{
    if (!_entered && !t_reported) {
        t_reported = true;
        log("%s: nested deeper than %d levels (a loop?); the rest is left out", walk, kMaxDepth);
    }
}

DepthGuard::~DepthGuard()
{
    if (--t_depth == 0)
        t_reported = false;
}

} // namespace ge
