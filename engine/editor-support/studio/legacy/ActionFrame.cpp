/*
 * Turns a key frame's stored value into a timed interval action. Each concrete frame kind creates
 * the action for its property and passes it through wrapWithEasing, which picks the easing from
 * _easingType, so the type and its parameters must be set before getAction is called. Callers may
 * pass a source frame, but only the rotation frame uses it.
 */
#include "engine/editor-support/studio/legacy/ActionFrame.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <iterator>

namespace ge::studio {

namespace {

template <class Ease>
ActionInterval* ease(ActionInterval* action)
{
    return Ease::create(action);
}

// The easing action of each tween type from 1 on; 0 and types past the
// table leave the action as it is.
ActionInterval* (*const kEasings[])(ActionInterval*) = {
    ease<EaseSineIn>,
    ease<EaseSineOut>,
    ease<EaseSineInOut>,
    ease<EaseQuadraticActionIn>,
    ease<EaseQuadraticActionOut>,
    ease<EaseQuadraticActionInOut>,
    ease<EaseCubicActionIn>,
    ease<EaseCubicActionOut>,
    ease<EaseCubicActionInOut>,
    ease<EaseQuarticActionIn>,
    ease<EaseQuarticActionOut>,
    ease<EaseQuarticActionInOut>,
    ease<EaseQuinticActionIn>,
    ease<EaseQuinticActionOut>,
    ease<EaseQuinticActionInOut>,
    ease<EaseExponentialIn>,
    ease<EaseExponentialOut>,
    ease<EaseExponentialInOut>,
    ease<EaseCircleActionIn>,
    ease<EaseCircleActionOut>,
    ease<EaseCircleActionInOut>,
    ease<EaseElasticIn>,
    ease<EaseElasticOut>,
    ease<EaseElasticInOut>,
    ease<EaseBackIn>,
    ease<EaseBackOut>,
    ease<EaseBackInOut>,
    ease<EaseBounceIn>,
    ease<EaseBounceOut>,
    ease<EaseBounceInOut>,
};

} // namespace

ActionInterval* ActionFrame::getAction(float)
{
    log("Need a definition of <getAction> for ActionFrame");
    return nullptr;
}

// Ignores the source and calls the virtual one-argument getAction, so a derived kind that
// overrides only that one still answers both calls.
ActionInterval* ActionFrame::getAction(float duration, ActionFrame*)
{
    return getAction(duration);
}

// Null passes through as null. Type -1 selects the custom curve, 1 to 30 a table entry, and other
// values return the action unchanged.
ActionInterval* ActionFrame::wrapWithEasing(ActionInterval* action)
{
    if (!action)
        return nullptr;
    if (_easingType == -1) {
        // The custom curve takes four control values; a frame with fewer
        // keeps its action without easing.
        if (_parameter.size() < 4)
            return action;
        EaseBezierAction* bezier = EaseBezierAction::create(action);
        bezier->setBezierParamer(_parameter[0], _parameter[1], _parameter[2], _parameter[3]);
        return bezier;
    }
    if (_easingType < 1 || _easingType > static_cast<int>(std::size(kEasings)))
        return action;
    // Types count from 1 and the table from 0: type 4 reads kEasings[3], the quadratic ease in.
    return kEasings[_easingType - 1](action);
}

ActionInterval* ActionMoveFrame::getAction(float duration)
{
    return wrapWithEasing(MoveTo::create(duration, _position));
}

ActionInterval* ActionScaleFrame::getAction(float duration)
{
    return wrapWithEasing(ScaleTo::create(duration, _scaleX, _scaleY));
}

ActionInterval* ActionRotationFrame::getAction(float duration)
{
    return wrapWithEasing(RotateTo::create(duration, _rotation));
}

// Turns by the difference between the two frames instead of to an absolute angle: from a source at
// 10 to this frame at 350 the action turns by 340. A null source or one of another kind falls back
// to RotateTo.
ActionInterval* ActionRotationFrame::getAction(float duration, ActionFrame* sourceFrame)
{
    auto* source = dynamic_cast<ActionRotationFrame*>(sourceFrame);
    if (!source)
        return getAction(duration);
    return wrapWithEasing(RotateBy::create(duration, _rotation - source->_rotation));
}

ActionInterval* ActionTintFrame::getAction(float duration)
{
    return wrapWithEasing(TintTo::create(duration, _color));
}

ActionInterval* ActionFadeFrame::getAction(float duration)
{
    // The cast keeps the low eight bits, so opacity is expected in 0 to 255; 256 would become 0.
    return wrapWithEasing(FadeTo::create(duration, static_cast<std::uint8_t>(_opacity)));
}

} // namespace ge::studio
