#pragma once

#include "engine/actions/TransitionScene.h"
#include "engine/foundation/Color.h"
#include "engine/scene/CreateNode.h"

#include <new>

namespace ge {

class NodeGrid;

// The out scene shrinks away turning, then the in scene grows back.
class TransitionRotoZoom : public TransitionScene {
public:
    static TransitionRotoZoom* create(float duration, Scene* scene);
    void onEnter() override;

protected:
    TransitionRotoZoom() = default;
};

// The out scene shrinks and jumps away, the in scene jumps in and grows.
class TransitionJumpZoom : public TransitionScene {
public:
    static TransitionJumpZoom* create(float duration, Scene* scene);
    void onEnter() override;

protected:
    TransitionJumpZoom() = default;
};

// The in scene moves in from the left over the still out scene.
class TransitionMoveInL : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionMoveInL* create(float duration, Scene* scene);
    virtual ActionInterval* action();
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;

protected:
    TransitionMoveInL() = default;
    virtual void placeScenes();
};

class TransitionMoveInR : public TransitionMoveInL {
public:
    static TransitionMoveInR* create(float duration, Scene* scene);

protected:
    TransitionMoveInR() = default;
    void placeScenes() override;
};

class TransitionMoveInT : public TransitionMoveInL {
public:
    static TransitionMoveInT* create(float duration, Scene* scene);

protected:
    TransitionMoveInT() = default;
    void placeScenes() override;
};

class TransitionMoveInB : public TransitionMoveInL {
public:
    static TransitionMoveInB* create(float duration, Scene* scene);

protected:
    TransitionMoveInB() = default;
    void placeScenes() override;
};

// Both scenes slide together, the in scene coming from the left.
class TransitionSlideInL : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionSlideInL* create(float duration, Scene* scene);
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    virtual ActionInterval* action();
    void onEnter() override;

protected:
    TransitionSlideInL() = default;
    virtual void placeScenes();
    void chooseSceneOrder() override { _isInSceneOnTop = false; }
};

class TransitionSlideInR : public TransitionSlideInL {
public:
    static TransitionSlideInR* create(float duration, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInR() = default;
    void placeScenes() override;
    void chooseSceneOrder() override { _isInSceneOnTop = true; }
};

class TransitionSlideInT : public TransitionSlideInL {
public:
    static TransitionSlideInT* create(float duration, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInT() = default;
    void placeScenes() override;
    void chooseSceneOrder() override { _isInSceneOnTop = false; }
};

class TransitionSlideInB : public TransitionSlideInL {
public:
    static TransitionSlideInB* create(float duration, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInB() = default;
    void placeScenes() override;
    void chooseSceneOrder() override { _isInSceneOnTop = true; }
};

// The out scene shrinks while the in scene grows.
class TransitionShrinkGrow : public TransitionScene, public TransitionEaseScene {
public:
    static TransitionShrinkGrow* create(float duration, Scene* scene);
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;

protected:
    TransitionShrinkGrow() = default;
};

// The flips turn the out scene away about an axis in the first half and the
// in scene in during the second; the zoom flips also scale. Orientation 1
// (0 for the vertical flips) turns one way, any other value the other.
enum class FlipAxis {
    X,
    Y,
    Angular
};

class TransitionFlipBase : public TransitionSceneOriented {
public:
    void onEnter() override;

protected:
    TransitionFlipBase(FlipAxis axis, bool zoom) : _axis(axis), _zoom(zoom) {}
    template <class T>
    static T* createFlip(T* transition, float duration, Scene* scene, int orientation)
    {
        return initAndAutorelease(transition, [&](T* t) { return t->initWithDuration(duration, scene, orientation); });
    }

private:
    FlipAxis _axis;
    bool _zoom;
};

#define GE_FLIP_TRANSITION(Name, axis, zoom, defaultOrientation)                                                       \
    class Name : public TransitionFlipBase {                                                                           \
    public:                                                                                                            \
        static Name* create(float duration, Scene* scene, int orientation)                                             \
        {                                                                                                              \
            return createFlip(new (std::nothrow) Name(), duration, scene, orientation);                                \
        }                                                                                                              \
        static Name* create(float duration, Scene* scene) { return create(duration, scene, defaultOrientation); }      \
                                                                                                                       \
    protected:                                                                                                         \
        Name() : TransitionFlipBase(axis, zoom) {}                                                                     \
    };

GE_FLIP_TRANSITION(TransitionFlipX, FlipAxis::X, false, 1)
GE_FLIP_TRANSITION(TransitionFlipY, FlipAxis::Y, false, 0)
GE_FLIP_TRANSITION(TransitionFlipAngular, FlipAxis::Angular, false, 1)
GE_FLIP_TRANSITION(TransitionZoomFlipX, FlipAxis::X, true, 1)
GE_FLIP_TRANSITION(TransitionZoomFlipY, FlipAxis::Y, true, 0)
GE_FLIP_TRANSITION(TransitionZoomFlipAngular, FlipAxis::Angular, true, 1)
#undef GE_FLIP_TRANSITION

// A colour layer fades in over both scenes, the scenes swap, and it fades out.
class TransitionFade : public TransitionScene {
public:
    static constexpr int kSceneFade = static_cast<int>(0xFADEFADE);

    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    static TransitionFade* create(float duration, Scene* scene);
    bool initWithDuration(float duration, Scene* scene, const Color3B& color);
    bool initWithDuration(float duration, Scene* scene);
    void onEnter() override;
    void onExit() override;

protected:
    TransitionFade() = default;

    Color4B _color;
};

// Pictures of both scenes, taken when it starts, cross-fade; the scenes
// themselves are not drawn. Without render textures it ends at once.
class TransitionCrossFade : public TransitionScene {
public:
    static TransitionCrossFade* create(float duration, Scene* scene);
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override {}
    void onEnter() override;
    void onExit() override;

protected:
    TransitionCrossFade() = default;
};

// The transitions that draw the out scene through a grid: a node grid of
// their own shows it, entered, drawn and exited by the transition itself.
class TransitionGridScene : public TransitionScene, public TransitionEaseScene {
public:
    ~TransitionGridScene() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override { return action; }
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void onEnter() override;
    void onExit() override;

protected:
    TransitionGridScene();
    // The grid for the window: 12 rows, as many columns as the aspect gives.
    static Size windowGridSize();
    // The proxy runs the effect, then finish(), then stops its grid.
    void runOnProxy(ActionInterval* effect);

    NodeGrid* _outSceneProxy = nullptr; // retained
    bool _drawInScene = true;
};

// The out scene's tiles switch off in a shuffled (seeded, repeatable) order.
class TransitionTurnOffTiles : public TransitionGridScene {
public:
    static TransitionTurnOffTiles* create(float duration, Scene* scene);
    void onEnter() override;

protected:
    TransitionTurnOffTiles() = default;
    void chooseSceneOrder() override { _isInSceneOnTop = false; }
};

// The out scene's columns split apart, then the in scene's close in.
class TransitionSplitCols : public TransitionGridScene {
public:
    static TransitionSplitCols* create(float duration, Scene* scene);
    virtual ActionInterval* action();
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;

protected:
    TransitionSplitCols() { _drawInScene = false; }
};

class TransitionSplitRows : public TransitionSplitCols {
public:
    static TransitionSplitRows* create(float duration, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSplitRows() = default;
};

// The out scene's tiles shrink away in a sweep toward the top right.
class TransitionFadeTR : public TransitionGridScene {
public:
    static TransitionFadeTR* create(float duration, Scene* scene);
    virtual ActionInterval* actionWithSize(const Size& size);
    void onEnter() override;

protected:
    TransitionFadeTR() = default;
    void chooseSceneOrder() override { _isInSceneOnTop = false; }
};

class TransitionFadeBL : public TransitionFadeTR {
public:
    static TransitionFadeBL* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeBL() = default;
};

class TransitionFadeUp : public TransitionFadeTR {
public:
    static TransitionFadeUp* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeUp() = default;
};

class TransitionFadeDown : public TransitionFadeTR {
public:
    static TransitionFadeDown* create(float duration, Scene* scene);
    ActionInterval* actionWithSize(const Size& size) override;

protected:
    TransitionFadeDown() = default;
};

} // namespace ge
