/*
 * Asks EGL for the entry point by name; callers cast the untyped result back.
 */
#include "engine/platform/host/display/GLProcAddress.h"

#include <EGL/egl.h>

namespace ge {
namespace host {

void* glProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace host
} // namespace ge
