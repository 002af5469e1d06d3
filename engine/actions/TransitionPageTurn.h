#pragma once

#include "engine/actions/TransitionScene.h"

namespace ge {

class NodeGrid;

// Turns the out scene's page away, or (backwards) the in scene's page back
// down over it. Both scenes are drawn only through node grids of their own.
class TransitionPageTurn : public TransitionScene {
public:
    static TransitionPageTurn* create(float duration, Scene* scene, bool backwards);
    ~TransitionPageTurn() override;
    bool initWithDuration(float duration, Scene* scene, bool backwards);
    ActionInterval* actionWithSize(const Size& gridSize);

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void onEnter() override;
    void onExit() override;

protected:
    TransitionPageTurn();
    void chooseSceneOrder() override { _isInSceneOnTop = _back; }

    NodeGrid* _inSceneProxy = nullptr; // retained
    NodeGrid* _outSceneProxy = nullptr; // retained
    bool _back = false;
};

} // namespace ge
