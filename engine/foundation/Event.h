#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

namespace ge {

class Node;
class Touch;
namespace ui {
class Widget;
}

// A small value object handed to listeners by the event dispatcher. The
// sender owns it (usually on its stack); the dispatcher neither retains nor
// releases it and writes only the current target.
class Event : public Ref {
public:
    enum class Type : std::int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5, // has a listener id only, no event class
        CUSTOM = 6,
    };

    explicit Event(Type type) : _type(type) {}

    Type getType() const { return _type; }
    // Nothing clears the flag again: a stopped event stays stopped.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // The node of the listener being served; null for a fixed-priority one.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

private:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

// Named event; the name is also the listener id it is delivered under.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

    const std::string& getEventName() const { return _eventName; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    void* _userData = nullptr; // not owned
    std::string _eventName;
};

// One platform batch of touches. Scripts make these too, so the event
// retains its touches: a script's touch may be collected before the event.
class EventTouch : public Event {
public:
    enum class EventCode : std::int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3
    };
    // The GL view never tracks more fingers than this.
    static constexpr std::size_t MAX_TOUCHES = 15;

    EventTouch() : Event(Type::TOUCH) { _touches.reserve(MAX_TOUCHES); }
    ~EventTouch() override;

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    // Null entries are left out.
    void setTouches(const std::vector<Touch*>& touches);

private:
    EventCode _eventCode = EventCode::BEGAN; // the sender always sets it
    std::vector<Touch*> _touches; // retained
};

class EventKeyboard : public Event {
public:
    // The codes are the scripts' own; the engine passes them through.
    enum class KeyCode : std::int32_t {
        KEY_NONE = 0
    };

    EventKeyboard(KeyCode keyCode, bool isPressed) : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

private:
    KeyCode _keyCode;
    bool _isPressed;
};

class EventMouse : public Event {
public:
    enum class MouseEventType : std::int32_t {
        NONE = 0,
        DOWN = 1,
        UP = 2,
        MOVE = 3,
        SCROLL = 4
    };

    explicit EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), _mouseEventType(mouseEventType) {}

    MouseEventType getMouseEventType() const { return _mouseEventType; }

    // Unlike Touch::setTouchInfo the first call leaves the previous point at zero.
    void setCursorPosition(float x, float y);
    float getCursorX() const { return _point.x; }
    float getCursorY() const { return _point.y; }
    void setScrollData(float scrollX, float scrollY)
    {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }
    void setMouseButton(std::int32_t button) { _mouseButton = button; }
    std::int32_t getMouseButton() const { return _mouseButton; }

    const Vec2& getLocationInView() const { return _point; }
    const Vec2& getPreviousLocationInView() const { return _prevPoint; }
    const Vec2& getStartLocationInView() const { return _startPoint; }
    // GL coordinates, converted by the director at the time of the call.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;

private:
    MouseEventType _mouseEventType;
    std::int32_t _mouseButton = -1; // none
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

// One accelerometer sample.
class Acceleration : public Ref {
public:
    Acceleration() = default;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acc);

    // The embedded copy; listeners get a pointer to it.
    Acceleration* getAcceleration() { return &_acc; }

private:
    Acceleration _acc;
};

class EventFocus : public Event {
public:
    EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
        : Event(Type::FOCUS), _widgetGetFocus(widgetGetFocus), _widgetLoseFocus(widgetLoseFocus)
    {}

    ui::Widget* getWidgetGetFocus() const { return _widgetGetFocus; }
    ui::Widget* getWidgetLoseFocus() const { return _widgetLoseFocus; }

private:
    ui::Widget* _widgetGetFocus;
    ui::Widget* _widgetLoseFocus;
};

} // namespace ge
