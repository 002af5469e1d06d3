#include "engine/platform/host/display/EGLSurfaceContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace ge {
namespace host {

namespace {

bool s_windowed = false;
std::string s_title = "ge client";
Display* s_xDisplay = nullptr;
// The server leaves out the releases of its auto-repeat.
bool s_detectableRepeat = false;

// Keys, the mouse buttons, its every motion, and the focus.
constexpr long kInputMask =
    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;

// The X11 display of $DISPLAY, opened once; null without one. Its keyboard's
// auto-repeat is asked to send repeated presses alone, so that a held key
// has one release.
Display* xDisplay()
{
    if (s_xDisplay)
        return s_xDisplay;
    s_xDisplay = XOpenDisplay(nullptr);
    Bool supported = False;
    if (s_xDisplay)
        s_detectableRepeat = XkbSetDetectableAutoRepeat(s_xDisplay, True, &supported) && supported;
    return s_xDisplay;
}

// Without detectable auto-repeat each repeat is a release followed at once
// by a press of the same key at the same time; the release is the repeat's.
bool releaseOfARepeat(Display* x, const XKeyEvent& release)
{
    if (s_detectableRepeat || !XEventsQueued(x, QueuedAfterReading))
        return false;
    XEvent next;
    XPeekEvent(x, &next);
    return next.type == KeyPress && next.xkey.window == release.window && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
}

// Prefers the surfaceless platform: it needs neither X11 nor a DRM device.
// A window is drawn through GLX, or through a pbuffer too, see
// swapWindowFrames().
EGLDisplay openDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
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

void EGLSurfaceContext::setWindowed(bool windowed, const char* title)
{
    s_windowed = windowed;
    s_title = title ? title : "";
}

bool EGLSurfaceContext::create(int width, int height, const GLSurfaceAttributes& a)
{
    destroy();
    Display* x = s_windowed ? xDisplay() : nullptr;
    if (s_windowed && !x)
        std::fprintf(stderr, "EGL: no X11 display; drawing off-screen\n");
    if (x && createGLXWindow(x, width, height, a))
        return true;
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "EGL: cannot open a display (0x%04X)\n", eglGetError());
        return false;
    }
    const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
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
    if (!eglChooseConfig(display, configAttrs, &config, 1, &count) || count == 0) {
        std::fprintf(stderr, "EGL: no config matches the requested attributes\n");
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttrs);
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttrs);
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE) {
        std::fprintf(stderr, "EGL: cannot create the context or surface (0x%04X)\n", eglGetError());
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        return false;
    }
    _display = display;
    _config = config;
    _context = context;
    _surface = surface;
    _width = width;
    _height = height;
    if (!makeCurrent())
        return false;
    if (!learnDriverLimits(width, height)) {
        destroy();
        return false;
    }
    if (x) {
        _window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, BlackPixel(x, DefaultScreen(x)));
        // The presenter's own connection draws into the window: it must exist there first.
        openWindow(x);
        _presenter = std::make_unique<WindowPresenter>();
        _spare = eglCreatePbufferSurface(display, config, surfaceAttrs);
        if (_spare == EGL_NO_SURFACE || !_presenter->start(_window, display, config)) {
            if (_spare != EGL_NO_SURFACE)
                eglDestroySurface(display, _spare);
            _spare = nullptr;
            XDestroyWindow(x, _window);
            _window = 0;
            _presenter.reset();
        }
        if (_window)
            std::printf("EGL: drawing in an X11 window of %dx%d\n", width, height);
    }
    return true;
}

bool EGLSurfaceContext::createGLXWindow(void* x, int width, int height, const GLSurfaceAttributes& attrs)
{
    _glx = GLXWindow::create(x, width, height, attrs);
    if (!_glx)
        return false;
    if (!_glx->makeCurrent()) {
        std::fprintf(stderr, "GLX: cannot make the window's context current\n");
        _glx.reset();
        return false;
    }
    if (!learnDriverLimits(width, height)) {
        _glx.reset();
        return false;
    }
    _window = _glx->window();
    _width = width;
    _height = height;
    openWindow(x);
    std::printf("GLX: drawing in an X11 window of %dx%d\n", width, height);
    return true;
}

namespace {

// The title in both encodings a window manager reads, with the process and
// its machine, so that window tools find the window by either.
void nameWindow(Display* x, Window window)
{
    XStoreName(x, window, s_title.c_str());
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    XChangeProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(s_title.data()), static_cast<int>(s_title.size()));
    const long pid = static_cast<long>(getpid()); // format 32 is carried in longs
    XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char* names[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(names, 1, &machine)) {
            XSetWMClientMachine(x, window, &machine);
            XFree(machine.value);
        }
    }
}

} // namespace

void EGLSurfaceContext::openWindow(void* display)
{
    auto* x = static_cast<Display*>(display);
    XSelectInput(x, _window, kInputMask);
    nameWindow(x, _window);
    XMapWindow(x, _window);
    XSync(x, False);
}

bool EGLSurfaceContext::learnDriverLimits(int width, int height)
{
    GLint most[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, most);
    _mostWidth = most[0];
    _mostHeight = most[1];
    return drawsWhole(width, height);
}

bool EGLSurfaceContext::drawsWhole(int width, int height) const
{
    if (width <= _mostWidth && height <= _mostHeight)
        return true;
    std::fprintf(stderr, "EGL: a %d x %d surface is larger than the driver draws (%d x %d)\n", width, height,
                 _mostWidth, _mostHeight);
    return false;
}

void EGLSurfaceContext::pollEvents(const KeyHandler& onKey, const PointerHandler& onPointer)
{
    if (!_window || !s_xDisplay)
        return;
    XEvent event;
    while (XCheckWindowEvent(s_xDisplay, _window, kInputMask, &event)) {
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            onPointer(static_cast<int>(event.xbutton.button), event.type == ButtonPress ? kPressed : kReleased,
                      static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y));
            continue;
        case MotionNotify:
            onPointer(0, kMoved, static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y));
            continue;
        case FocusOut:
            // The releases of keys held now would go to another window.
            for (unsigned long& keySym : _heldKeys)
                if (keySym)
                    onKey(std::exchange(keySym, 0), false, std::string(), false);
            continue;
        case FocusIn: continue;
        default: break;
        }
        unsigned long& held = _heldKeys[event.xkey.keycode & 0xFF];
        if (event.type == KeyRelease) {
            if (!held || releaseOfARepeat(s_xDisplay, event.xkey))
                continue;
            onKey(std::exchange(held, 0), false, std::string(), false);
            continue;
        }
        // The typed characters come as Latin-1: printable ones become UTF-8.
        char latin1[16];
        KeySym keySym = 0;
        const int length = XLookupString(&event.xkey, latin1, sizeof latin1, &keySym, nullptr);
        std::string text;
        for (int i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(latin1[i]);
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else if (c >= 0xA0) {
                text += static_cast<char>(0xC0 | (c >> 6));
                text += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        const bool repeated = held != 0;
        if (!repeated)
            held = XLookupKeysym(&event.xkey, 0);
        onKey(held, true, text, repeated);
    }
}

unsigned long EGLSurfaceContext::keySymNamed(const std::string& name)
{
    return name.empty() ? 0 : XStringToKeysym(name.c_str());
}

std::string EGLSurfaceContext::keySymName(unsigned long keySym)
{
    const char* name = keySym ? XKeysymToString(keySym) : nullptr;
    return name ? name : "";
}

bool EGLSurfaceContext::resize(int width, int height)
{
    if (!valid())
        return false;
    if (width == _width && height == _height)
        return true;
    if (!drawsWhole(width, height))
        return false;
    if (_glx) {
        _glx->resize(width, height);
        _width = width;
        _height = height;
        return true;
    }
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(_display, _config, surfaceAttrs);
    EGLSurface spare = _spare ? eglCreatePbufferSurface(_display, _config, surfaceAttrs) : nullptr;
    const bool current = isCurrent();
    if (surface == EGL_NO_SURFACE || (_spare && spare == EGL_NO_SURFACE) ||
        (current && !eglMakeCurrent(_display, surface, surface, _context))) {
        std::fprintf(stderr, "EGL: cannot create a %d x %d surface (0x%04X)\n", width, height, eglGetError());
        for (EGLSurface made : {surface, spare})
            if (made != EGL_NO_SURFACE)
                eglDestroySurface(_display, made);
        return false;
    }
    // The presenter may still read the last frame from the old surfaces.
    if (_presenter)
        _presenter->releaseSurfaces();
    for (void* old : {_surface, _spare})
        if (old)
            eglDestroySurface(_display, old);
    _surface = surface;
    _spare = spare;
    _width = width;
    _height = height;
    // The window follows its picture.
    if (_window) {
        XResizeWindow(s_xDisplay, _window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(s_xDisplay);
    }
    return true;
}

void EGLSurfaceContext::destroy()
{
    // A GLX window goes with its context; another context current on this
    // thread keeps its binding.
    _glx.reset();
    if (_display) {
        for (void* drawn : _framesDrawing)
            if (drawn != EGL_NO_SYNC)
                eglDestroySync(_display, drawn);
        _framesDrawing.clear();
        if (isCurrent())
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // The presenter draws into the window and reads the surfaces until it stops.
        _presenter.reset();
        for (void* surface : {_surface, _spare})
            if (surface)
                eglDestroySurface(_display, surface);
        if (_context)
            eglDestroyContext(_display, _context);
        if (_window && s_xDisplay)
            XDestroyWindow(s_xDisplay, _window);
        // The display is shared by every context of the process; it stays open.
        _display = _config = _context = _surface = _spare = nullptr;
    }
    _window = 0;
    _heldKeys.fill(0);
    _swapPending = false;
    _width = _height = 0;
}

bool EGLSurfaceContext::makeCurrent()
{
    if (_glx)
        return _glx->makeCurrent();
    return _context && eglMakeCurrent(_display, _surface, _surface, _context) == EGL_TRUE;
}

bool EGLSurfaceContext::isCurrent() const
{
    if (_glx)
        return _glx->isCurrent();
    return _context && eglGetCurrentContext() == _context;
}

// The frame's drawing is flushed to the rasterizer's threads, which draw it
// while the next frame updates: waiting here would leave them idle then.
// A GLX window shows it at finishSwap(), its swap waiting for the drawing.
void EGLSurfaceContext::swapBuffers()
{
    if (_window && !_glx) {
        swapWindowFrames();
        return;
    }
    if (!valid())
        return;
    if (!_glx && isCurrent())
        _framesDrawing.push_back(eglCreateSync(_display, EGL_SYNC_FENCE, nullptr));
    glFlush();
    _swapPending = true;
}

void EGLSurfaceContext::finishSwap()
{
    if (!std::exchange(_swapPending, false))
        return;
    if (_glx) {
        _glx->swapBuffers();
        return;
    }
    // A pbuffer's swap presents nothing, so nothing waits for the frame: the
    // driver would queue frame after frame of work (and its memory) until a
    // read-back. Waiting for the frame before the last one bounds it to two
    // frames, the last one drawing while the next one is handed over.
    while (_framesDrawing.size() > 1) {
        void* drawn = _framesDrawing.front();
        _framesDrawing.pop_front();
        if (drawn == EGL_NO_SYNC) {
            glFinish();
            continue;
        }
        eglClientWaitSync(_display, drawn, 0, EGL_FOREVER);
        eglDestroySync(_display, drawn);
    }
}

// Frames alternate between the two surfaces. The frame just drawn is marked
// and flushed to the rasterizer's threads, and handed to the presenter, which
// reads it back once drawn and shows it; the next frame draws into the other
// surface meanwhile, once the presenter has read the frame it held. A window
// surface of the software rasterizer made every frame several times slower
// than its drawing (under a virtual X server, 10 fps against 65 off-screen).
void EGLSurfaceContext::swapWindowFrames()
{
    if (!isCurrent())
        return;
    EGLSync drawn = eglCreateSync(_display, EGL_SYNC_FENCE, nullptr);
    glFlush();
    // Without a fence the presenter cannot tell when the drawing ends.
    if (drawn == EGL_NO_SYNC)
        glFinish();
    _presenter->releaseSurfaces();
    if (!eglMakeCurrent(_display, _spare, _spare, _context)) {
        if (drawn != EGL_NO_SYNC)
            eglDestroySync(_display, drawn);
        return;
    }
    _presenter->show(_surface, drawn == EGL_NO_SYNC ? nullptr : drawn, _width, _height);
    std::swap(_surface, _spare);
}

} // namespace host
} // namespace ge
