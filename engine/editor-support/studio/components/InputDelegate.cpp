/*
 * Switches touch, keypad and accelerometer input on and off by creating and dropping one event
 * listener for each kind. The three enable setters return early when the state is unchanged;
 * otherwise a new listener goes through keep, which retains and registers it, and later through
 * dropListener, which undoes both. The listeners call back through a raw pointer to the delegate,
 * so the destructor has to drop them before the object is gone.
 */
#include "engine/editor-support/studio/components/InputDelegate.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/platform/Device.h"
#include "engine/scene/TouchHandlerListener.h"

namespace ge::studio {

namespace {

EventDispatcher* dispatcher()
{
    return Director::getInstance()->getEventDispatcher();
}

// Keeps a new listener: retained here, added at a fixed priority.
EventListener* keep(EventListener* listener, int priority)
{
    if (!listener)
        return nullptr;
    listener->retain();
    dispatcher()->addEventListenerWithFixedPriority(listener, priority);
    return listener;
}

} // namespace

InputDelegate::~InputDelegate()
{
    dropListener(_touchListener);
    dropListener(_keyboardListener);
    dropListener(_accelerometerListener);
    Device::setAccelerometerEnabled(false);
}

// Accepts a null field, so callers need no test of their own. The field is cleared before the
// dispatcher is called, and the last release balances the retain in keep.
void InputDelegate::dropListener(EventListener*& listener)
{
    if (!listener)
        return;
    EventListener* old = listener;
    listener = nullptr;
    dispatcher()->removeEventListener(old);
    old->release();
}

void InputDelegate::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (!enabled) {
        dropListener(_touchListener);
        return;
    }
    // Mode and priority go into the listener as it is created, so setting the fields alone would
    // not change one that is already registered.
    _touchListener =
        keep(createTouchHandlerListener(this, _touchMode == TouchesAllAtOnce, /*swallowTouches=*/true), _touchPriority);
}

void InputDelegate::setTouchMode(int mode)
{
    changeTouchSetting(this, _touchMode, mode, _touchEnabled);
}

void InputDelegate::setTouchPriority(int priority)
{
    changeTouchSetting(this, _touchPriority, priority, _touchEnabled);
}

void InputDelegate::setAccelerometerEnabled(bool enabled)
{
    if (enabled == _accelerometerEnabled)
        return;
    _accelerometerEnabled = enabled;
    dropListener(_accelerometerListener);
    Device::setAccelerometerEnabled(enabled);
    if (enabled)
        _accelerometerListener =
            keep(EventListenerAcceleration::create(
                     [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); }),
                 -1);
}

void InputDelegate::setKeypadEnabled(bool enabled)
{
    if (enabled == _keypadEnabled)
        return;
    _keypadEnabled = enabled;
    dropListener(_keyboardListener);
    if (!enabled)
        return;
    auto* listener = EventListenerKeyboard::create();
    if (!listener)
        return;
    // The handlers are set before keep registers the listener, and they call the virtual methods,
    // so an override in a derived class gets the keys.
    listener->keyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
    listener->keyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
    _keyboardListener = keep(listener, -1);
}

} // namespace ge::studio
