/*
 * Switches touch, keyboard and accelerometer input on or off for one object by registering event
 * listeners whose lambdas call that object's own handler methods. The enabling setters return
 * early when the flag does not change. Otherwise they drop the old listener or build a new one and
 * pass it to keep, which retains and registers it. dropListener is the counterpart, used by the
 * setters and the destructor, and gives back the reference that keep took.
 */
#include "engine/editor-support/studio/InputDelegate.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/platform/Device.h"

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

// The listener lambdas capture a bare this, so all three listeners must leave the dispatcher
// before the object is gone; a later callback would run on a destroyed object.
InputDelegate::~InputDelegate()
{
    dropListener(_touchListener);
    dropListener(_keyboardListener);
    dropListener(_accelerometerListener);
    Device::setAccelerometerEnabled(false);
}

// Takes the member by reference and clears it first, so a second call finds null and does nothing.
// Removal comes before release because our reference keeps the object alive while the dispatcher
// is handed its pointer.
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
    if (_touchMode != TouchesAllAtOnce) {
        auto* listener = EventListenerTouchOneByOne::create();
        if (!listener)
            return;
        listener->setSwallowTouches(true);
        listener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->touchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _touchListener = keep(listener, _touchPriority);
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        if (!listener)
            return;
        using Touches = const std::vector<Touch*>&;
        listener->touchesBegan = [this](Touches touches, Event* event) { onTouchesBegan(touches, event); };
        listener->touchesMoved = [this](Touches touches, Event* event) { onTouchesMoved(touches, event); };
        listener->touchesEnded = [this](Touches touches, Event* event) { onTouchesEnded(touches, event); };
        listener->touchesCancelled = [this](Touches touches, Event* event) { onTouchesCancelled(touches, event); };
        _touchListener = keep(listener, _touchPriority);
    }
}

void InputDelegate::setTouchMode(int mode)
{
    if (mode == _touchMode)
        return;
    _touchMode = mode;
    // The kind of listener is fixed when it is built, and setTouchEnabled ignores a flag that
    // already matches, so a new mode takes effect only by switching off and on again.
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void InputDelegate::setTouchPriority(int priority)
{
    if (priority == _touchPriority)
        return;
    _touchPriority = priority;
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void InputDelegate::setAccelerometerEnabled(bool enabled)
{
    if (enabled == _accelerometerEnabled)
        return;
    _accelerometerEnabled = enabled;
    dropListener(_accelerometerListener);
    Device::setAccelerometerEnabled(enabled);
    // keep accepts a null listener, so the result of create needs no check here, unlike in the
    // branches that fill in callbacks first.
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
    listener->keyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
    listener->keyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
    _keyboardListener = keep(listener, -1);
}

} // namespace ge::studio
