/*
 * Picks a framebuffer config, makes a context from it, then a window with that config's visual.
 * The order matters because the visual decides the window's depth and colormap. When a check
 * fails, its reason is printed and null is returned, with whatever was made before it released.
 * The object is built only once context and visual are there, so the destructor can free context,
 * window and colormap without testing them. The display connection stays the caller's and must
 * outlive the object.
 */
#include "engine/platform/host/display/GLXWindow.h"

#include "engine/platform/host/display/XErrorTrap.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace ge {
namespace host {

namespace {

// Matches whole names in the space-separated list. A name that is only the start of a longer one
// is found by strstr, but the character after it is neither a space nor the end, so the search
// goes on behind it. A null list gives false.
bool hasExtension(Display* x, const char* name)
{
    const char* list = glXQueryExtensionsString(x, DefaultScreen(x));
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The first config of the attributes whose visual is of the screen's own
// depth: a window of another depth would be composited, or not shown. The
// sizes asked are least sizes; multisampling is taken as asked.
GLXFBConfig chooseConfig(Display* x, const GLSurfaceAttributes& a)
{
    const int attrs[] = {GLX_X_RENDERABLE,
                         True,
                         GLX_DRAWABLE_TYPE,
                         GLX_WINDOW_BIT,
                         GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_DOUBLEBUFFER,
                         True,
                         GLX_RED_SIZE,
                         a.red,
                         GLX_GREEN_SIZE,
                         a.green,
                         GLX_BLUE_SIZE,
                         a.blue,
                         GLX_ALPHA_SIZE,
                         a.alpha,
                         GLX_DEPTH_SIZE,
                         a.depth,
                         GLX_STENCIL_SIZE,
                         a.stencil,
                         GLX_SAMPLES,
                         a.samples,
                         None};
    int count = 0;
    // GLX sorts the configs with the best match first, so the first one to pass the tests below is
    // also the preferred one.
    GLXFBConfig* configs = glXChooseFBConfig(x, DefaultScreen(x), attrs, &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        int samples = 0;
        glXGetFBConfigAttrib(x, configs[i], GLX_SAMPLES, &samples);
        XVisualInfo* visual = glXGetVisualFromFBConfig(x, configs[i]);
        // GLX takes the sample count as a minimum, so a request for 0 can also return configs with
        // 4 samples; the exact comparison drops those.
        if (visual && visual->depth == DefaultDepth(x, DefaultScreen(x)) && samples == a.samples)
            chosen = configs[i];
        if (visual)
            XFree(visual);
    }
    // Only the array is freed. The config handles in it belong to the display and stay valid for
    // the caller.
    if (configs)
        XFree(configs);
    return chosen;
}

} // namespace

std::unique_ptr<GLXWindow> GLXWindow::create(void* display, int width, int height, const GLSurfaceAttributes& attrs)
{
    auto* x = static_cast<Display*>(display);
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(x, &errorBase, &eventBase) || !hasExtension(x, "GLX_EXT_create_context_es2_profile")) {
        std::fprintf(stderr, "GLX: the server makes no GL ES 2 contexts\n");
        return nullptr;
    }
    GLXFBConfig config = chooseConfig(x, attrs);
    if (!config) {
        std::fprintf(stderr, "GLX: no window config of the screen's depth matches the requested attributes\n");
        return nullptr;
    }
    // Looked up at run time because it belongs to an extension. A non-null pointer alone does not
    // prove support, which is why the extension string was searched first.
    const auto createContext = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const int contextAttrs[] = {
        GLX_CONTEXT_MAJOR_VERSION_ARB,   2,   GLX_CONTEXT_MINOR_VERSION_ARB, 0, GLX_CONTEXT_PROFILE_MASK_ARB,
        GLX_CONTEXT_ES2_PROFILE_BIT_EXT, None};
    GLXContext context = nullptr;
    if (createContext) {
        // The refusal may arrive after the call has returned. failed() waits for it while the trap
        // is still set, and a context handed out in spite of an error is destroyed.
        XErrorTrap refused(x);
        context = createContext(x, config, nullptr, True, contextAttrs);
        if (refused.failed() && context) {
            glXDestroyContext(x, context);
            context = nullptr;
        }
    }
    XVisualInfo* visual = context ? glXGetVisualFromFBConfig(x, config) : nullptr;
    if (!visual) {
        std::fprintf(stderr, "GLX: cannot create a GL ES 2 context\n");
        if (context)
            glXDestroyContext(x, context);
        return nullptr;
    }
    std::unique_ptr<GLXWindow> made(new GLXWindow());
    made->_x = x;
    made->_context = context;
    // A window whose visual is not its parent's needs a colormap made for that visual, or the
    // server refuses it with a BadMatch error.
    made->_colormap = XCreateColormap(x, RootWindow(x, visual->screen), visual->visual, AllocNone);
    XSetWindowAttributes windowAttrs{};
    windowAttrs.colormap = made->_colormap;
    windowAttrs.background_pixel = BlackPixel(x, visual->screen);
    // The border is left to its default, copied from the root window. X allows that only between
    // equal depths, which chooseConfig() has ensured.
    made->_window = XCreateWindow(x, RootWindow(x, visual->screen), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBackPixel, &windowAttrs);
    XFree(visual);
    return made;
}

GLXWindow::~GLXWindow()
{
    auto* x = static_cast<Display*>(_x);
    // GLX puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (isCurrent())
        glXMakeCurrent(x, None, nullptr);
    glXDestroyContext(x, static_cast<GLXContext>(_context));
    XDestroyWindow(x, _window);
    XFreeColormap(x, _colormap);
}

bool GLXWindow::makeCurrent()
{
    return glXMakeCurrent(static_cast<Display*>(_x), _window, static_cast<GLXContext>(_context)) == True;
}

bool GLXWindow::isCurrent() const
{
    // The current context is kept per thread, so this answers for the calling thread only.
    return glXGetCurrentContext() == _context;
}

void GLXWindow::swapBuffers()
{
    glXSwapBuffers(static_cast<Display*>(_x), _window);
}

void GLXWindow::resize(int width, int height)
{
    XResizeWindow(static_cast<Display*>(_x), _window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // No reply is awaited, so without the flush the request could sit in Xlib's buffer until some
    // later call sends it.
    XFlush(static_cast<Display*>(_x));
}

} // namespace host
} // namespace ge
