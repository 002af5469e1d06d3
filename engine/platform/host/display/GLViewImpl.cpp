/*
 * Connects the engine's GL view to a host EGLView that it owns, passing on buffer swaps, event
 * polling, keyboard state and scale. The create functions funnel into one factory, and those that
 * make their own surface first refresh the shared pixel and depth formats from the GL context
 * attributes. Typed text travels the other way, from the host view through a handler set in the
 * constructor. After end() the host view is gone, so the forwarding methods test for it.
 */
#include "engine/platform/host/display/GLViewImpl.h"

#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/foundation/SetterRange.h"

#include <new>

namespace ge {

namespace {

std::string s_pixelFormat = host::EGLView::kColorFormat565;
std::uint32_t s_depthFormat = host::EGLView::kDepth16;

} // namespace

// Reads the view at once, so it must not be null; createWithEAGLView checks that first. The
// handler may capture this because the view it is stored in is owned here.
GLViewImpl::GLViewImpl(std::unique_ptr<host::EGLView> view) : _view(std::move(view))
{
    const float width = static_cast<float>(_view->getWidth());
    const float height = static_cast<float>(_view->getHeight());
    _screenSize = Size(width, height);
    _designResolutionSize = _screenSize;
    // The view's typed text goes to the input-method dispatcher.
    _view->setTextInputHandler({[this](const char* text, std::size_t length) { handleInsertText(text, length); },
                                [this] { handleDeleteBackward(); }});
}

// Defined here, where EGLView is a complete type, since the header only forward-declares it and
// unique_ptr needs the full type to delete it.
GLViewImpl::~GLViewImpl() = default;

GLViewImpl* GLViewImpl::createWithEAGLView(std::unique_ptr<host::EGLView> view)
{
    if (!view)
        return nullptr;
    auto* glview = new (std::nothrow) GLViewImpl(std::move(view));
    if (glview)
        glview->autorelease();
    return glview;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect)
{
    (void)viewName; // the device creators do not keep it either
    convertAttrs();
    return createWithEAGLView(host::EGLView::create(rect, s_pixelFormat, s_depthFormat));
}

GLViewImpl* GLViewImpl::create(const std::string& viewName)
{
    return createWithRect(viewName, Rect(0, 0, kDefaultWidth, kDefaultHeight));
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName)
{
    return create(viewName);
}

void GLViewImpl::convertAttrs()
{
    // Color and depth are matched separately, and a combination not listed keeps the format
    // already set: 24 depth bits with 0 stencil bits on a first call leaves kDepth16.
    const GLContextAttrs a = getGLContextAttrs();
    if (a.redBits == 8 && a.greenBits == 8 && a.blueBits == 8 && a.alphaBits == 8)
        s_pixelFormat = host::EGLView::kColorFormatRGBA8;
    else if (a.redBits == 5 && a.greenBits == 6 && a.blueBits == 5 && a.alphaBits == 0)
        s_pixelFormat = host::EGLView::kColorFormat565;
    if (a.depthBits == 24 && a.stencilBits == 8)
        s_depthFormat = host::EGLView::kDepth24Stencil8;
    else if (a.depthBits == 0 && a.stencilBits == 0)
        s_depthFormat = 0;
}

const std::string& GLViewImpl::getPixelFormat()
{
    return s_pixelFormat;
}

std::uint32_t GLViewImpl::getDepthFormat()
{
    return s_depthFormat;
}

void GLViewImpl::end()
{
    host::DirectorCaller::destroy();
    _view.reset();
    // Must stay last, as dropping this reference may delete the object.
    release();
}

void GLViewImpl::swapBuffers()
{
    if (_view)
        _view->swapBuffers();
}

void GLViewImpl::finishSwap()
{
    if (_view)
        _view->finishSwap();
}

void GLViewImpl::pollEvents()
{
    if (_view)
        _view->pollEvents();
}

void GLViewImpl::setIMEKeyboardState(bool open)
{
    if (!_view)
        return;
    if (open)
        _view->becomeFirstResponder();
    else
        _view->resignFirstResponder();
}

bool GLViewImpl::setContentScaleFactor(float contentScaleFactor)
{
    // A rejected factor returns before anything changes, so the engine's scale and the view's stay
    // equal.
    if (!inSetterRange("GLView:setContentScaleFactor", contentScaleFactor, kContentScaleFactorRange))
        return false;
    _scaleX = _scaleY = contentScaleFactor;
    if (_view)
        _view->setContentScaleFactor(contentScaleFactor);
    return true;
}

float GLViewImpl::getContentScaleFactor() const
{
    return _view ? _view->contentScaleFactor() : 1.0f;
}

Size GLViewImpl::getSurfaceSize() const
{
    return _view ? _view->surfaceSize() : Size::ZERO;
}

} // namespace ge
