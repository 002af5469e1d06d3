#pragma once
// A headless GLES 2 context for rendering tests, shared by every test of a
// process: created on first use, made current on every call.
#include <cstdint>
#include <vector>

namespace ge {
namespace test {

// Returns false (and the test should skip) when no EGL display is available.
bool useGLContext(int width = 64, int height = 64);

// Ends a frame drawn outside the director's loop, as its buffer swap would:
// the driver draws what was queued and lets go of what it held for it.
// Without it the driver keeps queueing the frames a process draws.
void finishFrame();

// Reads the current framebuffer as RGBA rows, bottom row first (GL order).
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

struct RGBA {
    uint8_t r, g, b, a;
};
RGBA pixelAt(int x, int y);

} // namespace test
} // namespace ge
