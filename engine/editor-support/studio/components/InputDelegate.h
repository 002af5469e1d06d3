#pragma once
// Touch, keyboard and accelerometer input for a class that is not a layer:
// each kind is switched on and off separately, and a listener exists only
// while its kind is on. The callbacks do nothing until overridden.
#include "engine/foundation/Event.h"

#include <vector>

namespace ge {
class EventListenerAcceleration;
class EventListenerKeyboard;
class EventListener;
class Touch;
} // namespace ge

namespace ge::studio {

class InputDelegate {
public:
    enum TouchMode {
        TouchesAllAtOnce = 0,
        TouchesOneByOne = 1
    };

    virtual ~InputDelegate();

    virtual bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setTouchEnabled(bool enabled);
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    virtual bool isKeypadEnabled() const { return _keypadEnabled; }
    virtual void setKeypadEnabled(bool enabled);
    // Any mode but 0 means one touch at a time.
    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return _touchMode; }
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority() const { return _touchPriority; }

    virtual void onAcceleration(Acceleration* acceleration, Event* event) {}
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {}
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {}
    virtual bool onTouchBegan(Touch* touch, Event* event) { return true; }
    virtual void onTouchMoved(Touch* touch, Event* event) {}
    virtual void onTouchEnded(Touch* touch, Event* event) {}
    virtual void onTouchCancelled(Touch* touch, Event* event) {}
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}

    // The listener of each kind while it is on (for inspection), else null.
    EventListener* getTouchListener() const { return _touchListener; }
    EventListener* getKeyboardListener() const { return _keyboardListener; }
    EventListener* getAccelerometerListener() const { return _accelerometerListener; }

protected:
    InputDelegate() = default;

    // Removes the listener from the dispatcher, releases it and clears the field.
    static void dropListener(EventListener*& listener);

    bool _touchEnabled = false;
    EventListener* _touchListener = nullptr; // retained
    bool _accelerometerEnabled = false;
    EventListener* _accelerometerListener = nullptr; // retained
    bool _keypadEnabled = false;
    EventListener* _keyboardListener = nullptr; // retained
    int _touchPriority = -1;
    int _touchMode = TouchesAllAtOnce;
};

} // namespace ge::studio
