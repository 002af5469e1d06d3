#pragma once
// Plays an animation clip on a node as a timed action: bones of a 3D
// sprite's skeleton through their blend states (so actions mix), other named
// nodes through their additional transform. A second action on an animated
// target cross-fades with the first over the transition time.
#include "engine/3d/Animation3D.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Value.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ge {

class EventCustom;

struct Animate3DKeyFrameInfo {
    int frame = 0;
    Node* target = nullptr;
    const ValueMap* userInfo = nullptr;
};

class Animate3D : public ActionInterval {
public:
    enum class FadeState : std::int32_t {
        FADE_IN = 0,
        FADE_OUT = 1,
        RUNNING = 2
    };
    enum class Quality : std::int32_t {
        NONE = 0,
        LOW = 1,
        HIGH = 2
    };

    static constexpr const char* kKeyFrameEventName = "GEAnimate3DDisplayedNotification";

    static Animate3D* create(Animation3D* animation);
    static Animate3D* create(Animation3D* animation, float fromTime, float duration);
    static Animate3D* createWithFrames(Animation3D* animation, int startFrame, int endFrame, float frameRate = 30.0f);

    ~Animate3D() override;

    bool init(Animation3D* animation);
    bool init(Animation3D* animation, float fromTime, float duration);
    bool initWithFrames(Animation3D* animation, int startFrame, int endFrame, float frameRate);

    void setQuality(Quality quality);
    Quality getQuality() const { return _quality; }
    void setSpeed(float speed);
    float getSpeed() const { return _absSpeed * (_playReverse ? -1.0f : 1.0f); }
    void setWeight(float weight);
    float getWeight() const { return _weight; }
    void setOriginInterval(float interval) { _originInterval = interval; }
    float getOriginInterval() const { return _originInterval; }
    void setKeyFrameUserInfo(int keyFrame, const ValueMap& userInfo);
    const ValueMap* getKeyFrameUserInfo(int keyFrame) const;
    FadeState getFadeState() const { return _state; }
    void removeFromMap();

    static void setTransitionTime(float transTime);
    static float getTransitionTime();

    Animate3D* clone() const override;
    Animate3D* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Animate3D() = default;

    // Binds the clip's curves to the target's bones (by name, in its present
    // skeleton) and to its named descendants.
    void bindCurves();

    FadeState _state = FadeState::RUNNING;
    Animation3D* _animation = nullptr;
    float _absSpeed = 1.0f;
    float _weight = 1.0f;
    float _start = 0.0f;
    float _last = 1.0f;
    bool _playReverse = false;
    float _accTransTime = 0.0f;
    float _lastTime = 0.0f;
    float _originInterval = 0.0f;
    float _frameRate = 30.0f;
    CurveInterpolation _translateInterp = CurveInterpolation::LINEAR;
    CurveInterpolation _rotateInterp = CurveInterpolation::SLERP;
    CurveInterpolation _scaleInterp = CurveInterpolation::LINEAR;
    Quality _quality = Quality::HIGH;
    // What the curves drive is retained: a script may remove a node or load
    // another model into the sprite while the action runs. A sprite's new
    // skeleton is bound afresh; a node no longer under the target is skipped.
    Retained<Skeleton3D> _boundSkeleton;
    std::vector<std::pair<Retained<Bone3D>, Animation3D::Curve*>> _boneCurves;
    std::vector<std::pair<Retained<Node>, Animation3D::Curve*>> _nodeCurves;
    std::unordered_map<int, ValueMap> _keyFrameUserInfos;
    std::unordered_map<int, std::unique_ptr<EventCustom>> _keyFrameEvent;
    std::unordered_map<int, Animate3DKeyFrameInfo> _displayedEventInfo;
};

} // namespace ge
