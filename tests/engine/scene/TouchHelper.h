/*
 * Turns a point and a touch phase into an event and dispatches it before returning. One Touch
 * object carries the whole gesture, so its id and identity stay the same from began to ended or
 * cancelled. The event itself lives on the stack, so a listener must not keep a pointer to it.
 */
#pragma once
// Synthetic touches sent through the director's event dispatcher. Positions
// are GL points (origin bottom left) of the 64-point test window.
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Touch.h"

class TouchSender {
public:
    explicit TouchSender(int id = 0) { _touch->setTouchInfo(id, 0, 0); }
    ~TouchSender() { _touch->release(); }

    void began(float x, float y) { send(ge::EventTouch::EventCode::BEGAN, x, y); }
    void moved(float x, float y) { send(ge::EventTouch::EventCode::MOVED, x, y); }
    void ended(float x, float y) { send(ge::EventTouch::EventCode::ENDED, x, y); }
    void cancelled(float x, float y) { send(ge::EventTouch::EventCode::CANCELLED, x, y); }

private:
    void send(ge::EventTouch::EventCode code, float x, float y)
    {
        ge::Director* director = ge::Director::getInstance();
        // View coordinates start at the top: y = 10 becomes 54 in the 64-point window.
        const ge::Vec2 view = director->convertToUI(ge::Vec2(x, y));
        _touch->setTouchInfo(_touch->getID(), view.x, view.y);
        ge::EventTouch event;
        event.setEventCode(code);
        event.setTouches({_touch});
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    ge::Touch* _touch = new ge::Touch();
};
