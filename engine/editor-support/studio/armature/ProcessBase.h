#pragma once
// The frame stepper shared by an armature's player and its bones' tweens:
// elapsed seconds become a fractional frame position and a progress over
// the current pass; the subclass handles the end of a pass.
#include "engine/foundation/Ref.h"

#include <cstdint>

namespace ge::studio {

enum ProcessLoopState : std::int32_t {
    LOOP_STATE_SINGLE_FRAME = -4,
    LOOP_STATE_ONCE_ENTER = -3,
    LOOP_STATE_LOOP_ENTER = -2,
    LOOP_STATE_LOOPING = 0,
    LOOP_STATE_INITIAL = 1,
    LOOP_STATE_ONCE = 2,
};

class ProcessBase : public Ref {
public:
    ProcessBase() = default;
    ~ProcessBase() override = default;

    virtual void play(int transitionLength, int tweenDuration, int loop, int tweenEasing);
    virtual void pause();
    virtual void resume();
    virtual void stop();
    virtual void update(float dt);
    virtual int currentFrameIndex();

    virtual void setPlaybackScale(float scale) { _playbackScale = scale; }
    virtual float getPlaybackScale() const { return _playbackScale; }
    virtual void setPaused(bool paused) { _paused = paused; }
    virtual bool isPaused() const { return _paused; }
    virtual void setCompleted(bool completed) { _completed = completed; }
    virtual bool isCompleted() const { return _completed; }
    virtual void setPlaying(bool playing) { _playing = playing; }
    virtual bool isPlaying() const { return _playing; }
    virtual float getProgress() const { return _progress; }
    virtual int getDuration() const { return _duration; }
    virtual void seekFrame(int frameIndex);

    int getLoopState() const { return _loopState; }
    float getCurrentFrame() const { return _currentFrame; }
    int getTweenDuration() const { return _tweenDuration; }

protected:
    // Runs after every step whose progress reached the end of a pass (and
    // for tweens after every step).
    virtual void onProgress() {}

    float _playbackScale = 1.0f;
    bool _paused = true;
    bool _completed = true;
    bool _playing = false;
    float _progress = 0.0f;
    int _duration = 0;
    int _loopState = LOOP_STATE_INITIAL;
    int _tweenEasing = 0;
    float _frameInterval = 1.0f / 60.0f;
    int _tweenDuration = 0;
    float _currentFrame = 0.0f;
    int _frameIndex = 0;
    int _passLength = 0;
};

} // namespace ge::studio
