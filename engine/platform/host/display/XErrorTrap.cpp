/*
 * Swaps Xlib's process-wide error handler for one that raises a flag, and later restores it. X
 * errors arrive late, so each step syncs first.
 */
#include "engine/platform/host/display/XErrorTrap.h"

#include <X11/Xlib.h>

#include <atomic>

namespace ge {
namespace host {

namespace {

std::atomic<bool> s_failed{false};

int noteFailure(Display*, XErrorEvent*)
{
    s_failed = true;
    return 0;
}

} // namespace

XErrorTrap::XErrorTrap(void* display) : _display(display)
{
    XSync(static_cast<Display*>(_display), False);
    s_failed = false;
    _previous = reinterpret_cast<void*>(XSetErrorHandler(noteFailure));
}

XErrorTrap::~XErrorTrap()
{
    // Errors still on their way must meet this handler, not the restored one.
    XSync(static_cast<Display*>(_display), False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(_previous));
}

bool XErrorTrap::failed()
{
    XSync(static_cast<Display*>(_display), False);
    return s_failed;
}

} // namespace host
} // namespace ge
