#pragma once

#include "engine/actions/Action.h"
#include "engine/foundation/Vec2.h"

#include <functional>

namespace ge {

// An action that takes effect in one step: step() updates with 1 and the
// action is done at once.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override { return nullptr; }
    ActionInstant* reverse() const override { return nullptr; }
    bool isDone() const override { return true; }
    void step(float dt) override { update(1.0f); }
    void update(float t) override {}

protected:
    ActionInstant() = default;
};

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override { return create(); }
    ActionInstant* reverse() const override;
    void update(float t) override;

protected:
    Show() = default;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override { return create(); }
    ActionInstant* reverse() const override { return Show::create(); }
    void update(float t) override;

protected:
    Hide() = default;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    ToggleVisibility* clone() const override { return create(); }
    ToggleVisibility* reverse() const override { return create(); }
    void update(float t) override;

protected:
    ToggleVisibility() = default;
};

// Removes its target from the parent (with cleanup unless told otherwise).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup);
    RemoveSelf* clone() const override { return create(_isNeedCleanUp); }
    RemoveSelf* reverse() const override { return create(_isNeedCleanUp); }
    void update(float t) override;

protected:
    RemoveSelf() = default;

    bool _isNeedCleanUp = true;
};

// Mirrors a sprite horizontally; on any other kind of node it does nothing.
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool flip);
    bool initWithFlipX(bool flip);
    FlipX* clone() const override { return create(_flipX); }
    FlipX* reverse() const override { return create(!_flipX); }
    void update(float t) override;

protected:
    FlipX() = default;

    bool _flipX = false;
};

// Mirrors a sprite vertically; on any other kind of node it does nothing.
class FlipY : public ActionInstant {
public:
    static FlipY* create(bool flip);
    bool initWithFlipY(bool flip);
    FlipY* clone() const override { return create(_flipY); }
    FlipY* reverse() const override { return create(!_flipY); }
    void update(float t) override;

protected:
    FlipY() = default;

    bool _flipY = false;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    bool initWithPosition(const Vec2& position);
    Place* clone() const override { return create(_position); }
    Place* reverse() const override { return clone(); }
    void update(float t) override;

protected:
    Place() = default;

    Vec2 _position;
};

// Calls a function. With a target-callback object set, a clone keeps the
// object and drops the function.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);
    ~CallFunc() override;

    bool initWithTargetCallback(Ref* target);
    virtual void execute();
    Ref* getTargetCallback() const { return _selectorTarget; }
    void setTargetCallback(Ref* target);

    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }
    void update(float t) override { execute(); }

protected:
    CallFunc() = default;
    bool refusesTarget(const char* caller, Ref* target) const;

    Ref* _selectorTarget = nullptr; // retained
    std::function<void()> _function;
};

// Calls a function with the node it runs on.
class CallFuncN : public CallFunc {
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);
    void execute() override;
    CallFuncN* clone() const override;

protected:
    CallFuncN() = default;

    std::function<void(Node*)> _functionN;
};

} // namespace ge
