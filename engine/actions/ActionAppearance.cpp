#include "engine/actions/ActionAppearance.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/scene/Node.h"

#include <cmath>
#include <new>

namespace ge {

// ---------------------------------------------------------------- Blink

Blink* Blink::create(float duration, int blinks)
{
    return initAndAutorelease(new (std::nothrow) Blink(),
                              [&](Blink* action) { return action->initWithDuration(duration, blinks); });
}

bool Blink::initWithDuration(float duration, int blinks)
{
    if (blinks < 0) {
        log("Blink::initWithDuration error:blinks should be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) // without one the updates and the stop do nothing
        _originalState = target->isVisible();
}

void Blink::stop()
{
    if (_target)
        _target->setVisible(_originalState);
    ActionInterval::stop();
}

void Blink::update(float t)
{
    if (!_target || isDone())
        return;
    const float slice = 1.0f / static_cast<float>(_times);
    const float m = std::fmod(t, slice);
    _target->setVisible(m > slice * 0.5f);
}

// ---------------------------------------------------------------- FadeTo, FadeIn, FadeOut

FadeTo* FadeTo::create(float duration, std::uint8_t opacity)
{
    return initAndAutorelease(new (std::nothrow) FadeTo(),
                              [&](FadeTo* action) { return action->initWithDuration(duration, opacity); });
}

namespace {

// A time of no number (an ease of a rate from a file can give one) leaves
// the value where it starts.
std::uint8_t lerpByte(std::uint8_t from, std::uint8_t to, float t)
{
    const int change = static_cast<int>(to) - static_cast<int>(from);
    return static_cast<std::uint8_t>(wholeNumber(static_cast<float>(from) + static_cast<float>(change) * t, from));
}

// Truncated and narrowed to the low 8 bits, without clamping.
std::uint8_t addWrapped(std::int16_t from, std::int16_t delta, float t)
{
    return static_cast<std::uint8_t>(wholeNumber(static_cast<float>(from) + static_cast<float>(delta) * t, from));
}

} // namespace

bool FadeTo::initWithDuration(float duration, std::uint8_t opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        _fromOpacity = target->getOpacity();
        _started = true;
    }
}

void FadeTo::update(float t)
{
    if (!_target)
        return;
    _target->setOpacity(lerpByte(_fromOpacity, _toOpacity, t));
}

namespace {

// Whether the chain of reverse partners from `partner` reaches `self`. Chains
// never close (this refusal keeps them open), so the walk ends.
bool leadsBackTo(const FadeTo* partner, const FadeTo* self)
{
    for (const FadeTo* at = partner; at;) {
        if (at == self)
            return true;
        if (const auto* in = dynamic_cast<const FadeIn*>(at))
            at = in->getReverseAction();
        else if (const auto* out = dynamic_cast<const FadeOut*>(at))
            at = out->getReverseAction();
        else
            at = nullptr;
    }
    return false;
}

} // namespace

FadeIn* FadeIn::create(float duration)
{
    return initAndAutorelease(new (std::nothrow) FadeIn(),
                              [&](FadeIn* action) { return action->initWithDuration(duration, 255); });
}

FadeIn::~FadeIn()
{
    if (_reverseAction)
        _reverseAction->release();
}

void FadeIn::setReverseAction(FadeTo* action)
{
    if (action != _reverseAction && !leadsBackTo(action, this))
        assignRetained(_reverseAction, action);
}

FadeTo* FadeIn::reverse() const
{
    FadeOut* action = FadeOut::create(_duration);
    if (action)
        action->setReverseAction(const_cast<FadeIn*>(this));
    return action;
}

void FadeIn::startWithTarget(Node* target)
{
    // Back to where the partner started; to the plain end while it has never run.
    _toOpacity = _reverseAction && _reverseAction->_started ? _reverseAction->_fromOpacity : 255;
    FadeTo::startWithTarget(target);
}

FadeOut* FadeOut::create(float duration)
{
    return initAndAutorelease(new (std::nothrow) FadeOut(),
                              [&](FadeOut* action) { return action->initWithDuration(duration, 0); });
}

FadeOut::~FadeOut()
{
    if (_reverseAction)
        _reverseAction->release();
}

void FadeOut::setReverseAction(FadeTo* action)
{
    if (action != _reverseAction && !leadsBackTo(action, this))
        assignRetained(_reverseAction, action);
}

FadeTo* FadeOut::reverse() const
{
    FadeIn* action = FadeIn::create(_duration);
    if (action)
        action->setReverseAction(const_cast<FadeOut*>(this));
    return action;
}

void FadeOut::startWithTarget(Node* target)
{
    _toOpacity = _reverseAction && _reverseAction->_started ? _reverseAction->_fromOpacity : 0;
    FadeTo::startWithTarget(target);
}

// ---------------------------------------------------------------- TintTo, TintBy

TintTo* TintTo::create(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return initAndAutorelease(new (std::nothrow) TintTo(),
                              [&](TintTo* action) { return action->initWithDuration(duration, red, green, blue); });
}

TintTo* TintTo::create(float duration, const Color3B& color)
{
    return create(duration, color.r, color.g, color.b);
}

bool TintTo::initWithDuration(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target)
        _from = target->getColor();
}

void TintTo::update(float t)
{
    if (_target)
        _target->setColor(
            Color3B(lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t), lerpByte(_from.b, _to.b, t)));
}

TintBy* TintBy::create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue)
{
    return initAndAutorelease(new (std::nothrow) TintBy(), [&](TintBy* action) {
        return action->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue);
    });
}

bool TintBy::initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue)
{
    ActionInterval::initWithDuration(duration);
    _deltaR = deltaRed;
    _deltaG = deltaGreen;
    _deltaB = deltaBlue;
    return true;
}

TintBy* TintBy::reverse() const
{
    return create(_duration, static_cast<std::int16_t>(-_deltaR), static_cast<std::int16_t>(-_deltaG),
                  static_cast<std::int16_t>(-_deltaB));
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target) {
        const Color3B& color = target->getColor();
        _fromR = color.r;
        _fromG = color.g;
        _fromB = color.b;
    }
}

void TintBy::update(float t)
{
    if (_target)
        _target->setColor(
            Color3B(addWrapped(_fromR, _deltaR, t), addWrapped(_fromG, _deltaG, t), addWrapped(_fromB, _deltaB, t)));
}

// ---------------------------------------------------------------- ReverseTime

ReverseTime* ReverseTime::create(FiniteTimeAction* action)
{
    FiniteTimeAction* copy = action ? action->clone() : nullptr;
    return initAndAutorelease(new (std::nothrow) ReverseTime(),
                              [&](ReverseTime* reverse) { return reverse->initWithAction(copy); });
}

ReverseTime::~ReverseTime()
{
    if (_other)
        _other->release();
}

bool ReverseTime::initWithAction(FiniteTimeAction* action)
{
    if (!action || action == _other) {
        log("ReverseTime::initWithAction error: action is null or action equal to _other");
        return false;
    }
    if (refusesParts("ReverseTime::initWithAction", {action}))
        return false;
    ActionInterval::initWithDuration(action->getDuration());
    setPart(_other, action);
    return true;
}

ReverseTime* ReverseTime::clone() const
{
    return _other ? create(_other->clone()) : nullptr;
}

ActionInterval* ReverseTime::reverse() const
{
    FiniteTimeAction* forward = _other ? _other->clone() : nullptr;
    if (!forward)
        return nullptr;
    if (auto* interval = dynamic_cast<ActionInterval*>(forward))
        return interval;
    // An instant action runs forwards as a sequence of itself alone.
    return Sequence::create(forward, nullptr);
}

void ReverseTime::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_other)
        startPart(_other, target);
}

void ReverseTime::stop()
{
    if (_other)
        stopPart(_other);
    ActionInterval::stop();
}

void ReverseTime::update(float t)
{
    if (_other)
        updatePart(_other, 1.0f - t);
}

// ---------------------------------------------------------------- TargetedAction

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action)
{
    return initAndAutorelease(new (std::nothrow) TargetedAction(),
                              [&](TargetedAction* targeted) { return targeted->initWithTarget(target, action); });
}

TargetedAction::~TargetedAction()
{
    if (_forcedTarget)
        _forcedTarget->release();
    if (_action)
        _action->release();
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action)
{
    if (!action || refusesParts("TargetedAction::initWithTarget", {action}))
        return false;
    ActionInterval::initWithDuration(action->getDuration());
    assignRetained(_forcedTarget, target);
    setPart(_action, action);
    return true;
}

void TargetedAction::setForcedTarget(Node* forcedTarget)
{
    if (forcedTarget != _forcedTarget)
        assignRetained(_forcedTarget, forcedTarget);
}

TargetedAction* TargetedAction::clone() const
{
    return create(_forcedTarget, _action->clone());
}

TargetedAction* TargetedAction::reverse() const
{
    FiniteTimeAction* reversed = _action->reverse();
    return reversed ? create(_forcedTarget, reversed) : nullptr;
}

void TargetedAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Without a forced target the inner action has nothing to run on.
    if (_forcedTarget)
        startPart(_action, _forcedTarget);
}

void TargetedAction::stop()
{
    if (_forcedTarget)
        stopPart(_action);
}

void TargetedAction::update(float t)
{
    if (_forcedTarget)
        updatePart(_action, t);
}

// ---------------------------------------------------------------- ActionFloat

ActionFloat* ActionFloat::create(float duration, float from, float to, const ActionFloatCallback& callback)
{
    return initAndAutorelease(new (std::nothrow) ActionFloat(), [&](ActionFloat* action) {
        return action->initWithDuration(duration, from, to, callback);
    });
}

bool ActionFloat::initWithDuration(float duration, float from, float to, const ActionFloatCallback& callback)
{
    ActionInterval::initWithDuration(duration);
    _from = from;
    _to = to;
    _callback = callback;
    return true;
}

void ActionFloat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _delta = _to - _from;
}

void ActionFloat::update(float t)
{
    if (_callback)
        _callback(_to - (1.0f - t) * _delta);
}

} // namespace ge
