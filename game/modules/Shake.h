#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Vec2.h"

// Jitters its target around the position it had at the start, by a fresh
// random offset within the strength on each axis at every step, and puts the
// target back when it stops.
class Shake : public ge::ActionInterval {
public:
    static Shake* create(float duration, float strength);
    static Shake* create(float duration, float strengthX, float strengthY);

    Shake() = default;
    bool initWithDuration(float duration, float strengthX, float strengthY);

    float getStrengthX() const { return _strengthX; }
    float getStrengthY() const { return _strengthY; }

    Shake* clone() const override;
    Shake* reverse() const override;
    void startWithTarget(ge::Node* target) override;
    void stop() override;
    void update(float progress) override;

private:
    ge::Vec2 _initialPosition;
    float _strengthX = 0.0f;
    float _strengthY = 0.0f;
};
