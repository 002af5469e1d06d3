// Widget touch handling (the claim of a press, the phases handed up to
// ancestors, the callbacks) and keyboard focus with its key controller.
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Camera.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

// Moves focus with the directional keys, from the first focused widget.
class Widget::FocusNavigationController {
public:
    ~FocusNavigationController() { setNavigationEnabled(false); }

    void setNavigationEnabled(bool enabled)
    {
        if (enabled == _enabled)
            return;
        _enabled = enabled;
        if (enabled)
            attach();
        else
            detach();
    }
    bool isNavigationEnabled() const { return _enabled; }
    void setFirstFocusedWidget(Widget* widget) { _firstFocusedWidget = widget; }
    Widget* getFirstFocusedWidget() const { return _firstFocusedWidget; }

private:
    void attach()
    {
        if (_keyboardListener)
            return;
        _keyboardListener = EventListenerKeyboard::create();
        _keyboardListener->keyReleased = [this](EventKeyboard::KeyCode code, Event*) { onNavigationKey(code); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_keyboardListener,
                                                                                         _keyboardPriority);
    }
    void detach()
    {
        if (!_keyboardListener)
            return;
        Director::getInstance()->getEventDispatcher()->removeEventListener(_keyboardListener);
        _keyboardListener = nullptr;
    }
    void onNavigationKey(EventKeyboard::KeyCode code)
    {
        if (!_enabled || !_firstFocusedWidget)
            return;
        FocusDirection direction;
        switch (static_cast<int>(code)) {
        case KEY_DPAD_LEFT: direction = FocusDirection::LEFT; break;
        case KEY_DPAD_RIGHT: direction = FocusDirection::RIGHT; break;
        case KEY_DPAD_UP: direction = FocusDirection::UP; break;
        case KEY_DPAD_DOWN: direction = FocusDirection::DOWN; break;
        default: return;
        }
        // The search may destroy widgets (focus callbacks call out), even the
        // focused one, which takes this controller with it. Without an
        // answer, the next key starts where focus went.
        Widget* start = _firstFocusedWidget;
        const KeepAlive keep(start);
        Widget* next = start->findNextFocusedWidget(direction, start);
        if (next && s_controllerAlive == this)
            _firstFocusedWidget = next;
    }

    EventListenerKeyboard* _keyboardListener = nullptr; // the dispatcher holds it while registered
    Widget* _firstFocusedWidget = nullptr;
    bool _enabled = false;
    int _keyboardPriority = 1;

public:
    static FocusNavigationController* s_controllerAlive;
};

Widget::FocusNavigationController* Widget::FocusNavigationController::s_controllerAlive = nullptr;

namespace {

Widget* s_focusedWidget = nullptr;

} // namespace

void Widget::releaseTouchAndFocusState()
{
    if (_touchListener) {
        if (_eventDispatcher)
            _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    // The controller holds a plain reference: never leave it dangling.
    FocusNavigationController* controller = FocusNavigationController::s_controllerAlive;
    if (controller && controller->getFirstFocusedWidget() == this)
        controller->setFirstFocusedWidget(nullptr);
    if (s_focusedWidget == this) {
        delete FocusNavigationController::s_controllerAlive;
        FocusNavigationController::s_controllerAlive = nullptr;
        s_focusedWidget = nullptr;
    }
}

// ---------------------------------------------------------------- touch

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->touchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        _touchListener->touchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        _touchListener->touchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        _touchListener->touchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _eventDispatcher->addNodeOwnListener(_touchListener, this);
    } else {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    if (_touchListener)
        _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const
{
    return _touchListener && _touchListener->isSwallowTouches();
}

bool Widget::ancestorsAllowPress() const
{
    // Every widget above must be enabled (plain nodes between widgets are
    // passed over) and every node above visible.
    for (const Node* n = _parent; n; n = n->getParent()) {
        if (!n->isVisible())
            return false;
        auto* widget = dynamic_cast<const Widget*>(n);
        if (widget && !widget->isEnabled())
            return false;
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* event)
{
    _hitted = false;
    if (isVisible() && isEnabled() && ancestorsAllowPress()) {
        _touchBeganPosition = touch->getLocation();
        const Camera* camera = Camera::getVisitingCamera();
        if (hitTest(_touchBeganPosition, camera, nullptr) && isClippingParentContainsPoint(_touchBeganPosition)) {
            // Retained across the gesture: a touch callback may remove the camera.
            _hittedByCamera = const_cast<Camera*>(camera);
            _hitted = true;
        }
    }
    if (!_hitted)
        return false;
    const KeepAlive keep(this); // a callback may remove or destroy this widget
    setHighlighted(true);
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    firePressEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    _touchMovePosition = touch->getLocation();
    setHighlighted(hitTest(_touchMovePosition, _hittedByCamera, nullptr));
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
    fireMoveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    _touchEndPosition = touch->getLocation();
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::ENDED, this, touch);
    const bool highlighted = _highlight;
    setHighlighted(false);
    if (highlighted)
        fireReleaseEvent();
    else
        fireCancelEvent();
}

void Widget::onTouchCancelled(Touch* touch, Event* event)
{
    const KeepAlive keep(this);
    setHighlighted(false);
    fireCancelEvent();
}

void Widget::firePressEvent()
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_touchEventCallback) {
        const TouchCallback callback = _touchEventCallback; // the callback may replace itself
        callback(this, TouchEventType::BEGAN);
    }
}

void Widget::fireMoveEvent()
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_touchEventCallback) {
        const TouchCallback callback = _touchEventCallback;
        callback(this, TouchEventType::MOVED);
    }
}

void Widget::fireReleaseEvent()
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_focusEnabled && s_focusedWidget != this)
        dispatchFocusEvent(s_focusedWidget, this);
    if (_touchEventCallback) {
        const TouchCallback callback = _touchEventCallback;
        callback(this, TouchEventType::ENDED);
    }
    if (_clickEventListener) {
        const ClickCallback callback = _clickEventListener;
        callback(this);
    }
}

void Widget::fireCancelEvent()
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (_touchEventCallback) {
        const TouchCallback callback = _touchEventCallback;
        callback(this, TouchEventType::CANCELED);
    }
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    Widget* parent = getParentWidget();
    if (!parent)
        return;
    const KeepAlive keep(parent);
    parent->_hittedByCamera = _hittedByCamera;
    parent->interceptTouchEvent(event, sender, touch);
    parent->_hittedByCamera = nullptr;
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    propagateTouchEvent(event, sender, touch);
}

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const
{
    const Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return screenPointHitsRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

bool Widget::isClippingParentContainsPoint(const Vec2& point)
{
    _affectByClipping = false;
    Layout* clippingParent = nullptr;
    for (Node* n = _parent; n; n = n->getParent()) {
        auto* layout = dynamic_cast<Layout*>(n);
        if (layout && layout->isClippingEnabled()) {
            clippingParent = layout;
            _affectByClipping = true;
            break;
        }
    }
    if (!clippingParent)
        return true;
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        camera = _hittedByCamera;
    if (!clippingParent->hitTest(point, camera, nullptr))
        return false;
    return clippingParent->isClippingParentContainsPoint(point);
}

// ---------------------------------------------------------------- focus

Widget* Widget::getCurrentFocusedWidget()
{
    return s_focusedWidget;
}

void Widget::setFocused(bool focused)
{
    _focused = focused;
    if (focused) {
        s_focusedWidget = this;
        if (FocusNavigationController::s_controllerAlive)
            FocusNavigationController::s_controllerAlive->setFirstFocusedWidget(this);
    }
}

void Widget::onFocusChange(Widget* lost, Widget* gained)
{
    if (lost)
        lost->setFocused(false);
    if (gained)
        gained->setFocused(true);
}

void Widget::requestFocus()
{
    if (this != s_focusedWidget)
        dispatchFocusEvent(s_focusedWidget, this);
}

void Widget::dispatchFocusEvent(Widget* losing, Widget* gaining)
{
    if (losing && !losing->isFocused())
        losing = s_focusedWidget;
    if (gaining == losing)
        return;
    // The handlers may release either widget: keep both to the end.
    const KeepAlive keepLosing(losing), keepGaining(gaining);
    if (gaining && gaining->onFocusChanged) {
        const FocusChangedCallback callback = gaining->onFocusChanged;
        callback(losing, gaining);
    }
    if (losing && losing->onFocusChanged) {
        const FocusChangedCallback callback = losing->onFocusChanged;
        callback(losing, gaining);
    }
    EventFocus event(losing, gaining);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

Widget* Widget::moveFocusForSearch(Widget* losing, Widget* gaining)
{
    const KeepAlive keep(gaining);
    Node* const parent = gaining->getParent();
    const bool wasRunning = gaining->isRunning();
    dispatchFocusEvent(losing, gaining);
    // Where the search found it, its tree holds it after this scope.
    const bool inTree = wasRunning ? gaining->isRunning() : parent && gaining->getParent() == parent;
    return inTree ? gaining : nullptr;
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    if (onNextFocusedWidget) {
        const NextFocusCallback callback = onNextFocusedWidget;
        if (Widget* next = callback(direction))
            return moveFocusForSearch(this, next);
    }
    auto* currentLayout = dynamic_cast<Layout*>(current);
    if (!isFocused() && !currentLayout)
        return current;
    // Layouts and scroll views hand the search up and down to each other; a
    // loop a script made of them stops here, focus staying where it is.
    const DepthGuard depth("focus search");
    if (!depth)
        return current;
    if (auto* parent = dynamic_cast<Layout*>(_parent))
        return parent->findNextFocusedWidget(direction, current);
    // The current layout is this one (a scroll view hands its own search
    // here): asking it again would ask it for ever.
    if (currentLayout && currentLayout != this)
        return currentLayout->findNextFocusedWidget(direction, current);
    return current;
}

void Widget::enableDpadNavigation(bool enable)
{
    FocusNavigationController*& controller = FocusNavigationController::s_controllerAlive;
    if (enable) {
        if (!controller) {
            controller = new FocusNavigationController();
            if (s_focusedWidget)
                controller->setFirstFocusedWidget(s_focusedWidget);
        }
        controller->setNavigationEnabled(true);
    } else {
        delete controller;
        controller = nullptr;
    }
}

bool Widget::isDpadNavigationEnabled()
{
    return FocusNavigationController::s_controllerAlive &&
           FocusNavigationController::s_controllerAlive->isNavigationEnabled();
}

} // namespace ui
} // namespace ge
