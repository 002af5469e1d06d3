/*
 * Moves a node along a smooth curve through a list of control points. A start works out the share
 * of the progress that each segment takes; an update turns the progress into a segment and a time
 * within it, blends the four points around it and hands the result to updatePosition(). The
 * absolute form writes that position as it stands, the relative form adds the position the node
 * had at the start. The Catmull-Rom actions are the same splines with a fixed tension.
 */
#include "engine/actions/ActionSpline.h"

#include "engine/foundation/WholeNumber.h"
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
    // The capacity is a hint a script may give at any size: room beyond a
    // plain spline's is made as points come.
    constexpr std::ptrdiff_t kMostReserved = 4096;
    _points.clear();
    if (capacity > 0)
        _points.reserve(static_cast<std::size_t>(std::min(capacity, kMostReserved)));
    return true;
}

void PointArray::addControlPoint(const Vec2& point)
{
    _points.push_back(point);
}

void PointArray::insertControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    // Clamped, not refused: with three points, index -2 inserts at the front and index 9 appends.
    index = std::min(std::max<std::ptrdiff_t>(index, 0), count());
    _points.insert(_points.begin() + index, point);
}

Vec2 PointArray::getControlPointAtIndex(std::ptrdiff_t index) const
{
    // The empty case has to go first, because the clamp below would then end at -1.
    if (_points.empty())
        return Vec2::ZERO;
    index = std::min(std::max<std::ptrdiff_t>(index, 0), count() - 1);
    return _points[static_cast<std::size_t>(index)];
}

void PointArray::replaceControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    // Unlike reading and inserting, an index out of range changes nothing here, nor in the removal
    // below.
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
    const float t2 = t * t, t3 = t2 * t;
    // The four weights add up to 1. At t = 0 only b2 is left, giving p1, and at t = 1 only b3,
    // giving p2, so the curve passes through its points. With tension 0 and t = 0.5 they are
    // -0.0625, 0.5625, 0.5625 and -0.0625. Tension 1 makes s zero, and p0 and p3 lose their pull.
    const float s = (1 - tension) / 2;
    const float b1 = s * ((-t3 + (2 * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    return Vec2(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

// Needs at least one control point, as the clamp has no valid range otherwise. With five points,
// delta is 0.25, and t = 0.5 gives segment 2 at local time 0, which is the third point.
Vec2 cardinalSplinePoint(const std::vector<Vec2>& controls, float tension, float delta, float t)
{
    const auto last = static_cast<std::ptrdiff_t>(controls.size()) - 1;
    auto at = [&](std::ptrdiff_t i) {
        // The end points stand in for neighbours beyond them, so the first segment uses point 0
        // for p0 as well as p1.
        return controls[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, last))];
    };
    std::ptrdiff_t p;
    float lt;
    // The end is taken apart from the division, so rounding cannot keep the curve from finishing
    // on the last point: p1, p2 and p3 are all that point here.
    if (t == 1.0f) {
        p = last;
        lt = 1.0f;
    } else {
        // A script may give any time: the segment stops at int's ends (then
        // at the spline's by at()), and NaN takes the first.
        const float segment = t / delta;
        p = wholeNumber(segment, 0);
        lt = segment - static_cast<float>(p);
    }
    return cardinalSplineAt(at(p - 1), at(p), at(p + 1), at(p + 2), tension, lt);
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
    // The copy gets a point list of its own, so editing one action's points leaves the other's
    // path alone.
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
    // Five points make four segments of 0.25 each. One point divides by 0, but update() returns
    // before using the result when there are fewer than two. The count is read only here, so
    // points added during a run do not change the share until the next start.
    _deltaT = 1.0f / static_cast<float>(segments);
    _accumulatedDiff = Vec2::ZERO;
    if (!target)
        return; // nothing to read from; the updates do nothing
    _previousPosition = target->getPosition();
}

void CardinalSplineTo::update(float time)
{
    // A spline needs two points at least.
    if (!_target || !_points || _points->count() < 2)
        return;
    Vec2 newPosition = cardinalSplinePoint(_points->getControlPoints(), _tension, _deltaT, time);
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
    // Both are written together, because update() takes a difference between them as a move made
    // by others.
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
    // Works on a copy, so the action keeps its own points. A missing or empty list is answered as
    // it is.
    PointArray* copy = _points ? _points->clone() : nullptr;
    if (!copy || copy->count() == 0)
        return copy;
    // Absolute points to the steps between them.
    Vec2 p = copy->getControlPointAtIndex(0);
    // p keeps the absolute value of the point before, which the loop has already overwritten with
    // a step. Points 0, 10, 30 become 0, 10, 20.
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
    // Here p is the running sum. Continuing the example, the list is now 0, 20, 10, and adding up
    // the negated steps gives 0, -20, -30: the same way walked back.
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
    // Read at every start, so a second run goes on from where the first left the target.
    if (target)
        _startPosition = target->getPosition();
}

void CardinalSplineBy::updatePosition(const Vec2& newPosition)
{
    // The points are offsets: a start at (100, 0) and a spline point of (20, 5) put the target at
    // (120, 5). The sum is also what has to be remembered, since update() compares it with the
    // target's real position.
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
    // The tension of 0.5 makes the factor s in cardinalSplineAt() 0.25.
    return CardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

CatmullRomTo* CatmullRomTo::clone() const
{
    return create(_duration, _points ? _points->clone() : nullptr);
}

CatmullRomTo* CatmullRomTo::reverse() const
{
    // Built through this class's own create(), so the result keeps its type and the fixed tension.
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
    // Relative points cannot just be listed backwards: the way back has to be given as offsets
    // from the new start.
    return create(_duration, reversedRelativePoints());
}

} // namespace ge
