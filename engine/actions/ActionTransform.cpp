/*
 * Changes a node's rotation, position, skew or scale over a progress t. The start reads the node's
 * present state and settles the change to make; the updates then write start + change * t, or a
 * point on a curve, so a start must come before them. MoveTo, JumpTo and BezierTo turn their
 * absolute goal into a relative one at start and reuse the update of the By class, while SkewBy
 * and ScaleBy reuse the update of the To class. The position actions also compare the node with
 * their last write, so that moves made by others are kept.
 */
#include "engine/actions/ActionTransform.h"

#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"

#include <cmath>
#include <new>

namespace ge {

namespace {

// Reduces the start by the modulus and turns the way to the destination into
// the shorter one with a single correction.
void wrapAngle(float& start, float destination, float& difference, float modulus)
{
    // fmod keeps the sign and drops whole turns: with a modulus of 360, 730 becomes 10 and -370
    // becomes -10. The destination isn't reduced, so going from 0 to 720 still leaves 360 after
    // the correction.
    start = std::fmod(start, modulus);
    difference = destination - start;
    // From 350 to 10 the difference is -340, which becomes 20: the node turns forward through 360
    // instead of almost all the way back.
    if (difference > 180.0f)
        difference -= 360.0f;
    if (difference < -180.0f)
        difference += 360.0f;
}

// Writes start + delta * t as one rotation when both axes agree, else per axis.
void applyRotation(Node* target, bool is3D, const Vec3& start, const Vec3& delta, float t)
{
    if (is3D) {
        target->setRotation3D(Vec3(start.x + delta.x * t, start.y + delta.y * t, start.z + delta.z * t));
    } else if (start.x == start.y && delta.x == delta.y) {
        // Both axes have the same angle at every t in this case, so one write covers them.
        target->setRotation(start.x + delta.x * t);
    } else {
        target->setRotationSkewX(start.x + delta.x * t);
        target->setRotationSkewY(start.y + delta.y * t);
    }
}

// Without 3D, z is left as it was; applyRotation doesn't read it in that case.
void readStartAngles(Node* target, bool is3D, Vec3& start)
{
    if (is3D) {
        start = target->getRotation3D();
    } else {
        start.x = target->getRotationSkewX();
        start.y = target->getRotationSkewY();
    }
}

} // namespace

// ---------------------------------------------------------------- RotateTo

RotateTo* RotateTo::create(float duration, float angle)
{
    // Equal angles for both axes allow the single write in applyRotation, provided the node's own
    // start angles agree and wrap alike.
    return create(duration, angle, angle);
}

RotateTo* RotateTo::create(float duration, float angleX, float angleY)
{
    return initAndAutorelease(new (std::nothrow) RotateTo(),
                              [&](RotateTo* action) { return action->initWithDuration(duration, angleX, angleY); });
}

RotateTo* RotateTo::create(float duration, const Vec3& angles)
{
    return initAndAutorelease(new (std::nothrow) RotateTo(),
                              [&](RotateTo* action) { return action->initWithDuration(duration, angles); });
}

bool RotateTo::initWithDuration(float duration, float angleX, float angleY)
{
    ActionInterval::initWithDuration(duration);
    _dstAngle.x = angleX;
    _dstAngle.y = angleY;
    return true;
}

bool RotateTo::initWithDuration(float duration, const Vec3& angles)
{
    ActionInterval::initWithDuration(duration);
    _dstAngle = angles;
    // This flag picks the three-axis path in clone, startWithTarget and update; the two-angle form
    // leaves it alone.
    _is3D = true;
    return true;
}

RotateTo* RotateTo::clone() const
{
    return _is3D ? create(_duration, _dstAngle) : create(_duration, _dstAngle.x, _dstAngle.y);
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    // Read anew at each start, so a repeated run begins from where the node stands then. The start
    // angle itself is reduced by wrapAngle, so the first update may write 10 to a node that stood
    // at 370.
    readStartAngles(target, _is3D, _startAngle);
    wrapAngle(_startAngle.x, _dstAngle.x, _diffAngle.x, 360.0f);
    wrapAngle(_startAngle.y, _dstAngle.y, _diffAngle.y, 360.0f);
    wrapAngle(_startAngle.z, _dstAngle.z, _diffAngle.z, 360.0f);
}

void RotateTo::update(float t)
{
    if (_target)
        applyRotation(_target, _is3D, _startAngle, _diffAngle, t);
}

// ---------------------------------------------------------------- RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    return create(duration, deltaAngle, deltaAngle);
}

RotateBy* RotateBy::create(float duration, float deltaAngleX, float deltaAngleY)
{
    return initAndAutorelease(new (std::nothrow) RotateBy(), [&](RotateBy* action) {
        return action->initWithDuration(duration, deltaAngleX, deltaAngleY);
    });
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngles)
{
    return initAndAutorelease(new (std::nothrow) RotateBy(),
                              [&](RotateBy* action) { return action->initWithDuration(duration, deltaAngles); });
}

bool RotateBy::initWithDuration(float duration, float deltaAngle)
{
    return initWithDuration(duration, deltaAngle, deltaAngle);
}

bool RotateBy::initWithDuration(float duration, float deltaAngleX, float deltaAngleY)
{
    ActionInterval::initWithDuration(duration);
    _deltaAngle.x = deltaAngleX;
    _deltaAngle.y = deltaAngleY;
    return true;
}

bool RotateBy::initWithDuration(float duration, const Vec3& deltaAngles)
{
    ActionInterval::initWithDuration(duration);
    _deltaAngle = deltaAngles;
    _is3D = true;
    return true;
}

RotateBy* RotateBy::clone() const
{
    return _is3D ? create(_duration, _deltaAngle) : create(_duration, _deltaAngle.x, _deltaAngle.y);
}

RotateBy* RotateBy::reverse() const
{
    return _is3D ? create(_duration, Vec3(-_deltaAngle.x, -_deltaAngle.y, -_deltaAngle.z))
                 : create(_duration, -_deltaAngle.x, -_deltaAngle.y);
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    // The change isn't wrapped as in RotateTo: a delta of 720 makes two full turns.
    readStartAngles(target, _is3D, _startAngle);
}

void RotateBy::update(float t)
{
    if (_target)
        applyRotation(_target, _is3D, _startAngle, _deltaAngle, t);
}

// ---------------------------------------------------------------- MoveBy, MoveTo

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    return create(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

MoveBy* MoveBy::create(float duration, const Vec3& deltaPosition)
{
    return initAndAutorelease(new (std::nothrow) MoveBy(),
                              [&](MoveBy* action) { return action->initWithDuration(duration, deltaPosition); });
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    return initWithDuration(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

bool MoveBy::initWithDuration(float duration, const Vec3& deltaPosition)
{
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const
{
    return create(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const
{
    return create(_duration, Vec3(-_positionDelta.x, -_positionDelta.y, -_positionDelta.z));
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    // Equal at first, so the first update finds no foreign move unless the node was moved after
    // the start.
    _previousPosition = _startPosition = target->getPosition3D();
}

void MoveBy::update(float t)
{
    if (!_target)
        return;
    // Whatever moved the node since our last write shifts the rest of the path.
    const Vec3 current = _target->getPosition3D();
    // Say the start is 0, the delta 100 and the last write, at t 0.5, was 50. If something else
    // has moved the node to 60, the start becomes 10 and t 0.6 writes 70, so both moves count.
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec3 next = _startPosition + _positionDelta * t;
    _target->setPosition3D(next);
    // Has to be the value just written; otherwise the next update would take this action's own
    // step for a foreign move and add it twice.
    _previousPosition = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    // The goal's z is 0, so a node standing at another depth is moved to depth 0 as well.
    return create(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create(float duration, const Vec3& position)
{
    return initAndAutorelease(new (std::nothrow) MoveTo(),
                              [&](MoveTo* action) { return action->initWithDuration(duration, position); });
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    return initWithDuration(duration, Vec3(position.x, position.y, 0.0f));
}

bool MoveTo::initWithDuration(float duration, const Vec3& position)
{
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const
{
    return create(_duration, _endPosition);
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    // Worked out at each start, so the same action can run again from another place. MoveBy's
    // update does the rest, which means that a foreign move during the run also shifts the end
    // point by the same amount.
    _positionDelta = _endPosition - target->getPosition3D();
}

// ---------------------------------------------------------------- SkewTo, SkewBy

SkewTo* SkewTo::create(float duration, float skewX, float skewY)
{
    return initAndAutorelease(new (std::nothrow) SkewTo(),
                              [&](SkewTo* action) { return action->initWithDuration(duration, skewX, skewY); });
}

bool SkewTo::initWithDuration(float duration, float skewX, float skewY)
{
    ActionInterval::initWithDuration(duration);
    _endSkewX = skewX;
    _endSkewY = skewY;
    return true;
}

SkewTo* SkewTo::clone() const
{
    return create(_duration, _endSkewX, _endSkewY);
}

void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    _startSkewX = target->getSkewX();
    // X is reduced by 180 and Y by 360, so the same angles can take different ways. From 200 to 0,
    // X starts at 20 and changes by -20; Y stays at 200, and its change of -200 is corrected to
    // 160, ending at 360.
    wrapAngle(_startSkewX, _endSkewX, _deltaX, 180.0f);
    _startSkewY = target->getSkewY();
    wrapAngle(_startSkewY, _endSkewY, _deltaY, 360.0f);
}

void SkewTo::update(float t)
{
    if (!_target)
        return;
    _target->setSkewX(_startSkewX + _deltaX * t);
    _target->setSkewY(_startSkewY + _deltaY * t);
}

SkewBy* SkewBy::create(float duration, float deltaSkewX, float deltaSkewY)
{
    return initAndAutorelease(new (std::nothrow) SkewBy(), [&](SkewBy* action) {
        return action->initWithDuration(duration, deltaSkewX, deltaSkewY);
    });
}

bool SkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY)
{
    SkewTo::initWithDuration(duration, deltaSkewX, deltaSkewY);
    // The deltas are kept apart from the end values, which startWithTarget overwrites; clone and
    // reverse need them as given.
    _skewX = deltaSkewX;
    _skewY = deltaSkewY;
    return true;
}

SkewBy* SkewBy::clone() const
{
    return create(_duration, _skewX, _skewY);
}

SkewBy* SkewBy::reverse() const
{
    return create(_duration, -_skewX, -_skewY);
}

void SkewBy::startWithTarget(Node* target)
{
    SkewTo::startWithTarget(target);
    // The base start has just worked out a way to an absolute skew; these lines replace it and so
    // must follow that call. The start angles it reduced are kept: with an X skew of 200 and a
    // delta of 30, the run goes from 20 to 50.
    _deltaX = _skewX;
    _deltaY = _skewY;
    _endSkewX = _startSkewX + _deltaX;
    _endSkewY = _startSkewY + _deltaY;
}

// ---------------------------------------------------------------- JumpBy, JumpTo

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps)
{
    return initAndAutorelease(new (std::nothrow) JumpBy(), [&](JumpBy* action) {
        return action->initWithDuration(duration, position, height, jumps);
    });
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    // Refused before anything is stored. 0 is allowed and gives a straight move without an arc.
    if (jumps < 0) {
        log("JumpBy::initWithDuration error: Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _delta = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpBy* JumpBy::clone() const
{
    return create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const
{
    // The height keeps its sign, so the way back still hops in the same direction.
    return create(_duration, Vec2(-_delta.x, -_delta.y), _height, _jumps);
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    _previousPosition = _startPosition = target->getPosition();
}

void JumpBy::update(float t)
{
    if (!_target)
        return;
    const float frac = std::fmod(static_cast<float>(_jumps) * t, 1.0f);
    // frac runs from 0 to 1 within each jump, and 4 * height * frac * (1 - frac) is 0 at both ends
    // and reaches the height in the middle. With height 100 and 2 jumps, t 0.25 gives frac 0.5 and
    // an arc of 100, and t 0.5 is a landing. The vertical part of the move is added on top.
    const float y = (1.0f - frac) * (frac * (_height * 4.0f)) + _delta.y * t;
    const float x = _delta.x * t;
    const Vec2 current = _target->getPosition();
    // Takes up moves made by others since the last write, as in MoveBy::update.
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec2 next = _startPosition + Vec2(x, y);
    _target->setPosition(next);
    _previousPosition = next;
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    return initAndAutorelease(new (std::nothrow) JumpTo(), [&](JumpTo* action) {
        return action->initWithDuration(duration, position, height, jumps);
    });
}

bool JumpTo::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    if (jumps < 0) {
        log("JumpTo::initWithDuration error:Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    // _delta isn't set here because it depends on where the node stands; startWithTarget fills it
    // in.
    _endPosition = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpTo* JumpTo::clone() const
{
    return create(_duration, _endPosition, _height, _jumps);
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    // Uses the position that JumpBy::startWithTarget has just recorded, so the base call must come
    // first.
    _delta = _endPosition - _startPosition;
}

// ---------------------------------------------------------------- BezierBy, BezierTo

namespace {

float bezierAt(float a, float b, float c, float d, float t)
{
    // Weighs the four points by a cubic curve whose weights add up to 1. At t 0 the result is a,
    // at t 1 it is d, and at t 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so b and c pull the path
    // without lying on it.
    return std::pow(1.0f - t, 3.0f) * a + 3.0f * t * std::pow(1.0f - t, 2.0f) * b +
           3.0f * std::pow(t, 2.0f) * (1.0f - t) * c + std::pow(t, 3.0f) * d;
}

} // namespace

BezierBy* BezierBy::create(float duration, const BezierPoints& points)
{
    return initAndAutorelease(new (std::nothrow) BezierBy(),
                              [&](BezierBy* action) { return action->initWithDuration(duration, points); });
}

bool BezierBy::initWithDuration(float duration, const BezierPoints& points)
{
    ActionInterval::initWithDuration(duration);
    _config = points;
    return true;
}

BezierBy* BezierBy::clone() const
{
    return create(_duration, _config);
}

BezierBy* BezierBy::reverse() const
{
    BezierPoints reversed;
    reversed.endPosition = -_config.endPosition;
    // The control points swap places and are measured from the old end, where the way back begins.
    // With an end of (100, 0) and control points (20, 50) and (80, 50), the reverse has the end
    // (-100, 0) and control points (-20, 50) and (-80, 50).
    reversed.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    reversed.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    return create(_duration, reversed);
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    _previousPosition = _startPosition = target->getPosition();
}

void BezierBy::update(float t)
{
    if (!_target)
        return;
    // The first point is 0 because the curve is relative to the start; the node's position is
    // added below.
    const float x = bezierAt(0.0f, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t);
    const float y = bezierAt(0.0f, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t);
    const Vec2 current = _target->getPosition();
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec2 next = _startPosition + Vec2(x, y);
    _target->setPosition(next);
    _previousPosition = next;
}

BezierTo* BezierTo::create(float duration, const BezierPoints& points)
{
    return initAndAutorelease(new (std::nothrow) BezierTo(),
                              [&](BezierTo* action) { return action->initWithDuration(duration, points); });
}

bool BezierTo::initWithDuration(float duration, const BezierPoints& points)
{
    ActionInterval::initWithDuration(duration);
    _toConfig = points;
    return true;
}

BezierTo* BezierTo::clone() const
{
    return create(_duration, _toConfig);
}

void BezierTo::startWithTarget(Node* target)
{
    BezierBy::startWithTarget(target);
    // _toConfig keeps the absolute points, and the relative ones are derived from it at each
    // start. Subtracting in place would spoil a second run and clone, which copies the absolute
    // points.
    _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
    _config.endPosition = _toConfig.endPosition - _startPosition;
}

// ---------------------------------------------------------------- ScaleTo, ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    // Two factors leave z heading for 1, so a node with another z scale is changed on that axis
    // too.
    return create(duration, scaleX, scaleY, 1.0f);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return initAndAutorelease(new (std::nothrow) ScaleTo(), [&](ScaleTo* action) {
        return action->initWithDuration(duration, scaleX, scaleY, scaleZ);
    });
}

bool ScaleTo::initWithDuration(float duration, float scale)
{
    return initWithDuration(duration, scale, scale, scale);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY)
{
    return initWithDuration(duration, scaleX, scaleY, 1.0f);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY, float scaleZ)
{
    ActionInterval::initWithDuration(duration);
    _end = Vec3(scaleX, scaleY, scaleZ);
    return true;
}

ScaleTo* ScaleTo::clone() const
{
    return create(_duration, _end.x, _end.y, _end.z);
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return; // nothing to read from; the updates do nothing
    _start = Vec3(target->getScaleX(), target->getScaleY(), target->getScaleZ());
    // The difference makes the scale change evenly over the run: from 1 to 3, t 0.5 gives 2.
    _delta = _end - _start;
}

void ScaleTo::update(float t)
{
    if (!_target)
        return;
    _target->setScaleX(_start.x + _delta.x * t);
    _target->setScaleY(_start.y + _delta.y * t);
    _target->setScaleZ(_start.z + _delta.z * t);
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    // Here 1 is a factor, so z keeps the scale it has, unlike in the two-factor ScaleTo.
    return create(duration, scaleX, scaleY, 1.0f);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return initAndAutorelease(new (std::nothrow) ScaleBy(), [&](ScaleBy* action) {
        return action->initWithDuration(duration, scaleX, scaleY, scaleZ);
    });
}

ScaleBy* ScaleBy::clone() const
{
    return create(_duration, _end.x, _end.y, _end.z);
}

ScaleBy* ScaleBy::reverse() const
{
    // The way back multiplies by the inverse: a factor of 2 becomes 0.5, which returns a scale of
    // 6 to 3.
    return create(_duration, 1.0f / _end.x, 1.0f / _end.y, 1.0f / _end.z);
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    // _end holds factors here, so the difference set by the base start is replaced. A start of 2
    // and a factor of 3 give a delta of 4, ending at 6. _end itself must stay a factor, because
    // clone, reverse and the next start read it again.
    _delta = Vec3(_start.x * _end.x - _start.x, _start.y * _end.y - _start.y, _start.z * _end.z - _start.z);
}

} // namespace ge
