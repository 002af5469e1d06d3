#include "engine/foundation/Event.h"

#include "engine/foundation/Director.h"

namespace ge {

void EventMouse::setCursorPosition(float x, float y)
{
    _prevPoint = _point;
    _point.set(x, y);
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

EventAcceleration::EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION)
{
    _acc.x = acc.x;
    _acc.y = acc.y;
    _acc.z = acc.z;
    _acc.timestamp = acc.timestamp;
}

} // namespace ge
