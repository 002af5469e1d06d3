#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Color.h"

#include <cstdint>
#include <functional>

namespace ge {

// Hides the node in the first half of each slice and shows it in the second;
// the visibility the node had at start comes back when the blink stops.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, int blinks);
    bool initWithDuration(float duration, int blinks);

    Blink* clone() const override { return create(_duration, _times); }
    Blink* reverse() const override { return create(_duration, _times); }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Blink() = default;

    int _times = 0;
    bool _originalState = false;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    bool initWithDuration(float duration, std::uint8_t opacity);

    FadeTo* clone() const override { return create(_duration, _toOpacity); }
    FadeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    friend class FadeIn;
    friend class FadeOut;
    FadeTo() = default;

    std::uint8_t _toOpacity = 0;
    std::uint8_t _fromOpacity = 0;
    bool _started = false;
};

// Fades to 255, or back to the opacity its reverse partner started from.
// The partner is held by a counted reference, so a reverse run on its own
// never reads a destroyed action.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    ~FadeIn() override;
    // Refused when the partner's chain of partners leads back here: the
    // actions would keep each other alive.
    void setReverseAction(FadeTo* action);
    FadeTo* getReverseAction() const { return _reverseAction; }

    FadeIn* clone() const override { return create(_duration); }
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeIn() = default;

    FadeTo* _reverseAction = nullptr; // retained
};

// Fades to 0, or back to the opacity its reverse partner started from.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    ~FadeOut() override;
    // Refused when the partner's chain of partners leads back here: the
    // actions would keep each other alive.
    void setReverseAction(FadeTo* action);
    FadeTo* getReverseAction() const { return _reverseAction; }

    FadeOut* clone() const override { return create(_duration); }
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeOut() = default;

    FadeTo* _reverseAction = nullptr; // retained
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);
    bool initWithDuration(float duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    TintTo* clone() const override { return create(_duration, _to); }
    TintTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintTo() = default;

    Color3B _to;
    Color3B _from;
};

// Adds to the colour components; a component passing 255 wraps to its low
// 8 bits (200 + 100 gives 44), as stored animations expect.
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);
    bool initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);

    TintBy* clone() const override { return create(_duration, _deltaR, _deltaG, _deltaB); }
    TintBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintBy() = default;

    std::int16_t _deltaR = 0, _deltaG = 0, _deltaB = 0;
    std::int16_t _fromR = 0, _fromG = 0, _fromB = 0;
};

// Runs a copy of an action backwards.
class ReverseTime : public ActionInterval {
public:
    static ReverseTime* create(FiniteTimeAction* action);
    ~ReverseTime() override;
    bool initWithAction(FiniteTimeAction* action);

    ReverseTime* clone() const override;
    // A copy of the inner action, running forwards (null for an instant one).
    ActionInterval* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_other}; }

protected:
    ReverseTime() = default;

    FiniteTimeAction* _other = nullptr; // retained
};

// Runs an action on another node than its own target.
class TargetedAction : public ActionInterval {
public:
    static TargetedAction* create(Node* target, FiniteTimeAction* action);
    ~TargetedAction() override;
    bool initWithTarget(Node* target, FiniteTimeAction* action);

    Node* getForcedTarget() const { return _forcedTarget; }
    void setForcedTarget(Node* forcedTarget);

    TargetedAction* clone() const override;
    // Null when the inner action has no reverse.
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_action}; }

protected:
    TargetedAction() = default;

    FiniteTimeAction* _action = nullptr; // retained
    Node* _forcedTarget = nullptr; // retained
};

// Hands an interpolated number to a callback.
class ActionFloat : public ActionInterval {
public:
    using ActionFloatCallback = std::function<void(float value)>;

    static ActionFloat* create(float duration, float from, float to, const ActionFloatCallback& callback);
    bool initWithDuration(float duration, float from, float to, const ActionFloatCallback& callback);

    ActionFloat* clone() const override { return create(_duration, _from, _to, _callback); }
    ActionFloat* reverse() const override { return create(_duration, _to, _from, _callback); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ActionFloat() = default;

    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
    ActionFloatCallback _callback;
};

} // namespace ge
