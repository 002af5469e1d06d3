#include "engine/foundation/Touch.h"

#include "engine/foundation/Director.h"

namespace ge {

void Touch::setTouchInfo(std::int32_t id, float x, float y)
{
    setTouchInfo(id, x, y, 0.0f, 0.0f);
}

void Touch::setTouchInfo(std::int32_t id, float x, float y, float force, float maxForce)
{
    _id = id;
    _prevPoint = _point;
    _point.set(x, y);
    _curForce = force;
    _maxForce = maxForce;
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

Vec2 Touch::getLocation() const
{
    return Director::getInstance()->convertToGL(_point);
}
Vec2 Touch::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(_prevPoint);
}
Vec2 Touch::getStartLocation() const
{
    return Director::getInstance()->convertToGL(_startPoint);
}
Vec2 Touch::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

} // namespace ge
