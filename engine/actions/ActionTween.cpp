/*
 * Hands the values of a float range, together with the stored key, to the action's target.
 */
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
    _key = key;
    return ActionFloat::initWithDuration(duration, from, to, [this](float value) {
        // Looked up when a value arrives, as no target is known at init; the cast gives null
        // without a target too, and the value is then dropped.
        if (auto* delegate = dynamic_cast<ActionTweenDelegate*>(_target.get()))
            delegate->applyTweenValue(value, _key);
    });
}

} // namespace ge
