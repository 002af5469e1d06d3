#pragma once

#include "engine/actions/TransitionScene.h"

#include <new>

namespace ge {

// How a progress transition shows its picture.
struct ProgressLook {
    bool bar; // a bar wipe, else a clock-hand wipe
    bool reverseDirection;
    Vec2 midpoint;
    Vec2 barChangeRate;
    float startPercentage;
};

// Takes a still picture of one scene and reveals or hides it through a
// progress timer. Used directly (no look), or when no picture can be taken,
// it hands over at once.
class TransitionProgress : public TransitionScene {
public:
    static constexpr int kSceneRadial = 0xC001;

    static TransitionProgress* create(float duration, Scene* scene);
    void onEnter() override;
    void onExit() override;

protected:
    explicit TransitionProgress(const ProgressLook* look = nullptr) : _look(look) {}
    void chooseSceneOrder() override { _isInSceneOnTop = false; }
    virtual Node* progressTimerForTexture(RenderTexture* texture);
    // Which scene is pictured and where its percentage runs: A from 100 to 0.
    virtual void setupProgress();

    float _to = 0.0f;
    float _from = 0.0f;
    Scene* _sceneToBeModified = nullptr; // not retained: one of the two scenes

private:
    const ProgressLook* _look;
};

#define GE_PROGRESS_TRANSITION(Name)                                                                                   \
    class Name : public TransitionProgress {                                                                           \
    public:                                                                                                            \
        static Name* create(float duration, Scene* scene)                                                              \
        {                                                                                                              \
            return createWith(new (std::nothrow) Name(), duration, scene);                                             \
        }                                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        Name();                                                                                                        \
    };

GE_PROGRESS_TRANSITION(TransitionProgressRadialCCW)
GE_PROGRESS_TRANSITION(TransitionProgressRadialCW)
GE_PROGRESS_TRANSITION(TransitionProgressHorizontal)
GE_PROGRESS_TRANSITION(TransitionProgressVertical)
GE_PROGRESS_TRANSITION(TransitionProgressOutIn)
#undef GE_PROGRESS_TRANSITION

// The in scene's picture grows from the centre over the out scene.
class TransitionProgressInOut : public TransitionProgress {
public:
    static TransitionProgressInOut* create(float duration, Scene* scene)
    {
        return createWith(new (std::nothrow) TransitionProgressInOut(), duration, scene);
    }

protected:
    TransitionProgressInOut();
    void setupProgress() override;
};

} // namespace ge
