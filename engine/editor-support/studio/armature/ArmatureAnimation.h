#pragma once
// The armature's player: starts a movement on every bone's tween, steps
// them, plays lists of movements, and delivers movement and frame events
// after the frame's stepping is done.
#include "engine/editor-support/studio/armature/ProcessBase.h"
#include "engine/foundation/Retained.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ge::studio {

class AnimationData;
class Armature;
class Bone;
class MovementData;
class Tween;

enum MovementEventType : std::int32_t {
    MOVEMENT_START = 0,
    MOVEMENT_COMPLETE = 1,
    MOVEMENT_LOOP_COMPLETE = 2,
};

class ArmatureAnimation : public ProcessBase {
public:
    using MovementEventListener = std::function<void(Armature*, MovementEventType, const std::string&)>;
    using FrameEventListener = std::function<void(Bone*, const std::string&, int, int)>;

    static ArmatureAnimation* create(Armature* armature);
    ArmatureAnimation() = default;
    ~ArmatureAnimation() override;

    void pause() override;
    void resume() override;
    void stop() override;
    void update(float dt) override;

    virtual bool init(Armature* armature);
    virtual void setSpeedScale(float speedScale);
    virtual float getSpeedScale() const { return _speedScale; }

    // A negative transition length or loop takes the movement's own.
    virtual void play(const std::string& movementName, int transitionLength = -1, int loop = -1);
    // Ignored for an index outside the movement names.
    virtual void playWithIndex(int index, int transitionLength = -1, int loop = -1);
    virtual void playWithNames(const std::vector<std::string>& names, int transitionLength = -1, bool loop = true);
    virtual void playWithIndexes(const std::vector<int>& indexes, int transitionLength = -1, bool loop = true);
    virtual void gotoAndPlay(int frameIndex);
    virtual void gotoAndPause(int frameIndex);

    virtual void setAnimationData(AnimationData* data);
    virtual AnimationData* getAnimationData() const { return _animationData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual void setUserObject(Ref* object);

    int getMovementCount() const;
    // Empty once the movement has completed.
    std::string getCurrentMovementID() const;
    MovementData* getMovementData() const { return _movementData; }
    const std::vector<Tween*>& getTweenList() const { return _tweenList; }
    // A bone leaving the armature takes its tween out of the playing ones.
    void removeTween(Tween* tween);
    bool isSuppressingFrameEvents() const { return _suppressFrameEvents; }

    void setMovementEventCallFunc(MovementEventListener listener) { _movementEventListener = std::move(listener); }
    void setFrameEventCallFunc(FrameEventListener listener) { _frameEventListener = std::move(listener); }

    // Recorded only while the matching listener is set.
    void queueMovementEvent(Armature* armature, MovementEventType type, const std::string& movementName);
    void queueFrameEvent(Bone* bone, const std::string& eventName, int originFrameIndex, int currentFrameIndex);

protected:
    // The stepper's own start; a movement is started by name.
    using ProcessBase::play;
    void onProgress() override;
    // Plays the movement as play() does; onList tells whether it is a step
    // of the movement list (a direct play ends the list).
    void startMovement(const std::string& movementName, int transitionLength, int loop, bool onList);
    void advanceMovementList();
    void clearQueues();

    struct MovementEvent {
        Armature* armature;
        MovementEventType type;
        std::string movementName;
    };
    // The bone is retained while queued: a listener may take it away.
    struct FrameEvent {
        Bone* bone;
        std::string eventName;
        int originFrameIndex;
        int currentFrameIndex;
    };

    AnimationData* _animationData = nullptr; // retained
    float _speedScale = 1.0f;
    // Kept: the data may drop or replace the movement while it plays.
    Retained<MovementData> _movementData;
    Armature* _armature = nullptr;
    std::string _movementID;
    std::vector<Tween*> _tweenList;
    bool _suppressFrameEvents = false;
    std::deque<FrameEvent> _frameEventQueue;
    std::deque<MovementEvent> _movementEventQueue;
    std::vector<std::string> _movementList;
    bool _onMovementList = false;
    bool _movementListLoop = false;
    unsigned _movementIndex = 0;
    int _movementListDurationTo = -1;
    Ref* _userObject = nullptr; // retained
    MovementEventListener _movementEventListener;
    FrameEventListener _frameEventListener;
};

} // namespace ge::studio
