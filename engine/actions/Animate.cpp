/*
 * Steps a sprite through the frames of an animation. initWithAnimation() works out once when the
 * frames begin within a loop; update() folds the time of the run into the present loop and shows
 * the frames that have come due from _nextFrame on, dispatching an event for those with user
 * information. startWithTarget() and stop() save and bring back the sprite's own frame if the
 * animation asks for it.
 */
#include "engine/actions/Animate.h"

#include "engine/actions/Animation.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

#include <cmath>
#include <new>

namespace ge {

Animate* Animate::create(Animation* animation)
{
    return initAndAutorelease(new (std::nothrow) Animate(),
                              [&](Animate* animate) { return animate->initWithAnimation(animation); });
}

Animate::~Animate()
{
    if (_animation)
        _animation->release();
    if (_origFrame)
        _origFrame->release();
    if (_frameDisplayedEvent)
        _frameDisplayedEvent->release();
}

bool Animate::initWithAnimation(Animation* animation)
{
    if (!animation) {
        log("Animate::initWithAnimation: argument Animation must be non-nullptr");
        return false;
    }
    const float single = animation->getDuration();
    ActionInterval::initWithDuration(single * static_cast<float>(animation->getLoops()));
    _nextFrame = 0;
    setAnimation(animation);
    _executedLoops = 0;

    _splitTimes.clear();
    _splitTimes.reserve(animation->getFrames().size());
    // The duration set above covers the loops together, the split times only one. With a loop of
    // 0.4 seconds and delay units 1, 2 and 1, a unit lasts 0.1 and the frames begin at 0, 0.25 and
    // 0.75.
    const float unit = single / animation->getTotalDelayUnits();
    float accumulated = 0.0f;
    for (AnimationFrame* frame : animation->getFrames()) {
        // 0 / 0 when one loop lasts nothing: such frames are never shown.
        _splitTimes.push_back((unit * accumulated) / single);
        // Added after the push, so that a frame's entry counts only the frames before it.
        accumulated += frame->getDelayUnits();
    }
    return true;
}

// Leaves _splitTimes as initWithAnimation() filled them; update() therefore bounds its walk by
// both sizes.
void Animate::setAnimation(Animation* animation)
{
    if (animation != _animation)
        assignRetained(_animation, animation);
}

// A script may set no animation: such an Animate shows nothing, and its
// clone and reverse are refused as its creation is.
Animate* Animate::clone() const
{
    return create(_animation ? _animation->clone() : nullptr);
}

Animate* Animate::reverse() const
{
    if (!_animation)
        return create(nullptr);
    Vector<AnimationFrame*> frames;
    const Vector<AnimationFrame*>& source = _animation->getFrames();
    frames.reserve(source.size());
    for (auto it = source.rbegin(); it != source.rend() && *it; ++it)
        frames.pushBack((*it)->clone());
    Animation* animation = Animation::create(frames, _animation->getDelayPerUnit(), _animation->getLoops());
    if (!animation)
        return nullptr;
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(animation);
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // A frame saved by an earlier run is dropped first, so that stop() cannot bring it back when
    // this run saves none.
    if (_origFrame) {
        _origFrame->release();
        _origFrame = nullptr;
    }
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (sprite && _animation && _animation->getRestoreOriginalFrame())
        assignRetained(_origFrame, sprite->getSpriteFrame());
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop()
{
    auto* sprite = dynamic_cast<Sprite*>(_target.get());
    if (_animation && _animation->getRestoreOriginalFrame() && sprite && _origFrame) {
        // Put back after the frame is set, so that the sprite keeps its blending whatever
        // setSpriteFrame() does to it.
        const BlendFunc blend = sprite->getBlendFunc();
        sprite->setSpriteFrame(_origFrame);
        sprite->setBlendFunc(blend);
    }
    // Comes last because the code above still needs _target.
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(_target.get());
    if (!sprite || !_animation)
        return;
    // At t = 1 nothing is folded, as fmod would turn the end of the last loop into the start of
    // another; the frames still left are shown instead.
    if (t < 1.0f) {
        // With 2 loops, t = 0.6 gives a progress of 1.2: a loop is counted, the walk begins again
        // at frame 0 and t becomes 0.2.
        const float progress = t * static_cast<float>(_animation->getLoops());
        // Compared as floats: a script's time may be any number, -inf too.
        if (progress >= static_cast<float>(_executedLoops) + 1.0f) {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = std::fmod(progress, 1.0f);
    }

    // A listener may stop or restart this action, or change the animation or
    // its frames, while we walk them: the walk of the run it ended stops.
    Animation* animation = _animation;
    const KeepAlive keepAnimation(animation);
    const unsigned int run = currentRun();
    for (std::size_t i = static_cast<std::size_t>(_nextFrame);
         i < animation->getFrames().size() && i < _splitTimes.size(); ++i) {
        // Negated so that NaN, in the split times or in t, ends the walk too.
        if (!(_splitTimes[i] <= t))
            break;
        AnimationFrame* frame = animation->getFrames().at(i);
        const KeepAlive keepFrame(frame);
        const BlendFunc blend = sprite->getBlendFunc();
        _currentFrameIndex = static_cast<int>(i);
        if (frame->getSpriteFrame())
            sprite->setSpriteFrame(frame->getSpriteFrame());
        sprite->setBlendFunc(blend);
        // Set before the event goes out: a listener that restarts the action puts it back to 0,
        // and a later write would undo that.
        _nextFrame = static_cast<int>(i) + 1;
        if (!frame->getUserInfo().empty()) {
            if (!_frameDisplayedEvent)
                _frameDisplayedEvent = new EventCustom(FRAME_DISPLAYED_EVENT);
            _frameDisplayedPayload.target = _target;
            _frameDisplayedPayload.userInfo = &frame->getUserInfo();
            _frameDisplayedEvent->setUserData(&_frameDisplayedPayload);
            Director::getInstance()->getEventDispatcher()->dispatchEvent(_frameDisplayedEvent);
        }
        if (currentRun() != run || animation != _animation || _target != sprite)
            break;
    }
}

} // namespace ge
