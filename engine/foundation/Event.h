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
    // The key codes a keyboard listener receives. The engine passes them
    // through; a host delivers its keys with these codes (the arrow keys as
    // the directional pad's, which the widget focus reads). Escape is a
    // device's back key (6) and Menu its menu key (18).
    enum class KeyCode : std::int32_t {
        KEY_NONE = 0,
        KEY_PAUSE = 1,
        KEY_SCROLL_LOCK = 2,
        KEY_PRINT = 3,
        KEY_SYSREQ = 4,
        KEY_BREAK = 5,
        KEY_ESCAPE = 6,
        KEY_BACK = KEY_ESCAPE, // a device's back key
        KEY_BACKSPACE = 7,
        KEY_TAB = 8,
        KEY_BACK_TAB = 9,
        KEY_RETURN = 10,
        KEY_CAPS_LOCK = 11,
        KEY_SHIFT = 12,
        KEY_RIGHT_SHIFT = 13,
        KEY_CTRL = 14,
        KEY_RIGHT_CTRL = 15,
        KEY_ALT = 16,
        KEY_RIGHT_ALT = 17,
        KEY_MENU = 18,
        KEY_HYPER = 19,
        KEY_INSERT = 20,
        KEY_HOME = 21,
        KEY_PG_UP = 22,
        KEY_DELETE = 23,
        KEY_END = 24,
        KEY_PG_DOWN = 25,
        KEY_LEFT_ARROW = 26,
        KEY_RIGHT_ARROW = 27,
        KEY_UP_ARROW = 28,
        KEY_DOWN_ARROW = 29,
        KEY_NUM_LOCK = 30,
        KEY_KP_PLUS = 31,
        KEY_KP_MINUS = 32,
        KEY_KP_MULTIPLY = 33,
        KEY_KP_DIVIDE = 34,
        KEY_KP_ENTER = 35,
        KEY_KP_HOME = 36,
        KEY_KP_UP = 37,
        KEY_KP_PG_UP = 38,
        KEY_KP_LEFT = 39,
        KEY_KP_FIVE = 40,
        KEY_KP_RIGHT = 41,
        KEY_KP_END = 42,
        KEY_KP_DOWN = 43,
        KEY_KP_PG_DOWN = 44,
        KEY_KP_INSERT = 45,
        KEY_KP_DELETE = 46,
        KEY_F1 = 47,
        KEY_F2 = 48,
        KEY_F3 = 49,
        KEY_F4 = 50,
        KEY_F5 = 51,
        KEY_F6 = 52,
        KEY_F7 = 53,
        KEY_F8 = 54,
        KEY_F9 = 55,
        KEY_F10 = 56,
        KEY_F11 = 57,
        KEY_F12 = 58,
        KEY_SPACE = 59,
        KEY_EXCLAM = 60,
        KEY_QUOTE = 61,
        KEY_NUMBER = 62,
        KEY_DOLLAR = 63,
        KEY_PERCENT = 64,
        KEY_CIRCUMFLEX = 65,
        KEY_AMPERSAND = 66,
        KEY_APOSTROPHE = 67,
        KEY_LEFT_PARENTHESIS = 68,
        KEY_RIGHT_PARENTHESIS = 69,
        KEY_ASTERISK = 70,
        KEY_PLUS = 71,
        KEY_COMMA = 72,
        KEY_MINUS = 73,
        KEY_PERIOD = 74,
        KEY_SLASH = 75,
        KEY_0 = 76,
        KEY_1 = 77,
        KEY_2 = 78,
        KEY_3 = 79,
        KEY_4 = 80,
        KEY_5 = 81,
        KEY_6 = 82,
        KEY_7 = 83,
        KEY_8 = 84,
        KEY_9 = 85,
        KEY_COLON = 86,
        KEY_SEMICOLON = 87,
        KEY_LESS_THAN = 88,
        KEY_EQUAL = 89,
        KEY_GREATER_THAN = 90,
        KEY_QUESTION = 91,
        KEY_AT = 92,
        KEY_CAPITAL_A = 93,
        KEY_CAPITAL_B = 94,
        KEY_CAPITAL_C = 95,
        KEY_CAPITAL_D = 96,
        KEY_CAPITAL_E = 97,
        KEY_CAPITAL_F = 98,
        KEY_CAPITAL_G = 99,
        KEY_CAPITAL_H = 100,
        KEY_CAPITAL_I = 101,
        KEY_CAPITAL_J = 102,
        KEY_CAPITAL_K = 103,
        KEY_CAPITAL_L = 104,
        KEY_CAPITAL_M = 105,
        KEY_CAPITAL_N = 106,
        KEY_CAPITAL_O = 107,
        KEY_CAPITAL_P = 108,
        KEY_CAPITAL_Q = 109,
        KEY_CAPITAL_R = 110,
        KEY_CAPITAL_S = 111,
        KEY_CAPITAL_T = 112,
        KEY_CAPITAL_U = 113,
        KEY_CAPITAL_V = 114,
        KEY_CAPITAL_W = 115,
        KEY_CAPITAL_X = 116,
        KEY_CAPITAL_Y = 117,
        KEY_CAPITAL_Z = 118,
        KEY_LEFT_BRACKET = 119,
        KEY_BACK_SLASH = 120,
        KEY_RIGHT_BRACKET = 121,
        KEY_UNDERSCORE = 122,
        KEY_GRAVE = 123,
        KEY_A = 124,
        KEY_B = 125,
        KEY_C = 126,
        KEY_D = 127,
        KEY_E = 128,
        KEY_F = 129,
        KEY_G = 130,
        KEY_H = 131,
        KEY_I = 132,
        KEY_J = 133,
        KEY_K = 134,
        KEY_L = 135,
        KEY_M = 136,
        KEY_N = 137,
        KEY_O = 138,
        KEY_P = 139,
        KEY_Q = 140,
        KEY_R = 141,
        KEY_S = 142,
        KEY_T = 143,
        KEY_U = 144,
        KEY_V = 145,
        KEY_W = 146,
        KEY_X = 147,
        KEY_Y = 148,
        KEY_Z = 149,
        KEY_LEFT_BRACE = 150,
        KEY_BAR = 151,
        KEY_RIGHT_BRACE = 152,
        KEY_TILDE = 153,
        KEY_EURO = 154,
        KEY_POUND = 155,
        KEY_YEN = 156,
        KEY_MIDDLE_DOT = 157,
        KEY_SEARCH = 158,
        KEY_DPAD_LEFT = 159,
        KEY_DPAD_RIGHT = 160,
        KEY_DPAD_UP = 161,
        KEY_DPAD_DOWN = 162,
        KEY_DPAD_CENTER = 163,
        KEY_ENTER = 164,
        KEY_PLAY = 165,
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
    // The buttons a desktop mouse reports; moves and scrolls without a
    // button held have NONE.
    enum class MouseButton : std::int32_t {
        NONE = -1,
        LEFT = 0,
        RIGHT = 1,
        MIDDLE = 2,
        BACK = 3,
        FORWARD = 4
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
