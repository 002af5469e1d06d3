#pragma once

#include "engine/foundation/Director.h"

namespace ge {

// The director driven by the display link, and the one Director::getInstance
// makes: it wires the layers together (renderer, texture cache, action
// manager, statistics labels, console), runs the scene stack and transitions,
// draws each frame and starts the services afresh on a reset.
class DisplayLinkDirector : public Director {
public:
    DisplayLinkDirector() = default;
    ~DisplayLinkDirector() override;

    bool init() override;
    void setDefaultValues() override;
    void setOpenGLView(GLView* view) override;

    void runWithScene(Scene* scene) override;
    void pushScene(Scene* scene) override;
    void replaceScene(Scene* scene) override;
    void popScene() override;
    void popToSceneStackLevel(int level) override;

    void mainLoop() override;
    void drawScene() override;
    void setAnimationInterval(float interval) override;
    void startAnimation() override;
    void stopAnimation() override;

    void setActionManager(ActionManager* actionManager) override;
    void setNotificationNode(Node* node) override;
    void purgeCachedData() override;

    Size getVisibleSize() const override;
    Vec2 getVisibleOrigin() const override;
    void setViewport() override;
    void setAlphaBlending(bool on) override;
    void setDepthTest(bool on) override;
    void setClearColor(const Color4F& clearColor) override;

    bool isInvalid() const { return _invalid; }

private:
    static Director* create();

    void purgeDirector();
    void restartDirector();
    // What waits on the scheduler's queues at a reset: kept for the game a
    // restart brings back, dropped at the end, after which no script runs.
    enum class QueuedFunctions {
        KEEP,
        DISCARD
    };
    void reset(QueuedFunctions queued);
    void setNextScene();
    // Once: a paused director still steps the running scene's physics and
    // navigation, as every frame does.
    void sayWhatStepsWhilePaused(const Scene& scene);
    void registerActionManager();
    void destroyTextureCache();

    static const bool s_installed;
    bool _invalid = false;
};

} // namespace ge
