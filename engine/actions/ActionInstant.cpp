/*
 * Implements the actions that do their whole work in a single update. Each create() hands a new
 * object and an initialising lambda to initAndAutorelease(); later step() calls update(), which
 * ignores t and acts on the target. CallFunc and CallFuncN go through the virtual execute()
 * instead, and may also retain a callback object, which must not lead back to the action itself.
 */
#include "engine/actions/ActionInstant.h"

#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

#include <new>

namespace ge {

Show* Show::create()
{
    // The nothrow form yields null instead of an exception when memory runs out.
    return initAndAutorelease(new (std::nothrow) Show(), [](Show*) { return true; });
}

ActionInstant* Show::reverse() const
{
    // Defined here because Hide is declared after Show in the header.
    return Hide::create();
}

void Show::update(float t)
{
    if (_target)
        _target->setVisible(true);
}

Hide* Hide::create()
{
    return initAndAutorelease(new (std::nothrow) Hide(), [](Hide*) { return true; });
}

void Hide::update(float t)
{
    if (_target)
        _target->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create()
{
    return initAndAutorelease(new (std::nothrow) ToggleVisibility(), [](ToggleVisibility*) { return true; });
}

void ToggleVisibility::update(float t)
{
    // Two runs restore the first state, which is why the reverse of a toggle is another toggle.
    if (_target)
        _target->setVisible(!_target->isVisible());
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    return initAndAutorelease(new (std::nothrow) RemoveSelf(),
                              [&](RemoveSelf* action) { return action->init(cleanup); });
}

bool RemoveSelf::init(bool cleanup)
{
    _isNeedCleanUp = cleanup;
    return true;
}

void RemoveSelf::update(float t)
{
    // The flag only selects the kind of removal; with false the node still leaves its parent.
    if (_target)
        _target->removeFromParentAndCleanup(_isNeedCleanUp);
}

FlipX* FlipX::create(bool flip)
{
    return initAndAutorelease(new (std::nothrow) FlipX(), [&](FlipX* action) { return action->initWithFlipX(flip); });
}

bool FlipX::initWithFlipX(bool flip)
{
    _flipX = flip;
    return true;
}

void FlipX::update(float t)
{
    // The cast gives null both for a missing target and for a node that is no Sprite, so one test
    // covers both. The flag is a final state, not a toggle: running FlipX(true) twice leaves the
    // sprite flipped.
    if (auto* sprite = dynamic_cast<Sprite*>(_target.get()))
        sprite->setFlippedX(_flipX);
}

FlipY* FlipY::create(bool flip)
{
    return initAndAutorelease(new (std::nothrow) FlipY(), [&](FlipY* action) { return action->initWithFlipY(flip); });
}

bool FlipY::initWithFlipY(bool flip)
{
    _flipY = flip;
    return true;
}

void FlipY::update(float t)
{
    if (auto* sprite = dynamic_cast<Sprite*>(_target.get()))
        sprite->setFlippedY(_flipY);
}

Place* Place::create(const Vec2& position)
{
    return initAndAutorelease(new (std::nothrow) Place(),
                              [&](Place* action) { return action->initWithPosition(position); });
}

bool Place::initWithPosition(const Vec2& position)
{
    _position = position;
    return true;
}

void Place::update(float t)
{
    // The old position is not recorded, so reverse() can only place the node here again.
    if (_target)
        _target->setPosition(_position);
}

// ---------------------------------------------------------------- CallFunc

CallFunc* CallFunc::create(const std::function<void()>& func)
{
    return initAndAutorelease(new (std::nothrow) CallFunc(), [&](CallFunc* action) {
        action->_function = func;
        return true;
    });
}

CallFunc::~CallFunc()
{
    if (_selectorTarget)
        _selectorTarget->release();
}

bool CallFunc::initWithTargetCallback(Ref* target)
{
    // Checked before anything changes, so a refused target leaves the old one in place. Null is
    // not refused.
    if (refusesTarget("CallFunc::initWithTargetCallback", target))
        return false;
    // Letting go of the old target may let go of the last reference to this
    // action (a target that held it).
    const KeepAlive keepThis(this);
    assignRetained(_selectorTarget, target);
    return true;
}

void CallFunc::setTargetCallback(Ref* target)
{
    // Setting the same target again returns before the check and logs nothing.
    if (target == _selectorTarget || refusesTarget("CallFunc::setTargetCallback", target))
        return;
    const KeepAlive keepThis(this);
    assignRetained(_selectorTarget, target);
}

bool CallFunc::refusesTarget(const char* caller, Ref* target) const
{
    // A kept target that is, or runs, this action would keep both alive for ever.
    const auto* action = dynamic_cast<const Action*>(target);
    // The cast finds targets that are actions: a Sequence containing this action is refused, while
    // a plain node gives null and passes.
    if (target != this && !(action && action->holds(this)))
        return false;
    log("%s error: the target is this action or runs it", caller);
    return true;
}

void CallFunc::execute()
{
    // Calling an empty std::function would throw, and clone() does create actions with an empty
    // one.
    if (_function)
        _function();
}

CallFunc* CallFunc::clone() const
{
    CallFunc* copy = create(nullptr);
    if (!copy)
        return nullptr;
    // The result needs no check: the copy is brand new, so the target can neither be it nor hold
    // it yet.
    if (_selectorTarget)
        copy->initWithTargetCallback(_selectorTarget);
    else
        copy->_function = _function;
    return copy;
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func)
{
    return initAndAutorelease(new (std::nothrow) CallFuncN(), [&](CallFuncN* action) {
        action->_functionN = func;
        return true;
    });
}

void CallFuncN::execute()
{
    // The target is passed on without a null test, so the function must cope with null if the
    // action is run before it has a target.
    if (_functionN)
        _functionN(_target);
}

CallFuncN* CallFuncN::clone() const
{
    // This create() is the CallFuncN one; the base clone() would return a plain CallFunc and lose
    // _functionN.
    CallFuncN* copy = create(nullptr);
    if (!copy)
        return nullptr;
    if (_selectorTarget)
        copy->initWithTargetCallback(_selectorTarget);
    else
        copy->_functionN = _functionN;
    return copy;
}

} // namespace ge
