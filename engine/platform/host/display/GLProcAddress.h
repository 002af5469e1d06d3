#pragma once
// Looks up GL extension entry points (vertex-array objects, mapped buffers)
// that the GLES 2 library does not export.

namespace ge {
namespace host {

void* glProcAddress(const char* name);

}
} // namespace ge
