#include "engine/actions/ActionSpline.h"

#include "engine/scene/CurvePoints.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <new>

namespace ge {

// ---------------------------------------------------------------- PointArray

PointArray* PointArray::create(std::ptrdiff_t capacity)
{
    return initAndAutorelease(new (std::nothrow) PointArray(),
                              [&](PointArray* points) { return points->initWithCapacity(capacity); });
}

bool PointArray::initWithCapacity(std::ptrdiff_t capacity)
{
    _points.clear();
    if (capacity > 0)
        _points.reserve(static_cast<std::size_t>(capacity));
    return true;
}

void PointArray::addControlPoint(const Vec2& point)
{
    _points.push_back(point);
}

void PointArray::insertControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    index = std::min(std::max<std::ptrdiff_t>(index, 0), count());
    _points.insert(_points.begin() + index, point);
}

Vec2 PointArray::getControlPointAtIndex(std::ptrdiff_t index) const
{
    if (_points.empty())
        return Vec2::ZERO;
    index = std::min(std::max<std::ptrdiff_t>(index, 0), count() - 1);
    return _points[static_cast<std::size_t>(index)];
}

void PointArray::replaceControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    if (index >= 0 && index < count())
        _points[static_cast<std::size_t>(index)] = point;
}

void PointArray::removeControlPointAtIndex(std::ptrdiff_t index)
{
    if (index >= 0 && index < count())
        _points.erase(_points.begin() + index);
}

PointArray* PointArray::reverse() const
{
    PointArray* reversed = create(0);
    if (reversed)
        reversed->_points.assign(_points.rbegin(), _points.rend());
    return reversed;
}

PointArray* PointArray::clone() const
{
    PointArray* copy = create(0);
    if (copy)
        copy->_points = _points;
    return copy;
}

// ---------------------------------------------------------------- the spline

Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t)
{
    return curve::cardinalSplineAt(p0, p1, p2, p3, tension, t);
}

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension)
{
    return initAndAutorelease(new (std::nothrow) CardinalSplineTo(), [&](CardinalSplineTo* action) {
        return action->initWithDuration(duration, points, tension);
    });
}

CardinalSplineTo::~CardinalSplineTo()
{
    if (_points)
        _points->release();
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension)
{
    ActionInterval::initWithDuration(duration);
    assignRetained(_points, points);
    _tension = tension;
    return true;
}

CardinalSplineTo* CardinalSplineTo::clone() const
{
    return create(_duration, _points ? _points->clone() : nullptr, _tension);
}

CardinalSplineTo* CardinalSplineTo::reverse() const
{
    return create(_duration, _points ? _points->reverse() : nullptr, _tension);
}

void CardinalSplineTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    const std::ptrdiff_t segments = (_points ? _points->count() : 0) - 1;
    _deltaT = 1.0f / static_cast<float>(segments);
    _previousPosition = target->getPosition();
    _accumulatedDiff = Vec2::ZERO;
}

void CardinalSplineTo::update(float time)
{
    // A spline needs two points at least.
    if (!_target || !_points || _points->count() < 2)
        return;
    std::ptrdiff_t p;
    float lt;
    if (time == 1.0f) {
        p = _points->count() - 1;
        lt = 1.0f;
    } else {
        p = static_cast<std::ptrdiff_t>(time / _deltaT);
        lt = (time - _deltaT * static_cast<float>(p)) / _deltaT;
    }
    Vec2 newPosition =
        cardinalSplineAt(_points->getControlPointAtIndex(p - 1), _points->getControlPointAtIndex(p),
                         _points->getControlPointAtIndex(p + 1), _points->getControlPointAtIndex(p + 2), _tension, lt);
    // Moves made by others since our last write add up with the spline.
    const Vec2 diff = _target->getPosition() - _previousPosition;
    if (diff.x != 0.0f || diff.y != 0.0f) {
        _accumulatedDiff = _accumulatedDiff + diff;
        newPosition = newPosition + _accumulatedDiff;
    }
    updatePosition(newPosition);
}

void CardinalSplineTo::updatePosition(const Vec2& newPosition)
{
    _target->setPosition(newPosition);
    _previousPosition = newPosition;
}

// ---------------------------------------------------------------- CardinalSplineBy

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension)
{
    return initAndAutorelease(new (std::nothrow) CardinalSplineBy(), [&](CardinalSplineBy* action) {
        return action->initWithDuration(duration, points, tension);
    });
}

CardinalSplineBy* CardinalSplineBy::clone() const
{
    return create(_duration, _points ? _points->clone() : nullptr, _tension);
}

PointArray* CardinalSplineBy::reversedRelativePoints() const
{
    PointArray* copy = _points ? _points->clone() : nullptr;
    if (!copy || copy->count() == 0)
        return copy;
    // Absolute points to the steps between them.
    Vec2 p = copy->getControlPointAtIndex(0);
    for (std::ptrdiff_t i = 1; i < copy->count(); ++i) {
        const Vec2 current = copy->getControlPointAtIndex(i);
        copy->replaceControlPoint(current - p, i);
        p = current;
    }
    PointArray* reversed = copy->reverse();
    // The path's end becomes its start, and the steps are walked back.
    p = reversed->getControlPointAtIndex(reversed->count() - 1);
    reversed->removeControlPointAtIndex(reversed->count() - 1);
    p = -p;
    reversed->insertControlPoint(p, 0);
    for (std::ptrdiff_t i = 1; i < reversed->count(); ++i) {
        const Vec2 current = -reversed->getControlPointAtIndex(i);
        const Vec2 absolute = current + p;
        reversed->replaceControlPoint(absolute, i);
        p = absolute;
    }
    return reversed;
}

CardinalSplineBy* CardinalSplineBy::reverse() const
{
    return create(_duration, reversedRelativePoints(), _tension);
}

void CardinalSplineBy::startWithTarget(Node* target)
{
    CardinalSplineTo::startWithTarget(target);
    _startPosition = target->getPosition();
}

void CardinalSplineBy::updatePosition(const Vec2& newPosition)
{
    const Vec2 p = newPosition + _startPosition;
    _target->setPosition(p);
    _previousPosition = p;
}

// ---------------------------------------------------------------- Catmull-Rom

CatmullRomTo* CatmullRomTo::create(float duration, PointArray* points)
{
    return initAndAutorelease(new (std::nothrow) CatmullRomTo(),
                              [&](CatmullRomTo* action) { return action->initWithDuration(duration, points); });
}

bool CatmullRomTo::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

CatmullRomTo* CatmullRomTo::clone() const
{
    return create(_duration, _points ? _points->clone() : nullptr);
}

CatmullRomTo* CatmullRomTo::reverse() const
{
    return create(_duration, _points ? _points->reverse() : nullptr);
}

CatmullRomBy* CatmullRomBy::create(float duration, PointArray* points)
{
    return initAndAutorelease(new (std::nothrow) CatmullRomBy(),
                              [&](CatmullRomBy* action) { return action->initWithDuration(duration, points); });
}

bool CatmullRomBy::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

CatmullRomBy* CatmullRomBy::clone() const
{
    return create(_duration, _points ? _points->clone() : nullptr);
}

CatmullRomBy* CatmullRomBy::reverse() const
{
    return create(_duration, reversedRelativePoints());
}

} // namespace ge
