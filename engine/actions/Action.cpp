/*
 * Keeps the target and run count that actions share, and implements two actions on top of them:
 * one passes scaled time to an inner action, the other moves its target against a followed node.
 * Calls into an inner action go through the part helpers, because it may run code that stops or
 * replaces its owner. A counter that changes with each start, stop or change of part shows whether
 * a run is still the same one. Parts form a tree, and links that would close a circle are refused
 * before they are made.
 */
#include "engine/actions/Action.h"

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/scene/Node.h"

#include <new>
#include <utility>

namespace ge {

std::string Action::getDescription() const
{
    return StringUtils::format("<Action | Tag = %d", _tag);
}

void Action::setTarget(Node* target)
{
    _target = target;
}

void Action::setOriginalTarget(Node* originalTarget)
{
    _originalTarget = originalTarget;
}

void Action::startWithTarget(Node* target)
{
    _originalTarget = target;
    _target = target;
    // Starting again, even on the same node, is a new run, so a call still under way from the
    // earlier one finds that its run has ended.
    ++_runs;
}

void Action::stop()
{
    _target.reset();
    // Parts a composite does not stop itself (one it is running through, an
    // endless one's round) end their run with it.
    endRun();
}

bool Action::holds(const Action* action) const
{
    // Parts nested too deep to tell are taken to hold it: the link is refused.
    const DepthGuard depth("Action::holds");
    // The guard turns false when the nesting is too deep.
    if (action == this || !depth)
        return true;
    for (const Action* part : parts())
        if (part && part->holds(action))
            return true;
    return false;
}

void Action::endRun()
{
    const DepthGuard depth("Action::endRun");
    // Counted before the depth check, so this action's run ends even where the walk into its parts
    // has to give up.
    ++_runs;
    if (!depth)
        return;
    for (Action* part : parts())
        if (part)
            part->endRun();
}

bool Action::refusesParts(const char* caller, std::initializer_list<const Action*> candidates) const
{
    for (const Action* part : candidates) {
        // Asking the part covers both cases: the part is this action itself, or it already runs
        // this action somewhere below. Null candidates pass.
        if (part && part->holds(this)) {
            log("%s error: the action would run itself", caller);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- Speed

Speed* Speed::create(ActionInterval* action, float speed)
{
    return initAndAutorelease(new (std::nothrow) Speed(),
                              [&](Speed* result) { return result->initWithAction(action, speed); });
}

Speed::~Speed()
{
    if (_innerAction)
        _innerAction->release();
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    if (!action) {
        log("Speed::initWithAction error: action is nullptr!");
        return false;
    }
    // Checked before anything is changed, so a refusal leaves the present inner action and speed
    // as they were.
    if (refusesParts("Speed::initWithAction", {action}))
        return false;
    setPart(_innerAction, action);
    _speed = speed;
    return true;
}

std::array<Action*, 2> Speed::parts() const
{
    // The second slot is filled with null, which is why walks over parts() test each entry.
    return {_innerAction};
}

void Speed::setInnerAction(ActionInterval* action)
{
    // Setting the same action again is skipped, because setPart() would end its run.
    if (_innerAction != action && !refusesParts("Speed::setInnerAction", {action}))
        setPart(_innerAction, action);
}

Speed* Speed::clone() const
{
    // The inner action is cloned too, so the two never step the same one. If its clone is null,
    // initWithAction() turns it down.
    return _innerAction ? create(_innerAction->clone(), _speed) : nullptr;
}

Speed* Speed::reverse() const
{
    return _innerAction ? create(_innerAction->reverse(), _speed) : nullptr;
}

void Speed::startWithTarget(Node* target)
{
    if (!target || !_innerAction) {
        log("Speed::startWithTarget error: target(%p) or _innerAction(%p) is nullptr!", static_cast<void*>(target),
            static_cast<void*>(_innerAction));
        return;
    }
    // Own state first: starting the part may run a script that stops this action, and setting the
    // target afterwards would undo that stop.
    Action::startWithTarget(target);
    startPart(_innerAction, target);
}

void Speed::step(float dt)
{
    if (_innerAction)
        stepPart(_innerAction, dt * _speed);
}

bool Speed::isDone() const
{
    return !_innerAction || _innerAction->isDone();
}

void Speed::stop()
{
    // The inner action is stopped while this one still has its target; the base then clears it and
    // ends the runs.
    if (_innerAction)
        stopPart(_innerAction);
    Action::stop();
}

// ---------------------------------------------------------------- Follow

namespace {

float clampBetween(float value, float a, float b)
{
    // Takes the bounds in either order: 5 between 10 and 0 stays 5.
    if (a > b)
        std::swap(a, b);
    if (value < a)
        return a;
    return value < b ? value : b;
}

} // namespace

Follow* Follow::create(Node* followedNode, const Rect& rect)
{
    return createWithOffset(followedNode, 0.0f, 0.0f, rect);
}

Follow* Follow::createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect)
{
    return initAndAutorelease(new (std::nothrow) Follow(), [&](Follow* follow) {
        return follow->initWithTargetAndOffset(followedNode, xOffset, yOffset, rect);
    });
}

Follow::~Follow()
{
    if (_followedNode)
        _followedNode->release();
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect)
{
    return initWithTargetAndOffset(followedNode, 0.0f, 0.0f, rect);
}

bool Follow::initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect)
{
    if (!followedNode) {
        log("Follow::initWithTarget error: followedNode is nullptr!");
        return false;
    }
    assignRetained(_followedNode, followedNode);
    _worldRect = rect;
    _boundarySet = !rect.equals(Rect::ZERO);
    _boundaryFullyCovered = false;

    const Size winSize = Director::getInstance()->getWinSize();
    _fullScreenSize.set(winSize.width, winSize.height);
    // The offset is folded into the middle of the screen, so step() needs a single subtraction.
    _halfScreenSize.set(winSize.width * 0.5f + xOffset, winSize.height * 0.5f + yOffset);
    _offsetX = xOffset;
    _offsetY = yOffset;

    if (_boundarySet) {
        // These limit the target's position, not the followed node's, hence the minus signs. A
        // world from 0 to 2000 on a screen 800 wide lets x run from -1200 to 0; a node at 1900
        // asks for 400 - 1900 = -1500 and gets -1200.
        _leftBoundary = -((rect.origin.x + rect.size.width) - _fullScreenSize.x);
        _rightBoundary = -rect.origin.x;
        _topBoundary = -rect.origin.y;
        _bottomBoundary = -((rect.origin.y + rect.size.height) - _fullScreenSize.y);

        // A world narrower than the screen pins the target to the middle.
        if (_rightBoundary < _leftBoundary)
            _leftBoundary = _rightBoundary = (_leftBoundary + _rightBoundary) * 0.5f;
        // A world 400 high from 0 on a screen 600 high gives bottom 200 and top 0, and both become
        // 100.
        if (_topBoundary < _bottomBoundary)
            _topBoundary = _bottomBoundary = (_topBoundary + _bottomBoundary) * 0.5f;

        // With no room to move on either axis, step() leaves the target where it is.
        if (_topBoundary == _bottomBoundary && _leftBoundary == _rightBoundary)
            _boundaryFullyCovered = true;
    }
    return true;
}

Follow* Follow::clone() const
{
    // Goes through the init again, so the limits are worked out from the window size at the time
    // of cloning.
    return createWithOffset(_followedNode, _offsetX, _offsetY, _worldRect);
}

Follow* Follow::reverse() const
{
    return clone();
}

void Follow::step(float dt)
{
    // A script may step it before it runs on a node.
    if (!_target)
        return;
    const Vec2 followed = _followedNode->getPosition();
    // The target moves opposite to the followed node: on an 800 x 600 screen without offset, a
    // node at (500, 300) puts it at (-100, 0).
    if (!_boundarySet) {
        _target->setPosition(_halfScreenSize - followed);
        return;
    }
    if (_boundaryFullyCovered)
        return;
    const Vec2 p = _halfScreenSize - followed;
    _target->setPosition(clampBetween(p.x, _leftBoundary, _rightBoundary),
                         clampBetween(p.y, _bottomBoundary, _topBoundary));
}

bool Follow::isDone() const
{
    // Ends when the followed node stops running. The pointer is not tested, so a successful init
    // must come first.
    return !_followedNode->isRunning();
}

} // namespace ge
