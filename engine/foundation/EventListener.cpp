/*
 * Builds the listener kinds that the event dispatcher files by listener id and calls when an event
 * arrives. Each create goes through one helper that allocates, runs that kind's init and
 * autoreleases the result. Except for the two touch kinds, init hands the base class a wrapper
 * that casts the generic event to its own class and forwards it to the public callback fields.
 * Those fields are read when the event arrives, so they can be set or changed after creation.
 * checkAvailable tells the dispatcher whether a listener has enough callbacks to be registered,
 * and clone makes an unregistered listener with the same callbacks.
 */
#include "engine/foundation/EventListener.h"

#include "engine/foundation/Log.h"

#include <new>

namespace ge {

// The dispatcher keys its lists by these strings. Custom listeners are keyed by their event name
// in the same way, so an event name must not equal one of these ids.
const std::string EventListenerTouchOneByOne::LISTENER_ID = "__ge_touch_one_by_one";
const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__ge_touch_all_at_once";
const std::string EventListenerKeyboard::LISTENER_ID = "__ge_keyboard";
const std::string EventListenerMouse::LISTENER_ID = "__ge_mouse";
const std::string EventListenerAcceleration::LISTENER_ID = "__ge_acceleration";
const std::string EventListenerFocus::LISTENER_ID = "__ge_focus_event";
const std::string LISTENER_ID_CONTROLLER = "__ge_controller";

namespace {

// Allocation without throwing, init, autorelease; null on either failure.
template <class T, class... Args>
T* createListener(Args&&... args)
{
    T* listener = new (std::nothrow) T();
    if (!listener)
        return nullptr;
    // This is T's own init, not a virtual one, so its arguments can differ from kind to kind.
    if (!listener->init(std::forward<Args>(args)...)) {
        // Not yet autoreleased, so a plain delete is right here; after autorelease it would leave
        // the pool with a dangling pointer.
        delete listener;
        return nullptr;
    }
    // The pool now holds the creation reference: a caller that keeps the listener past the pool's
    // next drain must retain it.
    listener->autorelease();
    return listener;
}

} // namespace

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback)
{
    // The dispatcher files a registered listener under its id, node and
    // state: starting it afresh would make it forget where it is listed.
    if (_isRegistered) {
        log("EventListener: init of a listener still registered is refused; remove it from the dispatcher first");
        return false;
    }
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    // A fresh listener is paused and enabled: pausing is the dispatcher's state, while enabling is
    // the switch open to the game.
    _paused = true;
    _isEnabled = true;
    return true;
}

// --- touch, one by one: the dispatcher calls the touch callbacks itself.

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    return createListener<EventListenerTouchOneByOne>();
}

bool EventListenerTouchOneByOne::init()
{
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

// The began callback alone is required, because a touch must be claimed there before its move, end
// or cancel concerns this listener.
bool EventListenerTouchOneByOne::checkAvailable()
{
    return static_cast<bool>(touchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone()
{
    auto* copy = create();
    if (copy) {
        copy->touchBegan = touchBegan;
        copy->touchMoved = touchMoved;
        copy->touchEnded = touchEnded;
        copy->touchCancelled = touchCancelled;
        copy->_claimedTouches = _claimedTouches;
        copy->_needSwallow = _needSwallow;
    }
    return copy;
}

// --- touch, all at once

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    return createListener<EventListenerTouchAllAtOnce>();
}

bool EventListenerTouchAllAtOnce::init()
{
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

// One callback out of the four is enough to register; there is no claiming here, so none depends
// on began.
bool EventListenerTouchAllAtOnce::checkAvailable()
{
    return touchesBegan || touchesMoved || touchesEnded || touchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone()
{
    auto* copy = create();
    if (copy) {
        copy->touchesBegan = touchesBegan;
        copy->touchesMoved = touchesMoved;
        copy->touchesEnded = touchesEnded;
        copy->touchesCancelled = touchesCancelled;
    }
    return copy;
}

// --- keyboard

EventListenerKeyboard* EventListenerKeyboard::create()
{
    return createListener<EventListenerKeyboard>();
}

bool EventListenerKeyboard::init()
{
    // The wrapper captures this listener, so clone has to create a new one and copy the public
    // callbacks: a copied wrapper would still call into the original. The cast is unchecked and
    // relies on keyboard events alone being delivered under this id.
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        const Callback& callback = keyEvent->isPressed() ? keyPressed : keyReleased;
        // Having one of the two callbacks is enough to register, so the other may be empty, and
        // calling an empty std::function throws.
        if (callback)
            callback(keyEvent->getKeyCode(), event);
    });
}

bool EventListenerKeyboard::checkAvailable()
{
    return keyPressed || keyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    auto* copy = create();
    if (copy) {
        copy->keyPressed = keyPressed;
        copy->keyReleased = keyReleased;
    }
    return copy;
}

// --- mouse

EventListenerMouse* EventListenerMouse::create()
{
    return createListener<EventListenerMouse>();
}

bool EventListenerMouse::init()
{
    return EventListener::init(Type::MOUSE, LISTENER_ID, [this](Event* event) {
        auto* mouseEvent = static_cast<EventMouse*>(event);
        // A pointer picks the callback without copying a std::function per event; it stays null
        // for other event types, which are then ignored.
        const Callback* callback = nullptr;
        switch (mouseEvent->getMouseEventType()) {
        case EventMouse::MouseEventType::DOWN: callback = &mouseDown; break;
        case EventMouse::MouseEventType::UP: callback = &mouseUp; break;
        case EventMouse::MouseEventType::MOVE: callback = &mouseMove; break;
        case EventMouse::MouseEventType::SCROLL: callback = &mouseScroll; break;
        default: break;
        }
        if (callback && *callback)
            (*callback)(mouseEvent);
    });
}

// Accepted even with no callback set, since the wrapper checks the chosen one at each event.
bool EventListenerMouse::checkAvailable()
{
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    auto* copy = create();
    if (copy) {
        copy->mouseDown = mouseDown;
        copy->mouseUp = mouseUp;
        copy->mouseMove = mouseMove;
        copy->mouseScroll = mouseScroll;
    }
    return copy;
}

// --- acceleration: an empty callback is accepted; the wrapper then skips the call.

EventListenerAcceleration* EventListenerAcceleration::create(const Callback& callback)
{
    return createListener<EventListenerAcceleration>(callback);
}

bool EventListenerAcceleration::init(const Callback& callback)
{
    // The base init comes first: if it refuses because the listener is registered, the callback in
    // use stays as it was.
    if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, [this](Event* event) {
            if (accelerationChanged)
                accelerationChanged(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
        }))
        return false;
    accelerationChanged = callback;
    return true;
}

bool EventListenerAcceleration::checkAvailable()
{
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone()
{
    return create(accelerationChanged);
}

// --- focus: the callback may be emptied after registration; the wrapper skips it then.

EventListenerFocus* EventListenerFocus::create()
{
    return createListener<EventListenerFocus>();
}

bool EventListenerFocus::init()
{
    return EventListener::init(Type::FOCUS, LISTENER_ID, [this](Event* event) {
        auto* focusEvent = static_cast<EventFocus*>(event);
        if (focusChanged)
            focusChanged(focusEvent->getWidgetLoseFocus(), focusEvent->getWidgetGetFocus());
    });
}

// Needed at registration, unlike later on, when the callback may be emptied.
bool EventListenerFocus::checkAvailable()
{
    return static_cast<bool>(focusChanged);
}

EventListenerFocus* EventListenerFocus::clone()
{
    auto* copy = create();
    if (copy)
        copy->focusChanged = focusChanged;
    return copy;
}

// --- custom

EventListenerCustom* EventListenerCustom::create(const std::string& eventName, const Callback& callback)
{
    return createListener<EventListenerCustom>(eventName, callback);
}

bool EventListenerCustom::init(const ListenerID& listenerId, const Callback& callback)
{
    if (!EventListener::init(Type::CUSTOM, listenerId, [this](Event* event) {
            if (customEvent)
                customEvent(static_cast<EventCustom*>(event));
        }))
        return false;
    customEvent = callback;
    return true;
}

// The wrapper is set by init and the callback by the creator, so a listener created with an empty
// callback is refused at registration.
bool EventListenerCustom::checkAvailable()
{
    return _onEvent && customEvent;
}

// The listener id is the event name given at creation, so passing it back to create makes the copy
// listen for the same event.
EventListenerCustom* EventListenerCustom::clone()
{
    return create(getListenerID(), customEvent);
}

} // namespace ge
