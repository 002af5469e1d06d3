#include "engine/actions/ActionInterval.h"

#include "engine/actions/ActionInstant.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace ge {

bool ActionInterval::initWithDuration(float duration)
{
    _duration = std::max(duration, FLT_EPSILON);
    _elapsed = 0.0f;
    _firstTick = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

void ActionInterval::step(float dt)
{
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    float progress = _elapsed / _duration;
    if (progress <= 0.0f)
        progress = 0.0f;
    else if (progress >= 1.0f || std::isnan(progress))
        progress = 1.0f;
    update(progress);
}

// ---------------------------------------------------------------- ExtraAction, DelayTime

ExtraAction* ExtraAction::create()
{
    return initAndAutorelease(new (std::nothrow) ExtraAction(), [](ExtraAction*) { return true; });
}

DelayTime* DelayTime::create(float duration)
{
    return initAndAutorelease(new (std::nothrow) DelayTime(),
                              [&](DelayTime* delay) { return delay->initWithDuration(duration); });
}

// ---------------------------------------------------------------- list folding

namespace {

// Folds a null-ended list from the left into pairs made by makePair; a single
// action is paired with an ExtraAction.
template <class T, class MakePair>
T* foldList(FiniteTimeAction* first, va_list args, MakePair makePair)
{
    if (!first)
        return nullptr;
    FiniteTimeAction* next = va_arg(args, FiniteTimeAction*);
    if (!next)
        return makePair(first, ExtraAction::create());
    T* pair = makePair(first, next);
    while (pair && (next = va_arg(args, FiniteTimeAction*)))
        pair = makePair(pair, next);
    return pair;
}

// Builds ((a1, a2), ...), a(n-1)) with makePair and answers the last two for
// the caller's own initialisation; false for an empty vector.
template <class MakePair>
bool foldVector(const Vector<FiniteTimeAction*>& actions, MakePair makePair, FiniteTimeAction** one,
                FiniteTimeAction** two)
{
    if (actions.empty())
        return false;
    if (actions.size() == 1) {
        *one = actions.at(0);
        *two = ExtraAction::create();
        return true;
    }
    FiniteTimeAction* pair = actions.at(0);
    for (std::size_t i = 1; i + 1 < actions.size() && pair; ++i)
        pair = makePair(pair, actions.at(i));
    *one = pair;
    *two = actions.back();
    return true;
}

} // namespace

// ---------------------------------------------------------------- Sequence

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return initAndAutorelease(new (std::nothrow) Sequence(),
                              [&](Sequence* sequence) { return sequence->initWithTwoActions(one, two); });
}

Sequence* Sequence::create(FiniteTimeAction* first, ...)
{
    va_list args;
    va_start(args, first);
    Sequence* result = createWithVariableList(first, args);
    va_end(args);
    return result;
}

Sequence* Sequence::createWithVariableList(FiniteTimeAction* first, va_list args)
{
    return foldList<Sequence>(first, args, &Sequence::createWithTwoActions);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions)
{
    return initAndAutorelease(new (std::nothrow) Sequence(),
                              [&](Sequence* sequence) { return sequence->init(actions); });
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* action : _actions)
        if (action)
            action->release();
}

bool Sequence::init(const Vector<FiniteTimeAction*>& actions)
{
    FiniteTimeAction* one = nullptr;
    FiniteTimeAction* two = nullptr;
    return foldVector(actions, &Sequence::createWithTwoActions, &one, &two) && initWithTwoActions(one, two);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    if (refusesParts("Sequence::initWithTwoActions", {one, two}))
        return false;
    // Given its own parts swapped, the first store would let go of the only
    // reference to the second part.
    const KeepAlive keepOne(one), keepTwo(two);
    ActionInterval::initWithDuration(one->getDuration() + two->getDuration());
    setPart(_actions[0], one);
    setPart(_actions[1], two);
    // A running sequence goes on with the new parts from their starts.
    if (_duration > FLT_EPSILON)
        _split = one->getDuration() / _duration;
    _last = -1;
    return true;
}

Sequence* Sequence::clone() const
{
    if (!_actions[0] || !_actions[1])
        return nullptr;
    return create(_actions[0]->clone(), _actions[1]->clone(), nullptr);
}

Sequence* Sequence::reverse() const
{
    if (!_actions[0] || !_actions[1])
        return nullptr;
    FiniteTimeAction* second = _actions[1]->reverse();
    return createWithTwoActions(second, _actions[0]->reverse());
}

void Sequence::startWithTarget(Node* target)
{
    if (!target) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    if (_duration > FLT_EPSILON)
        _split = _actions[0]->getDuration() / _duration;
    ActionInterval::startWithTarget(target);
    _last = -1;
}

void Sequence::stop()
{
    if (_last != -1 && _actions[_last])
        stopPart(_actions[_last]);
    ActionInterval::stop();
}

void Sequence::update(float t)
{
    if (!_target)
        return;
    int found;
    float newT;
    // Each part may end this run (a callback that stops, removes or restarts
    // this sequence): the update then goes no further.
    if (t < _split) {
        found = 0;
        newT = _split != 0.0f ? t / _split : 1.0f;
        // Moving backwards: the second action goes back to its start.
        if (_last == 1 && !(updatePart(_actions[1], 0.0f) && stopPart(_actions[1])))
            return;
    } else {
        found = 1;
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
        // The first frame already lies in the second half: run the first action through.
        if (_last == -1 && !startPart(_actions[0], _target))
            return;
        if (_last != 1 && !(updatePart(_actions[0], 1.0f) && stopPart(_actions[0])))
            return;
    }
    if (found == _last && _actions[found]->isDone())
        return;
    if (found != _last && !startPart(_actions[found], _target))
        return;
    // Recorded first: a callback in the part may start this sequence afresh.
    _last = found;
    updatePart(_actions[found], newT);
}

// ---------------------------------------------------------------- Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    return initAndAutorelease(new (std::nothrow) Spawn(),
                              [&](Spawn* spawn) { return spawn->initWithTwoActions(one, two); });
}

Spawn* Spawn::create(FiniteTimeAction* first, ...)
{
    va_list args;
    va_start(args, first);
    Spawn* result = createWithVariableList(first, args);
    va_end(args);
    return result;
}

Spawn* Spawn::createWithVariableList(FiniteTimeAction* first, va_list args)
{
    return foldList<Spawn>(first, args, &Spawn::createWithTwoActions);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions)
{
    return initAndAutorelease(new (std::nothrow) Spawn(), [&](Spawn* spawn) { return spawn->init(actions); });
}

Spawn::~Spawn()
{
    if (_one)
        _one->release();
    if (_two)
        _two->release();
}

bool Spawn::init(const Vector<FiniteTimeAction*>& actions)
{
    FiniteTimeAction* one = nullptr;
    FiniteTimeAction* two = nullptr;
    return foldVector(actions, &Spawn::createWithTwoActions, &one, &two) && initWithTwoActions(one, two);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two)
{
    if (!one || !two) {
        log("Spawn::initWithTwoActions error: action is nullptr!");
        return false;
    }
    if (refusesParts("Spawn::initWithTwoActions", {one, two}))
        return false;
    // Given its own parts swapped, the first store would let go of the only
    // reference to the second part.
    const KeepAlive keepOne(one), keepTwo(two);
    const float d1 = one->getDuration();
    const float d2 = two->getDuration();
    ActionInterval::initWithDuration(d1 < d2 ? d2 : d1);
    // The shorter part waits out the rest of the spawn.
    if (d1 > d2)
        two = Sequence::createWithTwoActions(two, DelayTime::create(d1 - d2));
    else if (d1 < d2)
        one = Sequence::createWithTwoActions(one, DelayTime::create(d2 - d1));
    setPart(_one, one);
    setPart(_two, two);
    return true;
}

Spawn* Spawn::clone() const
{
    if (!_one || !_two)
        return nullptr;
    return createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse() const
{
    if (!_one || !_two)
        return nullptr;
    return createWithTwoActions(_one->reverse(), _two->reverse());
}

void Spawn::startWithTarget(Node* target)
{
    if (!target) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_one || !_two) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    if (startPart(_one, target))
        startPart(_two, target);
}

void Spawn::stop()
{
    if (_one)
        stopPart(_one);
    if (_two)
        stopPart(_two);
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    // The first part may end this run: the second then stays where it is.
    if (_one && !updatePart(_one, t))
        return;
    if (_two)
        updatePart(_two, t);
}

// ---------------------------------------------------------------- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    return initAndAutorelease(new (std::nothrow) Repeat(),
                              [&](Repeat* repeat) { return repeat->initWithAction(action, times); });
}

Repeat::~Repeat()
{
    if (_innerAction)
        _innerAction->release();
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (!action || refusesParts("Repeat::initWithAction", {action}))
        return false;
    ActionInterval::initWithDuration(static_cast<float>(times) * action->getDuration());
    _times = times;
    setPart(_innerAction, action);
    _actionInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
    _total = 0;
    return true;
}

void Repeat::setInnerAction(FiniteTimeAction* action)
{
    if (_innerAction != action && !refusesParts("Repeat::setInnerAction", {action}))
        setPart(_innerAction, action);
}

Repeat* Repeat::clone() const
{
    return _innerAction ? create(_innerAction->clone(), _times) : nullptr;
}

Repeat* Repeat::reverse() const
{
    return _innerAction ? create(_innerAction->reverse(), _times) : nullptr;
}

void Repeat::startWithTarget(Node* target)
{
    _total = 0;
    ActionInterval::startWithTarget(target);
    // An inner action taken away by setInnerAction(nullptr) leaves nothing to run.
    if (!_innerAction)
        return;
    _nextDt = _innerAction->getDuration() / _duration;
    startPart(_innerAction, target);
}

void Repeat::stop()
{
    if (_innerAction)
        stopPart(_innerAction);
    ActionInterval::stop();
}

void Repeat::update(float t)
{
    if (!_innerAction)
        return;
    if (t < _nextDt || std::isnan(t)) {
        updatePart(_innerAction, std::fmod(t * static_cast<float>(_times), 1.0f));
        return;
    }
    const float slice = _innerAction->getDuration() / _duration;
    // A callback in the inner action may stop, remove or start this repeat
    // afresh: the count and the inner action then belong to another run, and
    // the update goes no further.
    // An instant or very short inner action asked to run billions of times
    // would stall the frame: past a bound, the rest waits for the next frames
    // (the repeat is not done until its count is).
    unsigned int ranNow = 0;
    while (_total < _times) {
        if (ranNow++ == kMaxRunsPerUpdate)
            return;
        if (!updatePart(_innerAction, 1.0f))
            return;
        ++_total;
        if (!(stopPart(_innerAction) && startPart(_innerAction, _target)))
            return;
        _nextDt = slice * static_cast<float>(_total + 1);
        if (t < _nextDt)
            break;
    }
    if (std::fabs(t - 1.0f) < FLT_EPSILON && _total < _times) {
        if (!updatePart(_innerAction, 1.0f))
            return;
        ++_total;
    }
    if (_actionInstant)
        return;
    if (_total == _times) {
        stopPart(_innerAction);
        return;
    }
    // The progress inside the repetition just begun, in the inner action's own
    // units, so that crossing a boundary does not make the inner action jump.
    const float into = t - (_nextDt - slice);
    updatePart(_innerAction, slice > 0.0f ? into / slice : into);
}

// ---------------------------------------------------------------- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    return initAndAutorelease(new (std::nothrow) RepeatForever(),
                              [&](RepeatForever* repeat) { return repeat->initWithAction(action); });
}

RepeatForever::~RepeatForever()
{
    if (_innerAction)
        _innerAction->release();
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("RepeatForever::initWithAction error:action is nullptr!");
        return false;
    }
    if (refusesParts("RepeatForever::initWithAction", {action}))
        return false;
    setPart(_innerAction, action);
    return true;
}

void RepeatForever::setInnerAction(ActionInterval* action)
{
    if (_innerAction != action && !refusesParts("RepeatForever::setInnerAction", {action}))
        setPart(_innerAction, action);
}

RepeatForever* RepeatForever::clone() const
{
    return _innerAction ? create(_innerAction->clone()) : nullptr;
}

RepeatForever* RepeatForever::reverse() const
{
    return _innerAction ? create(_innerAction->reverse()) : nullptr;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_innerAction)
        startPart(_innerAction, target);
}

void RepeatForever::step(float dt)
{
    // A callback in a round may stop, remove or start this action afresh: the
    // step then goes no further.
    if (!_innerAction || !stepPart(_innerAction, dt) || !_innerAction->isDone())
        return;
    const float duration = _innerAction->getDuration();
    float diff = _innerAction->getElapsed() - duration;
    if (diff > duration)
        diff = std::fmod(diff, duration);
    if (startPart(_innerAction, _target) && stepPart(_innerAction, 0.0f))
        stepPart(_innerAction, diff);
}

} // namespace ge
