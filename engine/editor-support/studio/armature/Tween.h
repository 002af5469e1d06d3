#pragma once
// Moves one bone through the key frames of one movement: finds the span
// around the played position, eases position, scale, skew and colour across
// it, and on each key frame switches the display, z order and blend and
// raises the frame's event.
#include "engine/editor-support/studio/armature/ProcessBase.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/WeakHandle.h"

namespace ge::studio {

class ArmatureAnimation;
class Bone;
class FrameData;
class MovementBoneData;

class Tween : public ProcessBase {
public:
    // The key frame easing that means "hold, no interpolation".
    static constexpr int kNoTween = 10000;

    static Tween* create(Bone* bone);
    Tween() = default;
    ~Tween() override;

    virtual bool init(Bone* bone);
    virtual void play(MovementBoneData* movementBoneData, int transitionLength, int tweenDuration, int loop,
                      int tweenEasing);
    using ProcessBase::play;
    virtual void gotoAndPlay(int frameIndex);
    virtual void gotoAndPause(int frameIndex);
    // Kept (retained) while the tween may step it.
    virtual void setMovementBoneData(MovementBoneData* data);
    virtual MovementBoneData* getMovementBoneData() const { return _movementBoneData; }

    void setAnimation(ArmatureAnimation* animation) { _animation = animation; }
    Bone* getBone() const { return _bone; }
    ArmatureAnimation* getAnimation() const { return _animation; }

protected:
    void onProgress() override;
    // The eased percent of the span at progress p, moving the span first.
    virtual float locateFrame(float progress);
    virtual void setSpan(FrameData* from, FrameData* to, bool limit);
    // Writes the pose at the percent into target (the bone's pose when null).
    virtual FrameData* applyTween(float percent, FrameData* target);
    virtual void applyColorTween(float percent, FrameData* target);
    virtual void enterKeyFrame(FrameData* frame);

    MovementBoneData* _movementBoneData = nullptr; // retained
    // The bone's pose; kept so a tween a script holds past its bone writes
    // into live memory.
    Retained<FrameData> _tweenData;
    FrameData* _spanStart = nullptr; // owned
    FrameData* _spanDelta = nullptr; // owned
    WeakHandle<Bone> _bone;
    int _frameEasing = 0;
    int _spanLength = 0;
    int _spanStartFrame = 0;
    int _fromIndex = 0;
    int _toIndex = 0;
    WeakHandle<ArmatureAnimation> _animation;
    bool _pastLastFrame = false;
};

} // namespace ge::studio
