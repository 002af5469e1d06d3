/*
 * Drives the percentage of a ProgressTimer linearly with an action's progress. Both actions keep a
 * start and an end value and write the blend on each update; one reads its start from the timer
 * when it is started, the other is given it.
 */
#include "engine/actions/ActionProgressTimer.h"

#include "engine/scene/ProgressTimer.h"

#include <new>

namespace ge {

ProgressTo* ProgressTo::create(float duration, float percent)
{
    return initAndAutorelease(new (std::nothrow) ProgressTo(),
                              [&](ProgressTo* action) { return action->initWithDuration(duration, percent); });
}

bool ProgressTo::initWithDuration(float duration, float percent)
{
    ActionInterval::initWithDuration(duration);
    _to = percent;
    return true;
}

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Read at the start, not at creation, so a second run begins from wherever the timer then
    // stands.
    if (auto* timer = dynamic_cast<ProgressTimer*>(target))
        _from = timer->getPercentage();
}

void ProgressTo::update(float t)
{
    if (auto* timer = dynamic_cast<ProgressTimer*>(_target.get()))
        timer->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    return initAndAutorelease(new (std::nothrow) ProgressFromTo(), [&](ProgressFromTo* action) {
        return action->initWithDuration(duration, fromPercentage, toPercentage);
    });
}

bool ProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage)
{
    ActionInterval::initWithDuration(duration);
    _from = fromPercentage;
    _to = toPercentage;
    return true;
}

void ProgressFromTo::update(float t)
{
    // From 20 to 80, a t of 0.25 sets 20 + 60 * 0.25 = 35.
    if (auto* timer = dynamic_cast<ProgressTimer*>(_target.get()))
        timer->setPercentage(_from + (_to - _from) * t);
}

} // namespace ge
