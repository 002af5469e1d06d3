/*
 * Keeps one EGL context for the process and reads its pixels back with plain GLES calls, so
 * useGLContext must succeed before the other helpers.
 */
#include "tests/support/GLTestContext.h"

#include "engine/platform/host/display/EGLSurfaceContext.h"

#include <GLES2/gl2.h>
#include <memory>

namespace ge {
namespace test {

bool useGLContext(int width, int height)
{
    static std::unique_ptr<host::EGLSurfaceContext> context;
    // A new size replaces the context, so GL objects made in the old one are lost.
    if (!context || context->width() != width || context->height() != height) {
        context = std::make_unique<host::EGLSurfaceContext>();
        if (!context->create(width, height)) {
            // Dropped so that the next call tries again.
            context.reset();
            return false;
        }
    }
    return context->makeCurrent();
}

void finishFrame()
{
    glFinish();
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Rows come without padding, matching the buffer's width * 4 bytes each.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

RGBA pixelAt(int x, int y)
{
    auto p = readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

} // namespace test
} // namespace ge
