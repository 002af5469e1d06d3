#pragma once

#include "engine/actions/ActionInterval.h"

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
class ActionTween : public ActionInterval {
public:
    static ActionTween* create(float duration, const std::string& key, float from, float to);
    bool initWithDuration(float duration, const std::string& key, float from, float to);

    ActionTween* clone() const override { return create(_duration, _key, _from, _to); }
    ActionTween* reverse() const override { return create(_duration, _key, _to, _from); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ActionTween() = default;

    std::string _key;
    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
};

} // namespace ge
