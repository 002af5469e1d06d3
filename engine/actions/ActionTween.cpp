#include "engine/actions/ActionTween.h"

#include "engine/scene/Node.h"

#include <new>

namespace ge {

ActionTween* ActionTween::create(float duration, const std::string& key, float from, float to)
{
    return initAndAutorelease(new (std::nothrow) ActionTween(),
                              [&](ActionTween* action) { return action->initWithDuration(duration, key, from, to); });
}

bool ActionTween::initWithDuration(float duration, const std::string& key, float from, float to)
{
    ActionInterval::initWithDuration(duration);
    _key = key;
    _from = from;
    _to = to;
    return true;
}

void ActionTween::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _delta = _to - _from;
}

void ActionTween::update(float t)
{
    if (auto* delegate = dynamic_cast<ActionTweenDelegate*>(_target))
        delegate->applyTweenValue(_to - _delta * (1.0f - t), _key);
}

} // namespace ge
