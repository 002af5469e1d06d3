#pragma once
#include "engine/platform/host/display/GLSurfaceAttributes.h"

#include <memory>

// A window on an X11 display drawn by a GL ES 2 context of GLX. The driver
// puts each frame into the window itself (from memory it shares with a
// local server), where frames drawn into a pbuffer have to be read back
// first. Needs a server whose GLX makes ES 2 contexts with a double-buffered
// config of the attributes asked.

namespace ge {
namespace host {

class GLXWindow {
public:
    // A width x height window, not yet mapped, on the display (a Display*)
    // and a context for it; null, saying why, when the server cannot give
    // them.
    static std::unique_ptr<GLXWindow> create(void* x, int width, int height, const GLSurfaceAttributes& attrs);
    ~GLXWindow();
    GLXWindow(const GLXWindow&) = delete;
    GLXWindow& operator=(const GLXWindow&) = delete;

    unsigned long window() const { return _window; }
    bool makeCurrent();
    bool isCurrent() const;
    // Shows the frame drawn; the driver waits for its drawing.
    void swapBuffers();
    // The window takes the new size; the context draws at it from the next
    // frame, with its textures, programs and buffers kept.
    void resize(int width, int height);

private:
    GLXWindow() = default;

    void* _x = nullptr; // the Display* it was made on, owned by the caller
    void* _context = nullptr; // GLXContext
    unsigned long _colormap = 0;
    unsigned long _window = 0;
};

} // namespace host
} // namespace ge
