#pragma once

#include "engine/actions/Action.h"

namespace ge {

// An action with a duration: turns the frame steps into a progress from 0 to
// 1 handed to update(). The first step after a start always updates with 0.
class ActionInterval : public FiniteTimeAction {
public:
    // The duration is at least the float epsilon (a NaN stays NaN).
    bool initWithDuration(float duration);

    float getElapsed() const { return _elapsed; }
    void setAmplitudeRate(float) {}
    float getAmplitudeRate() const { return 0.0f; }

    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }
    bool isDone() const override { return _elapsed >= _duration; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
};

} // namespace ge
