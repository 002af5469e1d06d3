#include "engine/actions/ActionEase.h"

#include "engine/actions/TweenFunction.h"
#include "engine/foundation/Log.h"

#include <array>
#include <new>
#include <utility>

namespace ge {

ActionEase::~ActionEase()
{
    if (_inner)
        _inner->release();
}

bool ActionEase::initWithAction(ActionInterval* action)
{
    if (!action || refusesParts("ActionEase::initWithAction", {action}))
        return false;
    ActionInterval::initWithDuration(action->getDuration());
    setPart(_inner, action);
    return true;
}

void ActionEase::startWithTarget(Node* target)
{
    if (!target || !_inner) {
        log("ActionEase::startWithTarget error: target or _inner is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    startPart(_inner, target);
}

void ActionEase::stop()
{
    if (_inner)
        stopPart(_inner);
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    if (_inner)
        updatePart(_inner, t);
}

EaseRateAction* EaseRateAction::create(ActionInterval* action, float rate)
{
    return initAndAutorelease(new (std::nothrow) EaseRateAction(),
                              [&](EaseRateAction* ease) { return ease->initWithAction(action, rate); });
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    if (!ActionEase::initWithAction(action))
        return false;
    _rate = rate;
    return true;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    if (!ActionEase::initWithAction(action))
        return false;
    _period = period;
    return true;
}

// ---------------------------------------------------------------- EaseBezierAction

EaseBezierAction* EaseBezierAction::create(ActionInterval* action)
{
    return initAndAutorelease(new (std::nothrow) EaseBezierAction(),
                              [&](EaseBezierAction* ease) { return ease->initWithAction(action); });
}

void EaseBezierAction::setBezierParamer(float p0, float p1, float p2, float p3)
{
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

EaseBezierAction* EaseBezierAction::clone() const
{
    EaseBezierAction* copy = _inner ? create(_inner->clone()) : nullptr;
    if (copy)
        copy->setBezierParamer(_p0, _p1, _p2, _p3);
    return copy;
}

EaseBezierAction* EaseBezierAction::reverse() const
{
    EaseBezierAction* reversed = _inner ? create(_inner->reverse()) : nullptr;
    if (reversed)
        reversed->setBezierParamer(_p3, _p2, _p1, _p0);
    return reversed;
}

void EaseBezierAction::update(float t)
{
    if (_inner)
        updatePart(_inner, easing::bezierAt(_p0, _p1, _p2, _p3, t));
}

// ---------------------------------------------------------------- the curve eases

namespace {

// What a reverse does with the parameter.
enum class ReverseParameter {
    Same,
    Reciprocal
};

struct EaseSpec {
    float (*curve)(float t, float parameter);
    EaseKind reverse;
    ReverseParameter parameter;
    float defaultParameter;
};

template <float (*F)(float)>
float plainCurve(float t, float)
{
    return F(t);
}

template <float (*F)(float, float)>
float parameterCurve(float t, float parameter)
{
    return F(t, parameter);
}

using K = EaseKind;
constexpr ReverseParameter kSame = ReverseParameter::Same;

// Indexed by EaseKind. The exponential, sine, elastic, bounce and back
// families swap in and out when reversed; the rate family keeps its class and
// inverts the rate of in and out; the polynomial and circle families keep their class.
constexpr EaseSpec kSpecs[] = {
    {parameterCurve<easing::rateIn>, K::In, ReverseParameter::Reciprocal, 1.0f},
    {parameterCurve<easing::rateOut>, K::Out, ReverseParameter::Reciprocal, 1.0f},
    {parameterCurve<easing::rateInOut>, K::InOut, kSame, 1.0f},
    {plainCurve<easing::expoIn>, K::ExponentialOut, kSame, 0.0f},
    {plainCurve<easing::expoOut>, K::ExponentialIn, kSame, 0.0f},
    {plainCurve<easing::expoInOut>, K::ExponentialInOut, kSame, 0.0f},
    {plainCurve<easing::sineIn>, K::SineOut, kSame, 0.0f},
    {plainCurve<easing::sineOut>, K::SineIn, kSame, 0.0f},
    {plainCurve<easing::sineInOut>, K::SineInOut, kSame, 0.0f},
    {parameterCurve<easing::elasticIn>, K::ElasticOut, kSame, 0.3f},
    {parameterCurve<easing::elasticOut>, K::ElasticIn, kSame, 0.3f},
    {parameterCurve<easing::elasticInOut>, K::ElasticInOut, kSame, 0.3f},
    {plainCurve<easing::bounceIn>, K::BounceOut, kSame, 0.0f},
    {plainCurve<easing::bounceOut>, K::BounceIn, kSame, 0.0f},
    {plainCurve<easing::bounceInOut>, K::BounceInOut, kSame, 0.0f},
    {plainCurve<easing::backIn>, K::BackOut, kSame, 0.0f},
    {plainCurve<easing::backOut>, K::BackIn, kSame, 0.0f},
    {plainCurve<easing::backInOut>, K::BackInOut, kSame, 0.0f},
    {plainCurve<easing::quadIn>, K::QuadraticIn, kSame, 0.0f},
    {plainCurve<easing::quadOut>, K::QuadraticOut, kSame, 0.0f},
    {plainCurve<easing::quadInOut>, K::QuadraticInOut, kSame, 0.0f},
    {plainCurve<easing::quartIn>, K::QuarticIn, kSame, 0.0f},
    {plainCurve<easing::quartOut>, K::QuarticOut, kSame, 0.0f},
    {plainCurve<easing::quartInOut>, K::QuarticInOut, kSame, 0.0f},
    {plainCurve<easing::quintIn>, K::QuinticIn, kSame, 0.0f},
    {plainCurve<easing::quintOut>, K::QuinticOut, kSame, 0.0f},
    {plainCurve<easing::quintInOut>, K::QuinticInOut, kSame, 0.0f},
    {plainCurve<easing::circIn>, K::CircleIn, kSame, 0.0f},
    {plainCurve<easing::circOut>, K::CircleOut, kSame, 0.0f},
    {plainCurve<easing::circInOut>, K::CircleInOut, kSame, 0.0f},
    {plainCurve<easing::cubicIn>, K::CubicIn, kSame, 0.0f},
    {plainCurve<easing::cubicOut>, K::CubicOut, kSame, 0.0f},
    {plainCurve<easing::cubicInOut>, K::CubicInOut, kSame, 0.0f},
};
static_assert(sizeof(kSpecs) / sizeof(kSpecs[0]) == static_cast<std::size_t>(EaseKind::Count), "one row per kind");

constexpr const EaseSpec& specOf(EaseKind kind)
{
    return kSpecs[static_cast<int>(kind)];
}

using Maker = ActionEase* (*)(ActionInterval*, float);

template <EaseKind Kind>
ActionEase* makeEase(ActionInterval* action, float parameter)
{
    return EaseCurveAction<Kind>::create(action, parameter);
}

template <std::size_t... I>
constexpr auto makerTable(std::index_sequence<I...>)
{
    return std::array<Maker, sizeof...(I)>{&makeEase<static_cast<EaseKind>(I)>...};
}

} // namespace

template <EaseKind Kind>
EaseCurveAction<Kind>* EaseCurveAction<Kind>::create(ActionInterval* action)
{
    return create(action, specOf(Kind).defaultParameter);
}

template <EaseKind Kind>
EaseCurveAction<Kind>* EaseCurveAction<Kind>::create(ActionInterval* action, float parameter)
{
    return initAndAutorelease(new (std::nothrow) EaseCurveAction<Kind>(),
                              [&](EaseCurveAction<Kind>* ease) { return ease->initEase(action, parameter); });
}

template <EaseKind Kind>
EaseCurveAction<Kind>* EaseCurveAction<Kind>::clone() const
{
    return this->_inner ? create(this->_inner->clone(), this->easeParameter()) : nullptr;
}

template <EaseKind Kind>
ActionEase* EaseCurveAction<Kind>::reverse() const
{
    if (!this->_inner)
        return nullptr;
    static const auto makers = makerTable(std::make_index_sequence<static_cast<std::size_t>(EaseKind::Count)>());
    const EaseSpec& spec = specOf(Kind);
    float parameter = this->easeParameter();
    if (spec.parameter == ReverseParameter::Reciprocal)
        parameter = 1.0f / parameter;
    return makers[static_cast<std::size_t>(spec.reverse)](this->_inner->reverse(), parameter);
}

template <EaseKind Kind>
void EaseCurveAction<Kind>::update(float t)
{
    if (this->_inner)
        this->updatePart(this->_inner, specOf(Kind).curve(t, this->easeParameter()));
}

template class EaseCurveAction<EaseKind::In>;
template class EaseCurveAction<EaseKind::Out>;
template class EaseCurveAction<EaseKind::InOut>;
template class EaseCurveAction<EaseKind::ExponentialIn>;
template class EaseCurveAction<EaseKind::ExponentialOut>;
template class EaseCurveAction<EaseKind::ExponentialInOut>;
template class EaseCurveAction<EaseKind::SineIn>;
template class EaseCurveAction<EaseKind::SineOut>;
template class EaseCurveAction<EaseKind::SineInOut>;
template class EaseCurveAction<EaseKind::ElasticIn>;
template class EaseCurveAction<EaseKind::ElasticOut>;
template class EaseCurveAction<EaseKind::ElasticInOut>;
template class EaseCurveAction<EaseKind::BounceIn>;
template class EaseCurveAction<EaseKind::BounceOut>;
template class EaseCurveAction<EaseKind::BounceInOut>;
template class EaseCurveAction<EaseKind::BackIn>;
template class EaseCurveAction<EaseKind::BackOut>;
template class EaseCurveAction<EaseKind::BackInOut>;
template class EaseCurveAction<EaseKind::QuadraticIn>;
template class EaseCurveAction<EaseKind::QuadraticOut>;
template class EaseCurveAction<EaseKind::QuadraticInOut>;
template class EaseCurveAction<EaseKind::QuarticIn>;
template class EaseCurveAction<EaseKind::QuarticOut>;
template class EaseCurveAction<EaseKind::QuarticInOut>;
template class EaseCurveAction<EaseKind::QuinticIn>;
template class EaseCurveAction<EaseKind::QuinticOut>;
template class EaseCurveAction<EaseKind::QuinticInOut>;
template class EaseCurveAction<EaseKind::CircleIn>;
template class EaseCurveAction<EaseKind::CircleOut>;
template class EaseCurveAction<EaseKind::CircleInOut>;
template class EaseCurveAction<EaseKind::CubicIn>;
template class EaseCurveAction<EaseKind::CubicOut>;
template class EaseCurveAction<EaseKind::CubicInOut>;

} // namespace ge
