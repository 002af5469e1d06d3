#include "engine/actions/ActionInterval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

} // namespace ge
