/*
 * Manages the touches an event keeps alive, tracks mouse positions in view coordinates and copies
 * accelerometer samples. Mouse points are converted to GL coordinates only when asked for.
 */
#include "engine/foundation/Event.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Touch.h"

namespace ge {

EventTouch::~EventTouch()
{
    for (Touch* touch : _touches)
        touch->release();
}

void EventTouch::setTouches(const std::vector<Touch*>& touches)
{
    // The new ones are retained first: the lists may share touches.
    std::vector<Touch*> kept;
    kept.reserve(touches.size());
    // Leaving nulls out lets the release loops go without a check.
    for (Touch* touch : touches)
        if (touch) {
            touch->retain();
            kept.push_back(touch);
        }
    for (Touch* touch : _touches)
        touch->release();
    _touches = std::move(kept);
}

void EventMouse::setCursorPosition(float x, float y)
{
    _prevPoint = _point;
    _point.set(x, y);
    // Only the first position becomes the start point; later calls move just the current and
    // previous ones.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const
{
    return Director::getInstance()->convertToGL(_point);
}
Vec2 EventMouse::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(_prevPoint);
}
Vec2 EventMouse::getStartLocation() const
{
    return Director::getInstance()->convertToGL(_startPoint);
}
Vec2 EventMouse::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

// Copies the sample's values alone, leaving the embedded object's own Ref state untouched.
EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION)
{
    _acc.x = acc.x;
    _acc.y = acc.y;
    _acc.z = acc.z;
    _acc.timestamp = acc.timestamp;
}

} // namespace ge
