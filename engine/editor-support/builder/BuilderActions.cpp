/*
 * Builds the autoreleased actions a timeline runs on nodes: two instants that do their work in
 * update, a rotation templated on the angle it drives, and an ease that skips the interpolation.
 * Each create returns null when allocation fails; otherwise the caller must run or retain the
 * action before the autorelease pool drains. The rotation reads its starting angle in
 * startWithTarget, so update relies on that call having come first.
 */
#include "engine/editor-support/builder/BuilderActions.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

#include <new>

namespace ge::builder {

BuilderSetSpriteFrame* BuilderSetSpriteFrame::create(SpriteFrame* frame)
{
    auto* action = new (std::nothrow) BuilderSetSpriteFrame();
    if (!action)
        return nullptr;
    assignRetained(action->_frame, frame);
    action->autorelease();
    return action;
}

BuilderSetSpriteFrame::~BuilderSetSpriteFrame()
{
    if (_frame)
        _frame->release();
}

void BuilderSetSpriteFrame::update(float)
{
    // A target that is not a Sprite, or a null frame, makes this a no-op.
    if (auto* sprite = dynamic_cast<Sprite*>(_target.get()); sprite && _frame)
        sprite->setSpriteFrame(_frame);
}

BuilderSoundEffect* BuilderSoundEffect::create(const std::string& file, float pitch, float pan, float gain)
{
    auto* action = new (std::nothrow) BuilderSoundEffect();
    if (!action)
        return nullptr;
    action->_file = file;
    action->_pitch = pitch;
    action->_pan = pan;
    action->_gain = gain;
    action->autorelease();
    return action;
}

void BuilderSoundEffect::update(float)
{
    // The keyframe's pitch, pan and gain are what the document asked for.
    ::simpleaudio::SimpleAudioEngine::getInstance()->playEffect(_file.c_str(), false, _pitch, _pan, _gain);
}

namespace {

// An axis added to the enum without its own branch falls into the last one and reads skew Y;
// setAngle must branch the same way.
template <RotationAxis A>
float angleOf(const Node* node)
{
    if constexpr (A == RotationAxis::Plain)
        return node->getRotation();
    else if constexpr (A == RotationAxis::SkewX)
        return node->getRotationSkewX();
    else
        return node->getRotationSkewY();
}

template <RotationAxis A>
void setAngle(Node* node, float angle)
{
    if constexpr (A == RotationAxis::Plain)
        node->setRotation(angle);
    else if constexpr (A == RotationAxis::SkewX)
        node->setRotationSkewX(angle);
    else
        node->setRotationSkewY(angle);
}

} // namespace

template <RotationAxis A>
BuilderRotation<A>* BuilderRotation<A>::create(float duration, float angle)
{
    auto* action = new (std::nothrow) BuilderRotation();
    if (!action)
        return nullptr;
    action->initWithDuration(duration);
    action->_destination = angle;
    action->autorelease();
    return action;
}

template <RotationAxis A>
void BuilderRotation<A>::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _start = angleOf<A>(target);
    _difference = _destination - _start;
}

template <RotationAxis A>
void BuilderRotation<A>::update(float t)
{
    // From 350 to 10 the difference is -340, so t = 0.5 sets 180 and t = 1 sets 10.
    if (_target)
        setAngle<A>(_target, _start + _difference * t);
}

// The template bodies live in this source file, so an axis used elsewhere must be instantiated
// here to link.
template class BuilderRotation<RotationAxis::Plain>;
template class BuilderRotation<RotationAxis::SkewX>;
template class BuilderRotation<RotationAxis::SkewY>;

BuilderEaseInstant* BuilderEaseInstant::create(ActionInterval* action)
{
    if (!action)
        return nullptr;
    auto* ease = new (std::nothrow) BuilderEaseInstant();
    if (!ease)
        return nullptr;
    if (!ease->initWithAction(action)) {
        // Not yet in the autorelease pool, so the reference from new is given back by hand.
        ease->release();
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

BuilderEaseInstant* BuilderEaseInstant::clone() const
{
    return _inner ? create(_inner->clone()) : nullptr;
}

BuilderEaseInstant* BuilderEaseInstant::reverse() const
{
    // A builder rotation reverses to null, and create passes that on as null.
    return _inner ? create(_inner->reverse()) : nullptr;
}

void BuilderEaseInstant::update(float t)
{
    // t = 0 already gives 1; only a negative t gives the start value.
    if (_inner)
        updatePart(_inner, t < 0 ? 0.0f : 1.0f);
}

} // namespace ge::builder
