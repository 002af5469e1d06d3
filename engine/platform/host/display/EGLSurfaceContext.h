#pragma once
#include "engine/platform/host/display/GLSurfaceAttributes.h"
#include "engine/platform/host/display/GLXWindow.h"
#include "engine/platform/host/display/WindowPresenter.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// The GL surface of this host: an EGL context with GLES 2 on Mesa. By default it
// draws into an off-screen pbuffer on the surfaceless platform, so no display is
// needed; everything that reads pixels back works the same. A visible window
// is drawn through GLX where the server allows it, see setWindowed().

namespace ge {
namespace host {

class EGLSurfaceContext {
public:
    EGLSurfaceContext() = default;
    ~EGLSurfaceContext();
    EGLSurfaceContext(const EGLSurfaceContext&) = delete;
    EGLSurfaceContext& operator=(const EGLSurfaceContext&) = delete;

    // Opens the display, picks a config with the attributes, and creates the
    // context and a width x height pbuffer (or a window, see below). Logs and
    // returns false on failure; the display, which every context of the
    // process shares, stays open.
    bool create(int width, int height, const GLSurfaceAttributes& attrs = {});

    // Surfaces made from now on are shown in visible windows with this title
    // on the X11 display of $DISPLAY, when one can be opened. Where the
    // server's GLX makes GL ES 2 contexts for a config of the attributes at
    // the screen's depth, the context draws into the window itself.
    // Elsewhere (another depth, no such GLX) it draws into pbuffers, two in
    // turn: each swap hands the frame to a presenter that reads it back on a
    // thread of its own once drawn and copies it to the window, while the
    // next frame draws into the other.
    // The window carries the title (as WM_NAME and _NET_WM_NAME) and the
    // process id (_NET_WM_PID, with WM_CLIENT_MACHINE).
    static void setWindowed(bool windowed, const char* title = "ge client");
    bool isWindow() const { return _window != 0; }
    // Hands the window's pending input over: keys as the X11 key symbol of
    // the key itself, whatever modifiers are held (Shift+a is Shift, then
    // a), with the UTF-8 text a press types (empty for other keys); mouse
    // buttons (1 left, 2 middle, 3 right, 4 to 7 the wheel's clicks up,
    // down, left and right, 8 back, 9 forward) pressed and released, and the
    // pointer's every motion (button 0), at window pixels from the top-left
    // corner.
    // A held key is one press and one release: the keyboard's auto-repeat
    // comes as repeated presses flagged as such, and keys held when the
    // window loses the focus are released then. Nothing for a pbuffer.
    enum PointerPhase {
        kPressed,
        kMoved,
        kReleased
    };
    using KeyHandler = std::function<void(unsigned long keySym, bool pressed, const std::string& text, bool repeated)>;
    using PointerHandler = std::function<void(int button, PointerPhase phase, float x, float y)>;
    void pollEvents(const KeyHandler& onKey, const PointerHandler& onPointer);
    // The X11 key symbol of a name ("a", "Escape", "F5", "Page_Up"), 0 for
    // none; needs no display.
    static unsigned long keySymNamed(const std::string& name);
    // The X11 name of a key symbol, empty for none.
    static std::string keySymName(unsigned long keySym);
    // A new pbuffer of that size for the same context (and the window resized
    // to it): its textures, programs and buffers stay, and it stays current
    // if it was. False (the old surface kept) when no surface of that size
    // can be made or it is larger than the driver draws.
    bool resize(int width, int height);
    // Unbinds the context only when it is the current one.
    void destroy();

    bool makeCurrent();
    bool isCurrent() const;
    // Flushes the frame to the driver and returns without waiting for its
    // drawing (reading pixels back reads it whole). A GLX window shows it at
    // finishSwap(), which off-screen waits for the frame before it. A window
    // through pbuffers hands it to the presenter at once, see setWindowed().
    void swapBuffers();
    void finishSwap();

    bool valid() const { return _context || _glx; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    // The window and its context through GLX; false, with nothing made,
    // when the server cannot give them.
    bool createGLXWindow(void* x, int width, int height, const GLSurfaceAttributes& attrs);
    // Takes input from the window, names and shows it.
    void openWindow(void* x);
    void swapWindowFrames();
    // Reads the largest surface the current context draws whole, then
    // whether it draws one of that size; says why not.
    bool learnDriverLimits(int width, int height);
    // Whether the driver draws a surface of that size whole; says why not.
    bool drawsWhole(int width, int height) const;

    void* _display = nullptr;
    void* _config = nullptr;
    void* _context = nullptr;
    void* _surface = nullptr; // drawn into
    // Windowed, the surface the presenter reads the last frame from; the
    // next frame draws into it.
    void* _spare = nullptr;
    unsigned long _window = 0; // X11 window id when windowed
    // A window drawn through GLX; the EGL members above are unused then.
    std::unique_ptr<GLXWindow> _glx;
    std::unique_ptr<WindowPresenter> _presenter; // when windowed through pbuffers
    bool _swapPending = false;
    // Off-screen, the fences (EGLSync, EGL_NO_SYNC where none could be made)
    // of the frames swapped and not yet waited for, oldest first.
    std::deque<void*> _framesDrawing;
    // The symbol each X11 key code went down with, 0 while it is up: its
    // release comes with the same symbol, and a press of a held key is a repeat.
    std::array<unsigned long, 256> _heldKeys{};
    int _width = 0;
    int _height = 0;
    // The largest surface the driver draws whole; a pbuffer is only
    // allocated when first drawn to, so a larger one is refused when made.
    int _mostWidth = 0;
    int _mostHeight = 0;
};

} // namespace host
} // namespace ge
