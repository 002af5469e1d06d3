/*
 * Gives OpenGL ES 2 a surface to draw on: an X11 window when windowed mode is on and an X11
 * display opens, an off-screen pbuffer otherwise. The create method picks the display, config,
 * context and surface in that order and makes the context current, and destroy undoes this except
 * for the display. In between, resize replaces the pbuffer or resizes the window, and pollInput
 * turns the window's X11 events into callbacks. The windowed flag, the title and the X11
 * connection are shared by all contexts.
 */
#include "engine/platform/host/EGLSurfaceContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>

namespace ge {
namespace host {

namespace {

bool s_windowed = false;
std::string s_title = "ge client";
Display* s_xDisplay = nullptr;
// Keys, and the first button's press, drag and release.
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;

// The X11 display of $DISPLAY, opened once; null without one.
Display* xDisplay()
{
    if (!s_xDisplay)
        s_xDisplay = XOpenDisplay(nullptr);
    return s_xDisplay;
}

// With an X11 connection there is no fallback: the EGL display must belong to the connection that
// creates the window, so a missing eglGetPlatformDisplayEXT yields EGL_NO_DISPLAY and create
// fails. Without one, the surfaceless platform is tried first and the default display second.
EGLDisplay openDisplay(Display* window)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (window)
        return getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, window, nullptr) : EGL_NO_DISPLAY;
    // Prefer the surfaceless platform: it needs neither X11 nor a DRM device.
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display;
}

} // namespace

EGLSurfaceContext::~EGLSurfaceContext()
{
    destroy();
}

// Read by the next create; a window that already exists keeps its title. A null title becomes an
// empty one.
void EGLSurfaceContext::setWindowed(bool windowed, const char* title)
{
    s_windowed = windowed;
    s_title = title ? title : "";
}

bool EGLSurfaceContext::create(int width, int height, const GLSurfaceAttributes& a)
{
    // Releases what an earlier create made, so a failure further down leaves the object empty
    // rather than holding the old surface.
    destroy();
    Display* x = s_windowed ? xDisplay() : nullptr;
    if (s_windowed && !x)
        std::fprintf(stderr, "EGL: no X11 display; drawing off-screen\n");
    EGLDisplay display = openDisplay(x);
    // Initializing a display that is already initialized has no effect in EGL, so several contexts
    // can go through here with the same display.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "EGL: cannot open a display (0x%04X)\n", eglGetError());
        return false;
    }
    // The colour, depth, stencil and sample sizes are minimums, so the config may offer more than
    // was asked. The surface type has to match the kind of surface created below.
    const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_SURFACE_TYPE,
                                  x ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE,
                                  a.red,
                                  EGL_GREEN_SIZE,
                                  a.green,
                                  EGL_BLUE_SIZE,
                                  a.blue,
                                  EGL_ALPHA_SIZE,
                                  a.alpha,
                                  EGL_DEPTH_SIZE,
                                  a.depth,
                                  EGL_STENCIL_SIZE,
                                  a.stencil,
                                  EGL_SAMPLES,
                                  a.samples,
                                  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL reports success with a count of zero when nothing matches, hence the two tests.
    if (!eglChooseConfig(display, configAttrs, &config, 1, &count) || count == 0) {
        std::fprintf(stderr, "EGL: no config matches the requested attributes\n");
        return false;
    }
    // The bound API is a per-thread setting that decides which kind of context eglCreateContext
    // makes, so it is set first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttrs);
    EGLSurface surface = EGL_NO_SURFACE;
    if (x) {
        // The window takes the visual the config was made for.
        EGLint visualId = 0;
        eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId);
        XVisualInfo wanted{};
        wanted.visualid = static_cast<VisualID>(visualId);
        int found = 0;
        XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &wanted, &found);
        XSetWindowAttributes attributes{};
        unsigned long mask = 0;
        int depth = CopyFromParent;
        Visual* kind = CopyFromParent;
        if (visual && found > 0) {
            // A window whose visual differs from its parent's needs its own colormap and border
            // pixel, or X11 rejects it with BadMatch. The border pixel is the zero from the
            // initializer. If no visual was found, the mask stays 0 and the window copies its
            // parent's depth and visual.
            attributes.colormap = XCreateColormap(x, DefaultRootWindow(x), visual->visual, AllocNone);
            mask = CWColormap | CWBorderPixel;
            depth = visual->depth;
            kind = visual->visual;
        }
        _window = XCreateWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, depth, InputOutput, kind, mask, &attributes);
        if (visual)
            XFree(visual);
        XSelectInput(x, _window, kInputMask);
        XStoreName(x, _window, s_title.c_str());
        XMapWindow(x, _window);
        XFlush(x);
        surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(_window), nullptr);
    } else {
        const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttrs);
    }
    // Both results are tested here so that one path cleans up whichever half succeeded. The EGL
    // surface goes before the window it draws to. The members other than the window are set only
    // after this point.
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE) {
        std::fprintf(stderr, "EGL: cannot create the context or surface (0x%04X)\n", eglGetError());
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        if (_window)
            XDestroyWindow(x, _window);
        _window = 0;
        return false;
    }
    if (_window)
        std::printf("EGL: drawing in an X11 window of %dx%d\n", width, height);
    _display = display;
    _config = config;
    _context = context;
    _surface = surface;
    _width = width;
    _height = height;
    // If this last step fails, the members stay set, and destroy or the next create releases them.
    return makeCurrent();
}

// Handles the events already waiting and returns without blocking; off-screen it does nothing.
// Positions are window pixels from the top left corner, with y growing downwards.
void EGLSurfaceContext::pollInput(
    const std::function<void(unsigned long keySym, bool pressed, const std::string& text)>& onKey,
    const std::function<void(PointerPhase phase, float x, float y)>& onPointer)
{
    if (!_window || !s_xDisplay)
        return;
    XEvent event;
    while (XCheckWindowEvent(s_xDisplay, _window, kInputMask, &event)) {
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            // The mask lets presses of every button through, and X11 reports the wheel as buttons
            // 4 and 5, so anything but the first button is dropped here.
            if (event.xbutton.button == Button1)
                onPointer(event.type == ButtonPress ? PointerPhase::Down : PointerPhase::Up,
                          static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y));
            continue;
        }
        if (event.type == MotionNotify) {
            onPointer(PointerPhase::Move, static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y));
            continue;
        }
        // The typed characters come as Latin-1: printable ones become UTF-8.
        char latin1[16];
        KeySym keySym = 0;
        const int length = XLookupString(&event.xkey, latin1, sizeof latin1, &keySym, nullptr);
        std::string text;
        // Only a press carries text; a release reports its key with an empty string. Control
        // characters are left out, so Enter or Backspace is known by its key symbol alone.
        for (int i = 0; event.type == KeyPress && i < length; ++i) {
            const auto c = static_cast<unsigned char>(latin1[i]);
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else if (c >= 0xA0) {
                // Latin-1 codes from 0xA0 up take two UTF-8 bytes: the top two bits go in the
                // first, the low six in the second. For example, 0xE9 becomes 0xC0 | 3 = 0xC3 and
                // 0x80 | 0x29 = 0xA9.
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        // Index 0 is the key's symbol without Shift, so a key keeps one symbol for both press and
        // release whatever the modifiers. Shift with the A key reports the symbol of a lower-case
        // a with the text "A".
        onKey(XLookupKeysym(&event.xkey, 0), event.type == KeyPress, text);
    }
}

bool EGLSurfaceContext::resize(int width, int height)
{
    if (!_context)
        return false;
    if (width == _width && height == _height)
        return true;
    // A window surface follows its window.
    if (_window) {
        XResizeWindow(s_xDisplay, _window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(s_xDisplay);
        _width = width;
        _height = height;
        return true;
    }
    // A pbuffer's size is fixed, so a new one is made. It is bound before the old one is
    // destroyed, so a failure leaves the old surface in use at its old size. The old picture is
    // not carried over.
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(_display, _config, surfaceAttrs);
    if (surface == EGL_NO_SURFACE) {
        std::fprintf(stderr, "EGL: cannot create a %d x %d surface (0x%04X)\n", width, height, eglGetError());
        return false;
    }
    // If the context is not current on this thread, the new surface is only stored, and the next
    // makeCurrent binds it.
    const bool current = isCurrent();
    if (current && !eglMakeCurrent(_display, surface, surface, _context)) {
        eglDestroySurface(_display, surface);
        return false;
    }
    eglDestroySurface(_display, _surface);
    _surface = surface;
    _width = width;
    _height = height;
    return true;
}

void EGLSurfaceContext::destroy()
{
    // The display is set only once create has built everything, so this also makes a second
    // destroy harmless.
    if (!_display)
        return;
    // Another context current on this thread keeps its binding.
    if (isCurrent())
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_surface)
        eglDestroySurface(_display, _surface);
    if (_context)
        eglDestroyContext(_display, _context);
    // Comes after the EGL surface, which draws to this window.
    if (_window && s_xDisplay)
        XDestroyWindow(s_xDisplay, _window);
    _window = 0;
    // The display is shared by every context of the process; it stays open.
    _display = _config = _context = _surface = nullptr;
    _width = _height = 0;
}

bool EGLSurfaceContext::makeCurrent()
{
    return _context && eglMakeCurrent(_display, _surface, _surface, _context) == EGL_TRUE;
}

// EGL keeps the current context per thread, so the answer holds for the calling thread only.
bool EGLSurfaceContext::isCurrent() const
{
    return _context && eglGetCurrentContext() == _context;
}

void EGLSurfaceContext::swapBuffers()
{
    // For a pbuffer EGL defines the swap as having no effect; it matters only for a window.
    if (_context)
        eglSwapBuffers(_display, _surface);
}

} // namespace host
} // namespace ge
