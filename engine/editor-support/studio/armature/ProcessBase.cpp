/*
 * Turns elapsed seconds into a frame position and a progress over the current pass. play starts a
 * pass, update advances it and calls onProgress, where a subclass decides what follows.
 */
#include "engine/editor-support/studio/armature/ProcessBase.h"

#include <cmath>

namespace ge::studio {

void ProcessBase::play(int transitionLength, int /*tweenDuration*/, int /*loop*/, int tweenEasing)
{
    _completed = false;
    _paused = false;
    _playing = true;
    _currentFrame = 0.0f;
    _passLength = transitionLength;
    _tweenEasing = tweenEasing;
}

void ProcessBase::pause()
{
    _paused = true;
    _playing = false;
}

void ProcessBase::resume()
{
    _paused = false;
    _playing = true;
}

void ProcessBase::stop()
{
    _completed = true;
    _playing = false;
}

void ProcessBase::update(float dt)
{
    // A frame longer than a second is a stall, not time to play through.
    if (_completed || _paused || _duration <= 0 || dt > 1.0f)
        return;
    // An empty pass is complete at once; this also keeps the division below from meeting zero.
    if (_passLength < 1) {
        _progress = 1.0f;
        _currentFrame = 0.0f;
    } else {
        const float frame = _currentFrame + _playbackScale * (dt / _frameInterval);
        const float length = static_cast<float>(_passLength);
        // The overshoot carries into the next pass: at frame 10.5 of 10, progress is 1.05 and the
        // frame becomes 0.5.
        _progress = frame / length;
        _currentFrame = std::fmod(frame, length);
    }
    onProgress();
}

int ProcessBase::currentFrameIndex()
{
    // With a duration of 11, progress 0.5 gives index 5.
    _frameIndex = static_cast<int>(_progress * static_cast<float>(_duration - 1));
    return _frameIndex;
}

void ProcessBase::seekFrame(int frameIndex)
{
    if (_loopState == LOOP_STATE_ONCE_ENTER)
        _loopState = LOOP_STATE_ONCE;
    else if (_loopState == LOOP_STATE_LOOP_ENTER)
        _loopState = LOOP_STATE_LOOPING;
    _frameIndex = frameIndex;
    _passLength = _tweenDuration;
}

} // namespace ge::studio
