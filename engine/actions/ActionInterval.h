#pragma once

#include "engine/actions/Action.h"
#include "engine/foundation/Vector.h"

#include <cstdarg>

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

// An empty action of duration 0 that pads a sequence or spawn of one action.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();
    ExtraAction* clone() const override { return create(); }
    ExtraAction* reverse() const override { return create(); }
    void step(float dt) override {}
    void update(float t) override {}

protected:
    ExtraAction() = default;
};

// Waits for its duration.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override { return create(_duration); }
    DelayTime* reverse() const override { return create(_duration); }
    void update(float t) override {}

protected:
    DelayTime() = default;
};

// Runs two actions one after the other; longer lists become left-nested pairs.
class Sequence : public ActionInterval {
public:
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    // A list ended by a null pointer.
    static Sequence* create(FiniteTimeAction* first, ...);
    static Sequence* createWithVariableList(FiniteTimeAction* first, va_list args);
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);
    ~Sequence() override;

    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    bool init(const Vector<FiniteTimeAction*>& actions);

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_actions[0], _actions[1]}; }

protected:
    Sequence() = default;

    FiniteTimeAction* _actions[2] = {nullptr, nullptr}; // retained
    float _split = 0.0f;
    int _last = -1;
};

// Runs two actions at once; the shorter one is padded with a delay.
class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    static Spawn* create(FiniteTimeAction* first, ...);
    static Spawn* createWithVariableList(FiniteTimeAction* first, va_list args);
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    bool init(const Vector<FiniteTimeAction*>& actions);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_one, _two}; }

protected:
    Spawn() = default;

    FiniteTimeAction* _one = nullptr; // retained
    FiniteTimeAction* _two = nullptr; // retained
};

// Runs an action a number of times.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;

    bool initWithAction(FiniteTimeAction* action, unsigned int times);
    FiniteTimeAction* getInnerAction() const { return _innerAction; }
    void setInnerAction(FiniteTimeAction* action);

    Repeat* clone() const override;
    Repeat* reverse() const override;
    bool isDone() const override { return _total == _times; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_innerAction}; }

protected:
    static constexpr unsigned int kMaxRunsPerUpdate = 4096;

    Repeat() = default;

    unsigned int _times = 0;
    unsigned int _total = 0;
    float _nextDt = 0.0f;
    bool _actionInstant = false;
    FiniteTimeAction* _innerAction = nullptr; // retained
};

// Runs an interval action again and again until it is removed.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;

    bool initWithAction(ActionInterval* action);
    ActionInterval* getInnerAction() const { return _innerAction; }
    void setInnerAction(ActionInterval* action);

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    std::array<Action*, 2> parts() const override { return {_innerAction}; }

protected:
    RepeatForever() = default;

    ActionInterval* _innerAction = nullptr; // retained
};

} // namespace ge
