#pragma once

#include "engine/scene/CreateNode.h"
#include "engine/scene/Scene.h"

#include <functional>
#include <memory>

namespace ge {

class ActionInstant;
class ActionInterval;
class RenderTexture;

// A scene that takes the screen from the running scene (out) to another (in).
// It enters the in scene itself, keeps both running and draws both while its
// subclass animates them, turns input dispatch off meanwhile, and hands over
// with the director's replaceScene on a tick after finish(). Replaced before
// that, it lets the in scene leave again, and the actions it left running on
// the scenes no longer reach it.
class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* scene);
    ~TransitionScene() override;

    // False (with a log line) for a null in scene, the running scene itself,
    // or a scene (in or running) that already holds this transition.
    bool initWithDuration(float duration, Scene* scene);
    // Puts both scenes back to rest and schedules the hand-over.
    void finish();
    void hideOutShowIn();
    Scene* getInScene() const { return _inScene; }
    float getDuration() const { return _duration; }

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void onEnter() override;
    void onExit() override;

protected:
    // It draws and enters both scenes: placed under either, every walk would loop.
    int tallestPart(const Node* node) const override;
    void doCleanup() override;
    TransitionScene() = default;
    // The create of every transition: initialised with the duration and the
    // in scene, autoreleased; null when that fails.
    template <class T>
    static T* createWith(T* transition, float duration, Scene* scene)
    {
        return initAndAutorelease(transition, [&](T* t) { return t->initWithDuration(duration, scene); });
    }
    // An action that runs work while this transition lives. It does not hold
    // the transition: one cut short is freed although its actions stay behind.
    ActionInstant* callbackAction(std::function<void()> work);
    // An action that calls finish().
    ActionInstant* finishAction();
    // A window-sized render texture (packed depth and stencil) holding a
    // still picture of the scene, cleared to opaque black first when asked;
    // null when it cannot be made.
    static RenderTexture* windowPicture(Scene* scene, bool clear);
    static constexpr std::uint32_t kDepth24Stencil8 = 0x88F0;
    ActionInstant* hideOutShowInAction();
    // Which scene is drawn last; the in scene by default.
    virtual void chooseSceneOrder() { _isInSceneOnTop = true; }
    void handOverToInScene(float dt);

    Scene* _inScene = nullptr; // retained
    Scene* _outScene = nullptr; // retained
    float _duration = 0.0f;
    bool _isInSceneOnTop = false;
    bool _isSendCleanupToScene = false;
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0); // watched by the callback actions
};

// A transition with an orientation, read by the flips (compared with 0 or 1).
class TransitionSceneOriented : public TransitionScene {
public:
    static TransitionSceneOriented* create(float duration, Scene* scene, int orientation);
    bool initWithDuration(float duration, Scene* scene, int orientation);

protected:
    TransitionSceneOriented() = default;

    int _orientation = 0;
};

// Transitions that ease their main action.
class TransitionEaseScene {
public:
    virtual ~TransitionEaseScene() = default;
    virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

} // namespace ge
