/*
 * Converts between window pixels and design coordinates, and turns touch, mouse, key and keyboard
 * input into engine events. The frame size, design size and policy feed
 * updateDesignResolutionSize, which derives the scales and viewport rectangle that the viewport,
 * scissor and input conversions depend on. Touch slots are shared by all views: a touch holds one
 * from handleTouchesBegin until an end or cancel releases it.
 */
#include "engine/platform/GLView.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/PixelBox.h"
#include "engine/foundation/SetterRange.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/platform/IMEDispatcher.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace ge {

namespace {

GLContextAttrs s_glContextAttrs = {5, 6, 5, 0, 16, 0};

// Touch bookkeeping shared by every view (main thread only): a touch's id is
// the index of the slot that holds it.
Touch* s_touches[GLView::MAX_TOUCHES] = {};
// Bit i is set while slot i is taken. It must change together with s_touches, because
// getAllTouches trusts the bit and does not test the pointer.
std::uint32_t s_indexBitsUsed = 0;
// Maps the host's identity of a touch to its slot; the entry exists only while the touch is down.
std::map<std::intptr_t, int> s_touchIdReorderMap;

int takeUnusedIndex()
{
    // The lowest free slot wins, so ids are reused: with 0 and 2 held, the next touch gets 1.
    for (int i = 0; i < GLView::MAX_TOUCHES; ++i) {
        const std::uint32_t bit = 1u << i;
        if (!(s_indexBitsUsed & bit)) {
            s_indexBitsUsed |= bit;
            return i;
        }
    }
    return -1;
}

void freeIndex(int index)
{
    s_indexBitsUsed &= ~(1u << index);
}

void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches)
{
    if (touches.empty() || !Director::hasInstance())
        return;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher)
        return;
    // The event lives on the stack, so listeners must not keep a pointer to it after the dispatch.
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    dispatcher->dispatchEvent(&event);
}

} // namespace

GLView::GLView() = default;

GLView::~GLView()
{
    // Setting null cleans up and deletes the renderer that the view owns.
    setVR(nullptr);
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs)
{
    s_glContextAttrs = attrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

void GLView::setFrameSize(float width, float height)
{
    // Only the size is stored here; the scales and viewport keep their old values until
    // updateDesignResolutionSize runs. A design size that is still zero takes over the frame size.
    _screenSize = Size(width, height);
    if (_designResolutionSize.equals(Size::ZERO))
        _designResolutionSize = _screenSize;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // Both sides are checked before anything is stored, so a refused call changes neither size nor
    // policy.
    if (!inSetterRange("GLView:setDesignResolutionSize width", width, kDesignSideRange) ||
        !inSetterRange("GLView:setDesignResolutionSize height", height, kDesignSideRange))
        return;
    _designResolutionSize.setSize(width, height);
    _resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize()
{
    // Written so that NaN sides stop here too.
    if (!(_screenSize.width > 0) || !(_screenSize.height > 0) || !(_designResolutionSize.width > 0) ||
        !(_designResolutionSize.height > 0))
        return;

    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;

    // For a 1920 x 1080 screen and a 960 x 640 design the raw scales are 2 and 1.6875. NO_BORDER
    // takes 2, giving a 1280 high viewport that starts at y = -100. SHOW_ALL takes 1.6875, giving
    // a 1620 wide viewport that starts at x = 150.
    switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER: _scaleX = _scaleY = std::max(_scaleX, _scaleY); break;
    case ResolutionPolicy::SHOW_ALL: _scaleX = _scaleY = std::min(_scaleX, _scaleY); break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // The requested width is overwritten by what the screen shows at this scale: 1920 / 1.6875
        // rounds up to 1138. Rounding up can make the viewport a fraction of a pixel wider than
        // the screen.
        _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
        break;
    default: break;
    }

    const float viewPortW = _designResolutionSize.width * _scaleX;
    const float viewPortH = _designResolutionSize.height * _scaleY;
    _viewPortRect.setRect((_screenSize.width - viewPortW) / 2, (_screenSize.height - viewPortH) / 2, viewPortW,
                          viewPortH);

    // The director is told only after the scales and viewport rectangle are settled, so it can
    // already ask this view for them.
    if (Director::hasInstance())
        Director::getInstance()->onDesignResolutionChanged(_designResolutionSize);

    glViewport(0, 0, wholeNumber(_screenSize.width, 0), wholeNumber(_screenSize.height, 0));
}

Size GLView::getVisibleSize() const
{
    // Only NO_BORDER cuts off part of the design area. In the 960 x 640 example at scale 2, the
    // visible size is 960 x 540 and the visible origin is y = 50.
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
    return Vec2(0, 0);
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

// Cameras drawing to the screen use the same viewport.
void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    // Scale first, then shift by the viewport origin; toDesign undoes the same two steps in
    // reverse.
    const experimental::Viewport viewport(x * _scaleX + _viewPortRect.origin.x, y * _scaleY + _viewPortRect.origin.y,
                                          w * _scaleX, h * _scaleY);
    Camera::setDefaultViewport(viewport);
    glViewport(wholeNumber(viewport._left, 0), wholeNumber(viewport._bottom, 0), wholeNumber(viewport._width, 0),
               wholeNumber(viewport._height, 0));
}

// Scripts size clipping rectangles and cameras: any float reaches here.
void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    GLint box[4];
    // The products are formed in double, so a huge float times the scale does not overflow to
    // infinity before pixelBox sees it.
    pixelBox(double{x} * _scaleX + _viewPortRect.origin.x, double{y} * _scaleY + _viewPortRect.origin.y,
             double{w} * _scaleX, double{h} * _scaleY, box);
    glScissor(box[0], box[1], box[2], box[3]);
}

bool GLView::isScissorEnabled()
{
    return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

Rect GLView::getScissorRect() const
{
    // Reads the box back from GL, so a current context is needed. The box holds whole pixels, so
    // the result can differ slightly from the values given to setScissorInPoints.
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return Rect((box[0] - _viewPortRect.origin.x) / _scaleX, (box[1] - _viewPortRect.origin.y) / _scaleY,
                box[2] / _scaleX, box[3] / _scaleY);
}

Vec2 GLView::toDesign(float x, float y) const
{
    // With a viewport origin of 150 and a scale of 1.6875, window x = 960 becomes 480. The y axis
    // is not flipped here.
    return Vec2((x - _viewPortRect.origin.x) / _scaleX, (y - _viewPortRect.origin.y) / _scaleY);
}

void GLView::handleInsertText(const char* text, std::size_t length)
{
    IMEDispatcher::instance()->dispatchInsertText(text, length);
}

void GLView::handleDeleteBackward()
{
    IMEDispatcher::instance()->dispatchDeleteBackward();
}

void GLView::handleKeyboardNotification(KeyboardNotification kind, const Rect& beginInWindow, const Rect& endInWindow,
                                        float duration)
{
    auto toView = [this](const Rect& r) {
        // Window rectangles grow downwards, so their lower edge is converted and then subtracted
        // from the design height. With scale 2, no offset and a design height of 540, a keyboard
        // at y = 780 that is 300 high ends at 1080, which gives a bottom of 0.
        const Vec2 bottomLeft = toDesign(r.origin.x, r.origin.y + r.size.height);
        return Rect(bottomLeft.x, _designResolutionSize.height - bottomLeft.y, r.size.width / _scaleX,
                    r.size.height / _scaleY);
    };
    KeyboardNotificationInfo info;
    info.begin = toView(beginInWindow);
    info.end = toView(endInWindow);
    info.duration = duration;
    IMEDispatcher* ime = IMEDispatcher::instance();
    switch (kind) {
    case KeyboardNotification::WILL_SHOW: ime->dispatchKeyboardWillShow(info); break;
    case KeyboardNotification::DID_SHOW: ime->dispatchKeyboardDidShow(info); break;
    case KeyboardNotification::WILL_HIDE: ime->dispatchKeyboardWillHide(info); break;
    case KeyboardNotification::DID_HIDE: ime->dispatchKeyboardDidHide(info); break;
    }
}

std::vector<Touch*> GLView::getAllTouches()
{
    // Touches come in slot order and are not retained; each pointer is good only until its touch
    // ends.
    std::vector<Touch*> touches;
    for (int i = 0; i < MAX_TOUCHES; ++i)
        if (s_indexBitsUsed & (1u << i))
            touches.push_back(s_touches[i]);
    return touches;
}

void GLView::handleTouchesBegin(int num, const std::intptr_t ids[], const float xs[], const float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        // An identity that is already down is ignored; a second entry would overwrite its mapping
        // and leave the first slot claimed for good.
        if (s_touchIdReorderMap.count(ids[i]))
            continue;
        const int index = takeUnusedIndex();
        if (index < 0)
            continue; // all fifteen slots are taken
        // The slot owns this first reference, which handleTouchesOfEndOrCancel releases.
        Touch* touch = new Touch();
        s_touches[index] = touch;
        const Vec2 p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(index, p.x, p.y);
        s_touchIdReorderMap[ids[i]] = index;
        touches.push_back(touch);
    }
    dispatchTouches(EventTouch::EventCode::BEGAN, touches);
}

void GLView::handleTouchesMove(int num, const std::intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesMove(num, ids, xs, ys, nullptr, nullptr);
}

// An identity without a live touch is skipped on its own; the rest of the
// batch still moves.
void GLView::handleTouchesMove(int num, const std::intptr_t ids[], const float xs[], const float ys[],
                               const float forces[], const float maxForces[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdReorderMap.find(ids[i]);
        if (it == s_touchIdReorderMap.end())
            continue;
        Touch* touch = s_touches[it->second];
        if (!touch)
            continue;
        const Vec2 p = toDesign(xs[i], ys[i]);
        // Either force array may be null, and its values are then reported as zero.
        touch->setTouchInfo(it->second, p.x, p.y, forces ? forces[i] : 0.0f, maxForces ? maxForces[i] : 0.0f);
        touches.push_back(touch);
    }
    dispatchTouches(EventTouch::EventCode::MOVED, touches);
}

void GLView::handleTouchesEnd(int num, const std::intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::ENDED), num, ids, xs, ys);
}

void GLView::handleKey(int keyCode, bool pressed)
{
    EventKeyboard event(static_cast<EventKeyboard::KeyCode>(keyCode), pressed);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void GLView::handleMouse(EventMouse::MouseEventType kind, EventMouse::MouseButton button, float x, float y,
                         float scrollX, float scrollY)
{
    const Vec2 at = toDesign(x, y);
    EventMouse event(kind);
    // The event receives the last position first and the current one second. Before any mouse
    // event has been seen there is no last position, so the same point is given twice.
    event.setCursorPosition(_mouseSeen ? _mouseAt.x : at.x, _mouseSeen ? _mouseAt.y : at.y);
    event.setCursorPosition(at.x, at.y);
    event.setMouseButton(static_cast<std::int32_t>(button));
    event.setScrollData(scrollX, scrollY);
    // Stored before the dispatch, so a mouse event raised from inside a listener starts from this
    // position.
    _mouseSeen = true;
    _mouseAt = at;
    if (EventDispatcher* dispatcher = Director::hasInstance() ? Director::getInstance()->getEventDispatcher() : nullptr)
        dispatcher->dispatchEvent(&event);
}

void GLView::handleTouchesCancel(int num, const std::intptr_t ids[], const float xs[], const float ys[])
{
    handleTouchesOfEndOrCancel(static_cast<int>(EventTouch::EventCode::CANCELLED), num, ids, xs, ys);
}

// Every touch taken out of its slot here is dispatched and released, even
// when another identity of the batch turns out to be stale: stopping half-way
// would leave claimed touches that never end.
void GLView::handleTouchesOfEndOrCancel(int eventCode, int num, const std::intptr_t ids[], const float xs[],
                                        const float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdReorderMap.find(ids[i]);
        if (it == s_touchIdReorderMap.end())
            continue;
        const int index = it->second;
        // Erasing the entry at once lets the host reuse the identity, and a duplicate within the
        // batch finds nothing and is skipped.
        s_touchIdReorderMap.erase(it);
        Touch* touch = s_touches[index];
        if (!touch)
            continue;
        const Vec2 p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(index, p.x, p.y);
        touches.push_back(touch);
        // The slot is freed before the dispatch, so getAllTouches no longer lists the touch during
        // its own end event, and a touch begun by a listener can take the slot.
        s_touches[index] = nullptr;
        freeIndex(index);
    }
    dispatchTouches(static_cast<EventTouch::EventCode>(eventCode), touches);
    // This gives up the slot's reference and must follow the dispatch, since the listeners still
    // use these touches.
    for (Touch* touch : touches)
        touch->release();
}

void GLView::renderScene(Scene* scene, Renderer* renderer)
{
    // A VR renderer is handed the scene even when it is null; without one, a null scene draws
    // nothing.
    if (_vrImpl)
        _vrImpl->render(scene, renderer);
    else if (scene)
        scene->render(renderer, Mat4::IDENTITY, nullptr);
}

void GLView::setVR(VRIRenderer* vrRenderer)
{
    // Setting the current renderer again must stop here, or it would be deleted below and then
    // used.
    if (_vrImpl == vrRenderer)
        return;
    if (_vrImpl) {
        _vrImpl->cleanup();
        delete _vrImpl;
    }
    // The view takes ownership of the new renderer, which is set up only after the old one has
    // been cleaned up and deleted.
    if (vrRenderer)
        vrRenderer->setup(this);
    _vrImpl = vrRenderer;
}

} // namespace ge
