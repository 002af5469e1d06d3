/*
 * Moves a bone's pose along the key frames of a movement. The base class advances _progress;
 * onProgress turns it into a percent, calling locateFrame once the transition is over, and
 * applyTween writes start plus percent times delta into the pose shared with the bone. setSpan
 * fills that start and delta from two frames and enters the first of them. A negative loop state
 * marks the transition from the old pose, after which onProgress switches to the movement itself.
 * The span buffers are allocated in init, so it must succeed before play.
 */
#include "engine/editor-support/studio/armature/Tween.h"

#include "engine/actions/TweenFunction.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/DisplayManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace ge::studio {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The curve's parameters only when the frame carries enough of them: the
// custom cubic reads eight, the elastic curves one.
const float* easingParamsFor(int type, const FrameData* frame)
{
    if (!frame || !frame->easingParams)
        return nullptr;
    const int needed = type == -1 ? 8 : 1;
    return frame->easingParamCount >= needed ? frame->easingParams.get() : nullptr;
}

// Frame counts and colour bytes made from file values, which may be NaN or
// out of range: saturated, NaN reads 0.
int toInt(float value)
{
    // NaN is tested first because clamp lets it through and casting it to int is undefined. The
    // clamp works in double because a float rounds 2147483647 up to 2147483648, which no longer
    // fits an int.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(static_cast<double>(value), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

// The frames between two start frames, which scripts may set anywhere.
int framesBetween(int from, int to)
{
    // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, which would
    // overflow an int and is clamped to 2147483647 instead.
    const std::int64_t span = static_cast<std::int64_t>(to) - from;
    return static_cast<int>(
        std::clamp<std::int64_t>(span, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

Tween* Tween::create(Bone* bone)
{
    auto* tween = new (std::nothrow) Tween();
    if (tween && tween->init(bone)) {
        tween->autorelease();
        return tween;
    }
    delete tween;
    return nullptr;
}

Tween::~Tween()
{
    if (_movementBoneData)
        _movementBoneData->release();
    if (_spanStart)
        _spanStart->release();
    if (_spanDelta)
        _spanDelta->release();
}

bool Tween::init(Bone* bone)
{
    if (_spanStart)
        _spanStart->release();
    if (_spanDelta)
        _spanDelta->release();
    _spanStart = new (std::nothrow) FrameData();
    _spanDelta = new (std::nothrow) FrameData();
    // If only one buffer was allocated it stays in its field, where the destructor or a repeated
    // init releases it.
    if (!_spanStart || !_spanDelta)
        return false;
    _bone = bone;
    _tweenData = bone ? bone->getTweenData() : nullptr;
    if (_tweenData)
        _tweenData->displayIndex = -1;
    Armature* armature = bone ? bone->getArmature() : nullptr;
    _animation = armature ? armature->getAnimation() : nullptr;
    return true;
}

void Tween::setMovementBoneData(MovementBoneData* data)
{
    if (data == _movementBoneData)
        return;
    // Retained before the old data is released, so the new data survives even if the old was what
    // kept it alive.
    if (data)
        data->retain();
    if (_movementBoneData)
        _movementBoneData->release();
    _movementBoneData = data;
}

void Tween::play(MovementBoneData* movementBoneData, int transitionLength, int tweenDuration, int loop, int tweenEasing)
{
    ProcessBase::play(transitionLength, tweenDuration, loop, tweenEasing);
    _loopState = loop ? LOOP_STATE_LOOP_ENTER : LOOP_STATE_ONCE_ENTER;
    _spanStartFrame = _spanLength = _fromIndex = _toIndex = 0;
    _pastLastFrame = false;
    // Compared before setMovementBoneData overwrites the field; afterwards the two would be equal
    // every time.
    const bool samePrevious = movementBoneData == _movementBoneData;
    setMovementBoneData(movementBoneData);
    if (!movementBoneData || movementBoneData->frames.empty() || !_tweenData) {
        _duration = 0;
        return;
    }
    _duration = toInt(movementBoneData->duration);
    FrameData* first = movementBoneData->frames.front();
    // Set before the span is made. When the pose is the span's start, setSpan then sees the same
    // display index at both ends and interpolates, and enterKeyFrame shows the first frame's
    // display as soon as the transition begins.
    _tweenData->displayIndex = first->displayIndex;

    // The pose is kept relative to the rest transform, as the frames are
    // (the bone adds the rest when it places itself), so a transition starts
    // from it as it is: taking the rest off again would make the bone jump
    // by its rest offset at the start of every blended movement.

    if (_duration == 0) {
        _loopState = LOOP_STATE_SINGLE_FRAME;
        setSpan(transitionLength == 0 ? first : _tweenData.get(), first, true);
        // Clears a kNoTween left by an earlier movement, which would make onProgress skip
        // applyTween.
        _frameEasing = 0;
    } else if (movementBoneData->frames.size() > 1) {
        // The scale stretches the playing time and the fraction is dropped: 25 frames at a scale
        // of 0.5 play in 12.
        _tweenDuration = toInt(static_cast<float>(tweenDuration) * movementBoneData->scale);
        if (loop && movementBoneData->delay != 0.0f) {
            // Start a delayed bone from where it would be a delay before the end.
            applyTween(locateFrame(1 - movementBoneData->delay), _spanDelta);
            // _spanDelta was just used as scratch space for the located pose, and now becomes the
            // target that the current pose blends towards. With a delay of 0.25 and a _duration of
            // 41, that pose is the one at frame 30.
            setSpan(_tweenData, _spanDelta, true);
        } else {
            // Replaying the same movement starts on its first frame even when a transition length
            // is given.
            setSpan(transitionLength == 0 || samePrevious ? first : _tweenData.get(), first, true);
        }
    }
    // Puts the bone on the span's start at once instead of waiting for the next update.
    applyTween(0, nullptr);
}

void Tween::gotoAndPlay(int frameIndex)
{
    seekFrame(frameIndex);
    // An empty span makes locateFrame search again from the first key frame instead of trusting
    // the span of the old position.
    _spanStartFrame = _spanLength = _fromIndex = _toIndex = 0;
    _playing = true;
    _paused = _completed = false;
    // A one-frame movement has nowhere to go but its start.
    _progress = _duration > 1 ? static_cast<float>(_frameIndex) / static_cast<float>(_duration - 1) : 0.0f;
    // Keeps the base class's counter in step with _progress. Frame 10 of a _duration of 41 gives
    // 10 / 40 = 0.25, which in a pass of 80 is a current frame of 20.
    _currentFrame = static_cast<float>(_passLength) * _progress;
}

void Tween::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    pause();
}

void Tween::onProgress()
{
    if (_progress >= 1.0f) {
        const auto complete = [this] {
            _progress = 1.0f;
            _completed = true;
            _playing = false;
        };
        const auto clearSpan = [this] { _spanStartFrame = _spanLength = _fromIndex = _toIndex = 0; };
        switch (_loopState) {
        case LOOP_STATE_SINGLE_FRAME:
        case LOOP_STATE_ONCE: complete(); break;
        case LOOP_STATE_ONCE_ENTER:
            _loopState = LOOP_STATE_ONCE;
            // Also guards the division below against a zero length.
            if (_tweenDuration < 1) {
                complete();
                break;
            }
            // Carries the time beyond the transition into the movement. A progress of 1.2 over a
            // pass of 10 is 2 frames too many; over a _tweenDuration of 40 that makes 0.05.
            // _passLength must still hold the transition's length here, so it is changed only
            // afterwards.
            _progress = (_progress - 1) * static_cast<float>(_passLength) / static_cast<float>(_tweenDuration);
            if (_progress >= 1.0f) {
                complete();
            } else {
                _passLength = _tweenDuration;
                _currentFrame = static_cast<float>(_tweenDuration) * _progress;
                clearSpan();
            }
            break;
        case LOOP_STATE_LOOP_ENTER: {
            _loopState = LOOP_STATE_LOOPING;
            // At least 1, since the pass length is a divisor below.
            _passLength = _tweenDuration > 0 ? _tweenDuration : 1;
            const float delay = _movementBoneData ? _movementBoneData->delay : 0.0f;
            if (delay != 0.0f) {
                // Enters the loop where play aimed the transition, so the bone does not jump: a
                // delay of 0.25 in a pass of 40 starts at frame 30, progress 0.75.
                _currentFrame = static_cast<float>(_passLength) * (1 - delay);
                _progress = _currentFrame / static_cast<float>(_passLength);
            } else {
                _currentFrame = 0;
                _progress = 0;
            }
            clearSpan();
            break;
        }
        default:
            // Keeps the remainder when a loop wraps, so frame 42 of a pass of 40 goes on from 2.
            // fmod by zero would give NaN, hence the test.
            if (_passLength > 0)
                _currentFrame = std::fmod(_currentFrame, static_cast<float>(_passLength));
            break;
        }
    }

    float percent = _progress;
    if (_loopState < 0 && _progress < 1.0f) {
        // The transition pass eases out of the old pose along a sine.
        _progress = static_cast<float>(std::sin(static_cast<double>(_progress) * kHalfPi));
        percent = _progress;
    } else if (_loopState >= 0) {
        percent = locateFrame(_progress);
    }
    if (_frameEasing != kNoTween)
        applyTween(percent, nullptr);
}

float Tween::locateFrame(float progress)
{
    if (!_movementBoneData || _movementBoneData->frames.empty())
        return progress;
    const auto& frames = _movementBoneData->frames;
    const int count = static_cast<int>(frames.size());
    if (progress > 1 && _movementBoneData->delay != 0.0f)
        progress = std::fmod(progress, 1.0f);
    // Progress 1 falls on the last frame, not one past it: with a _duration of 41, progress 0.5 is
    // frame 20.
    const float played = static_cast<float>(_duration - 1) * progress;

    // The span found last time is reused while the played position stays inside it. A span from
    // the last frame back to the first has no positive length, so it never matches and the search
    // runs again. The sum is made in 64 bits so that it cannot overflow.
    if (played < static_cast<float>(_spanStartFrame) ||
        played >= static_cast<float>(static_cast<std::int64_t>(_spanStartFrame) + _spanLength)) {
        FrameData* first = frames.front();
        FrameData* last = frames.back();
        if (played < static_cast<float>(first->startFrame)) {
            setSpan(first, first, true);
            return _progress;
        }
        if (played >= static_cast<float>(last->startFrame)) {
            // The first step past the last key frame still goes through the search, so that frame
            // is entered and its event queued; later steps only hold it.
            if (_pastLastFrame) {
                setSpan(last, last, true);
                return _progress;
            }
            _pastLastFrame = true;
        } else {
            _pastLastFrame = false;
        }

        FrameData* from = nullptr;
        FrameData* to = nullptr;
        // Frames from a file need not be in order: one lap round the list
        // is as far as the search may go.
        for (int step = 0; step <= count; ++step) {
            // Walks on from the end of the previous span, so key frames jumped over in one long
            // step still raise their events. With key frames at 0, 10, 20 and 30, going from frame
            // 5 to 25 passes 10 and then 20. An index left from a longer list falls back to 0.
            _fromIndex = _toIndex >= 0 && _toIndex < count ? _toIndex : 0;
            from = frames.at(static_cast<std::size_t>(_fromIndex));
            _spanStartFrame = from->startFrame;
            _toIndex = _fromIndex + 1 >= count ? 0 : _fromIndex + 1;
            to = frames.at(static_cast<std::size_t>(_toIndex));
            if (!from->eventName.empty() && _animation && !_animation->isSuppressingFrameEvents())
                _animation->queueFrameEvent(_bone, from->eventName, from->startFrame, toInt(played));
            if (played == static_cast<float>(from->startFrame) || (_pastLastFrame && _fromIndex == count - 1) ||
                (static_cast<float>(from->startFrame) <= played && played < static_cast<float>(to->startFrame)))
                break;
        }
        _spanLength = framesBetween(from->startFrame, to->startFrame);
        _frameEasing = from->easing;
        setSpan(from, to, false);
    }

    // Between key frames 10 and 20, a played position of 14 gives 0.4. Two frames with the same
    // start would divide by zero, so they give 0.
    const float percent =
        _spanLength != 0 ? (played - static_cast<float>(_spanStartFrame)) / static_cast<float>(_spanLength) : 0.0f;
    // The key frame's own easing wins; 0 defers to the easing given to play.
    const int type = _frameEasing != 0 ? _frameEasing : _tweenEasing;
    if (type == 0 || type == kNoTween || _pastLastFrame)
        return percent;
    return easeByTweenType(type, easingParamsFor(type, _spanStart), percent);
}

void Tween::setSpan(FrameData* from, FrameData* to, bool limit)
{
    if (!from || !to)
        return;
    // When only one end has a display, there is nothing sensible to blend with, so the span starts
    // from the visible frame and takes its difference from one frame to itself.
    if (from->displayIndex < 0 && to->displayIndex >= 0) {
        _spanStart->copy(to);
        _spanDelta->setToDifference(to, to, limit);
    } else if (to->displayIndex < 0 && from->displayIndex >= 0) {
        _spanStart->copy(from);
        _spanDelta->setToDifference(to, to, limit);
    } else {
        _spanStart->copy(from);
        _spanDelta->setToDifference(from, to, limit);
    }
    if (!from->tweened && _tweenData) {
        // An untweened frame is copied whole into the pose. The flag is then set back because play
        // may use the pose as the start of a transition, and applyTween would pin an untweened
        // start to percent 0.
        _tweenData->copy(from);
        _tweenData->tweened = true;
    }
    enterKeyFrame(from);
}

FrameData* Tween::applyTween(float percent, FrameData* target)
{
    if (!target)
        target = _tweenData;
    if (!target)
        return nullptr;
    if (!_spanStart->tweened)
        percent = 0;
    target->x = _spanStart->x + percent * _spanDelta->x;
    target->y = _spanStart->y + percent * _spanDelta->y;
    target->scaleX = _spanStart->scaleX + percent * _spanDelta->scaleX;
    target->scaleY = _spanStart->scaleY + percent * _spanDelta->scaleY;
    target->skewX = _spanStart->skewX + percent * _spanDelta->skewX;
    target->skewY = _spanStart->skewY + percent * _spanDelta->skewY;
    if (_bone)
        _bone->setTransformDirty(true);
    if (_spanDelta->hasColor)
        applyColorTween(percent, target);
    return target;
}

void Tween::applyColorTween(float percent, FrameData* target)
{
    // The fraction is dropped: 255 with a delta of -100 at percent 0.333 gives 221.
    const auto channel = [percent](int start, int delta) {
        return toInt(static_cast<float>(start) + static_cast<float>(delta) * percent);
    };
    target->alpha = channel(_spanStart->alpha, _spanDelta->alpha);
    target->red = channel(_spanStart->red, _spanDelta->red);
    target->green = channel(_spanStart->green, _spanDelta->green);
    target->blue = channel(_spanStart->blue, _spanDelta->blue);
    if (_bone)
        _bone->updateColor();
}

void Tween::enterKeyFrame(FrameData* frame)
{
    if (!frame || !_bone)
        return;
    // A display forced on the bone outlasts the key frames; the order, blend and child movement
    // below still follow them.
    if (!_bone->getDisplayManager()->isForceChangeDisplay())
        _bone->changeDisplayWithIndex(frame->displayIndex, false);
    if (_tweenData) {
        _tweenData->zOrder = frame->zOrder;
        _bone->updateZOrder();
    }
    _bone->setBlendFunc(BlendFunc{frame->blendFunc.src, frame->blendFunc.dst});
    Armature* child = _bone->getChildArmature();
    // A frame without a movement name leaves the nested armature playing what it already plays.
    if (child && !frame->movementName.empty() && child->getAnimation())
        child->getAnimation()->play(frame->movementName, -1, -1);
}

} // namespace ge::studio
