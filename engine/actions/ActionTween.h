#pragma once

#include "engine/actions/ActionAppearance.h"

#include <string>

namespace ge {

// A node that takes named float values from an ActionTween.
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void applyTweenValue(float value, const std::string& key) = 0;
};

// Animates a named float from one value to another and hands each value to
// its target; a target that is no ActionTweenDelegate is left alone.
class ActionTween : public ActionFloat {
public:
    static ActionTween* create(float duration, const std::string& key, float from, float to);
    bool initWithDuration(float duration, const std::string& key, float from, float to);

    ActionTween* clone() const override { return create(_duration, _key, _from, _to); }
    ActionTween* reverse() const override { return create(_duration, _key, _to, _from); }

protected:
    ActionTween() = default;

    std::string _key;
};

} // namespace ge
