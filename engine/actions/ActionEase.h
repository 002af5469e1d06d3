#pragma once

#include "engine/actions/ActionInterval.h"

#include <type_traits>

namespace ge {

// Wraps an interval action and hands it eased progress values; the inner
// action's own clock is not used.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    bool initWithAction(ActionInterval* action);
    virtual ActionInterval* getInnerAction() { return _inner; }

    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    std::array<Action*, 2> parts() const override { return {_inner}; }

protected:
    ActionEase() = default;
    // The curve parameter of the family (none here; rate or period below).
    float easeParameter() const { return 0.0f; }
    bool initEase(ActionInterval* action, float) { return initWithAction(action); }

    ActionInterval* _inner = nullptr; // retained
};

// Base of the rate eases; used directly it passes progress through.
class EaseRateAction : public ActionEase {
public:
    static EaseRateAction* create(ActionInterval* action, float rate);
    bool initWithAction(ActionInterval* action, float rate);
    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }

protected:
    EaseRateAction() = default;
    float easeParameter() const { return _rate; }
    bool initEase(ActionInterval* action, float rate) { return initWithAction(action, rate); }

    float _rate = 0.0f;
};

class EaseElastic : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float period = 0.3f);
    void setPeriod(float period) { _period = period; }
    float getPeriod() const { return _period; }

protected:
    EaseElastic() = default;
    float easeParameter() const { return _period; }
    bool initEase(ActionInterval* action, float period) { return initWithAction(action, period); }

    float _period = 0.3f;
};

class EaseBounce : public ActionEase {
protected:
    EaseBounce() = default;
};

// Eases along the cubic with the four coefficients given by setBezierParamer
// (all 0 until then).
class EaseBezierAction : public ActionEase {
public:
    static EaseBezierAction* create(ActionInterval* action);
    virtual void setBezierParamer(float p0, float p1, float p2, float p3);

    EaseBezierAction* clone() const override;
    EaseBezierAction* reverse() const override;
    void update(float t) override;

protected:
    EaseBezierAction() = default;

    float _p0 = 0.0f;
    float _p1 = 0.0f;
    float _p2 = 0.0f;
    float _p3 = 0.0f;
};

// The curve eases; their curves and reverses are one table.
enum class EaseKind {
    In,
    Out,
    InOut,
    ExponentialIn,
    ExponentialOut,
    ExponentialInOut,
    SineIn,
    SineOut,
    SineInOut,
    ElasticIn,
    ElasticOut,
    ElasticInOut,
    BounceIn,
    BounceOut,
    BounceInOut,
    BackIn,
    BackOut,
    BackInOut,
    QuadraticIn,
    QuadraticOut,
    QuadraticInOut,
    QuarticIn,
    QuarticOut,
    QuarticInOut,
    QuinticIn,
    QuinticOut,
    QuinticInOut,
    CircleIn,
    CircleOut,
    CircleInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    Count
};

// Whether the kind is one of the three (in, out, in-out) starting at first.
constexpr bool isEaseOfFamily(EaseKind kind, EaseKind first)
{
    return kind >= first && static_cast<int>(kind) <= static_cast<int>(first) + 2;
}

// The rate eases carry a rate, the elastic ones a period, the bounce ones
// their bounce curve; the rest are plain eases.
template <EaseKind K>
using EaseBaseOf = std::conditional_t<
    isEaseOfFamily(K, EaseKind::In), EaseRateAction,
    std::conditional_t<isEaseOfFamily(K, EaseKind::ElasticIn), EaseElastic,
                       std::conditional_t<isEaseOfFamily(K, EaseKind::BounceIn), EaseBounce, ActionEase>>>;

// One ease class per kind. The parameter is the rate of the rate eases and
// the period of the elastic ones (0.3 when omitted); the others ignore it.
template <EaseKind K>
class EaseCurveAction : public EaseBaseOf<K> {
public:
    static EaseCurveAction* create(ActionInterval* action);
    static EaseCurveAction* create(ActionInterval* action, float parameter);

    EaseCurveAction* clone() const override;
    ActionEase* reverse() const override;
    void update(float t) override;

protected:
    EaseCurveAction() = default;
};

using EaseIn = EaseCurveAction<EaseKind::In>;
using EaseOut = EaseCurveAction<EaseKind::Out>;
using EaseInOut = EaseCurveAction<EaseKind::InOut>;
using EaseExponentialIn = EaseCurveAction<EaseKind::ExponentialIn>;
using EaseExponentialOut = EaseCurveAction<EaseKind::ExponentialOut>;
using EaseExponentialInOut = EaseCurveAction<EaseKind::ExponentialInOut>;
using EaseSineIn = EaseCurveAction<EaseKind::SineIn>;
using EaseSineOut = EaseCurveAction<EaseKind::SineOut>;
using EaseSineInOut = EaseCurveAction<EaseKind::SineInOut>;
using EaseElasticIn = EaseCurveAction<EaseKind::ElasticIn>;
using EaseElasticOut = EaseCurveAction<EaseKind::ElasticOut>;
using EaseElasticInOut = EaseCurveAction<EaseKind::ElasticInOut>;
using EaseBounceIn = EaseCurveAction<EaseKind::BounceIn>;
using EaseBounceOut = EaseCurveAction<EaseKind::BounceOut>;
using EaseBounceInOut = EaseCurveAction<EaseKind::BounceInOut>;
using EaseBackIn = EaseCurveAction<EaseKind::BackIn>;
using EaseBackOut = EaseCurveAction<EaseKind::BackOut>;
using EaseBackInOut = EaseCurveAction<EaseKind::BackInOut>;
using EaseQuadraticActionIn = EaseCurveAction<EaseKind::QuadraticIn>;
using EaseQuadraticActionOut = EaseCurveAction<EaseKind::QuadraticOut>;
using EaseQuadraticActionInOut = EaseCurveAction<EaseKind::QuadraticInOut>;
using EaseQuarticActionIn = EaseCurveAction<EaseKind::QuarticIn>;
using EaseQuarticActionOut = EaseCurveAction<EaseKind::QuarticOut>;
using EaseQuarticActionInOut = EaseCurveAction<EaseKind::QuarticInOut>;
using EaseQuinticActionIn = EaseCurveAction<EaseKind::QuinticIn>;
using EaseQuinticActionOut = EaseCurveAction<EaseKind::QuinticOut>;
using EaseQuinticActionInOut = EaseCurveAction<EaseKind::QuinticInOut>;
using EaseCircleActionIn = EaseCurveAction<EaseKind::CircleIn>;
using EaseCircleActionOut = EaseCurveAction<EaseKind::CircleOut>;
using EaseCircleActionInOut = EaseCurveAction<EaseKind::CircleInOut>;
using EaseCubicActionIn = EaseCurveAction<EaseKind::CubicIn>;
using EaseCubicActionOut = EaseCurveAction<EaseKind::CubicOut>;
using EaseCubicActionInOut = EaseCurveAction<EaseKind::CubicInOut>;

} // namespace ge
