#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/foundation/Value.h"

#include <vector>

namespace ge {

class Animation;
class EventCustom;
class SpriteFrame;

// What listeners of the frame-displayed event receive as user data; valid
// only while the event is dispatched.
struct FrameDisplayedPayload {
    Node* target;
    const ValueMap* userInfo;
};

// Plays an animation on a sprite (other nodes are left alone), posting
// "GEAnimationFrameDisplayedNotification" for every frame shown that carries
// user information.
class Animate : public ActionInterval {
public:
    static constexpr const char* FRAME_DISPLAYED_EVENT = "GEAnimationFrameDisplayedNotification";

    static Animate* create(Animation* animation);
    ~Animate() override;
    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    void setAnimation(Animation* animation);
    int getCurrentFrameIndex() const { return _currentFrameIndex; }

    // Shares the frames.
    Animate* clone() const override;
    // The frames last to first, with cloned sprite frames.
    Animate* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Animate() = default;

    // Fractions of one loop at which the frames begin, computed once.
    std::vector<float> _splitTimes;
    int _nextFrame = 0;
    SpriteFrame* _origFrame = nullptr; // retained
    int _currentFrameIndex = 0;
    unsigned int _executedLoops = 0;
    Animation* _animation = nullptr; // retained
    EventCustom* _frameDisplayedEvent = nullptr; // owned
    FrameDisplayedPayload _frameDisplayedPayload{nullptr, nullptr};
};

} // namespace ge
