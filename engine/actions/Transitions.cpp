/*
 * Plays the animated handover from an outgoing scene to an incoming one, in many styles. A
 * transition's onEnter() runs the base version first, then sets the scenes' starting scale,
 * position, anchor or visibility, and last starts timed actions that fill _duration. Just one
 * action chain carries finishAction(), so the end is reported once. Variants of a style override
 * small hooks such as placeScenes(), action() or actionWithSize() and inherit onEnter(). Grid
 * styles go through runOnProxy(), which plays the effect on a node grid standing in for the
 * outgoing scene.
 */
#include "engine/actions/Transitions.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionCamera.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionGrid.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionTiledGrid.h"
#include "engine/actions/ActionTransform.h"
#include "engine/foundation/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NodeGrid.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace ge {

namespace {

const Size& winSize()
{
    return Director::getInstance()->getWinSize();
}

} // namespace

// ---------------------------------------------------------------- RotoZoom, JumpZoom

TransitionRotoZoom* TransitionRotoZoom::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionRotoZoom(), duration, scene);
}

// The in scene plays the out scene's action backwards, so the half-length delay comes first. For a
// duration of 1 the out scene spins away from 0 to 0.5 and the in scene spins up from 0.5 to 1.
void TransitionRotoZoom::onEnter()
{
    TransitionScene::onEnter();
    // The reversed ScaleBy multiplies by 1 / 0.001, so this start ends at 0.001 * 1000 = 1; from 0
    // the scene would never grow.
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    const float half = _duration / 2;
    ActionInterval* rotoZoom =
        Sequence::create(Spawn::create(ScaleBy::create(half, 0.001f), RotateBy::create(half, 720), nullptr),
                         DelayTime::create(half), nullptr);
    _outScene->runAction(rotoZoom);
    _inScene->runAction(Sequence::create(rotoZoom->reverse(), finishAction(), nullptr));
}

TransitionJumpZoom* TransitionJumpZoom::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionJumpZoom(), duration, scene);
}

// Time is cut in four: the out scene shrinks, then jumps off to the left; the in scene jumps in,
// then grows. With a duration of 2 each step takes 0.5 and the in scene waits for 1.
void TransitionJumpZoom::onEnter()
{
    TransitionScene::onEnter();
    const Size size = winSize();
    _inScene->setScale(0.5f);
    // The jump covers one window width to the left, so starting one width to the right lands the
    // in scene at x = 0.
    _inScene->setPosition(size.width, 0);
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    const float quarter = _duration / 4;
    JumpBy* jump = JumpBy::create(quarter, Vec2(-size.width, 0), size.width / 4, 2);
    // Each scene jumps with an action of its own, so the two runs share no state.
    _outScene->runAction(Sequence::create(ScaleTo::create(quarter, 0.5f), jump, nullptr));
    _inScene->runAction(Sequence::create(DelayTime::create(_duration / 2),
                                         Sequence::create(jump->clone(), ScaleTo::create(quarter, 1.0f), nullptr),
                                         finishAction(), nullptr));
}

// ---------------------------------------------------------------- MoveIn

TransitionMoveInL* TransitionMoveInL::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionMoveInL(), duration, scene);
}

// The target is absolute, so this one action serves all four directions; only the start set by
// placeScenes() differs.
ActionInterval* TransitionMoveInL::action()
{
    return MoveTo::create(_duration, Vec2(0, 0));
}

ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

void TransitionMoveInL::placeScenes()
{
    _inScene->setPosition(-winSize().width, 0);
}

void TransitionMoveInL::onEnter()
{
    TransitionScene::onEnter();
    // Must come before the action runs, since MoveTo starts from wherever the scene stands.
    placeScenes();
    _inScene->runAction(Sequence::create(easeActionWithAction(action()), finishAction(), nullptr));
}

TransitionMoveInR* TransitionMoveInR::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionMoveInR(), duration, scene);
}

void TransitionMoveInR::placeScenes()
{
    _inScene->setPosition(winSize().width, 0);
}

TransitionMoveInT* TransitionMoveInT::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionMoveInT(), duration, scene);
}

void TransitionMoveInT::placeScenes()
{
    // y grows upward, so a positive height starts the scene above the window; the bottom variant
    // negates it.
    _inScene->setPosition(0, winSize().height);
}

TransitionMoveInB* TransitionMoveInB::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionMoveInB(), duration, scene);
}

void TransitionMoveInB::placeScenes()
{
    _inScene->setPosition(0, -winSize().height);
}

// ---------------------------------------------------------------- SlideIn

namespace {

// Slides move by the window size less half a point.
constexpr float kSlideAdjust = 0.5f;

} // namespace

TransitionSlideInL* TransitionSlideInL::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSlideInL(), duration, scene);
}

ActionInterval* TransitionSlideInL::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

// The move is relative because the scenes start from different places: at a width of 480 the in
// scene goes from -479.5 to 0 and the out scene from 0 to 479.5.
ActionInterval* TransitionSlideInL::action()
{
    return MoveBy::create(_duration, Vec2(winSize().width - kSlideAdjust, 0));
}

// Must be the exact opposite of the move in action(), or the in scene misses the origin. A variant
// that overrides one has to override the other.
void TransitionSlideInL::placeScenes()
{
    _inScene->setPosition(-(winSize().width - kSlideAdjust), 0);
}

void TransitionSlideInL::onEnter()
{
    TransitionScene::onEnter();
    placeScenes();
    // An action tracks the one node it runs on, so each scene needs an instance of its own.
    ActionInterval* in = action();
    ActionInterval* out = action();
    _inScene->runAction(easeActionWithAction(in));
    _outScene->runAction(Sequence::create(easeActionWithAction(out), finishAction(), nullptr));
}

TransitionSlideInR* TransitionSlideInR::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSlideInR(), duration, scene);
}

ActionInterval* TransitionSlideInR::action()
{
    return MoveBy::create(_duration, Vec2(-(winSize().width - kSlideAdjust), 0));
}

void TransitionSlideInR::placeScenes()
{
    _inScene->setPosition(winSize().width - kSlideAdjust, 0);
}

TransitionSlideInT* TransitionSlideInT::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSlideInT(), duration, scene);
}

ActionInterval* TransitionSlideInT::action()
{
    // Down is negative y: at a height of 320 the in scene goes from 319.5 by -319.5 to 0.
    return MoveBy::create(_duration, Vec2(0, -(winSize().height - kSlideAdjust)));
}

void TransitionSlideInT::placeScenes()
{
    _inScene->setPosition(0, winSize().height - kSlideAdjust);
}

TransitionSlideInB* TransitionSlideInB::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSlideInB(), duration, scene);
}

ActionInterval* TransitionSlideInB::action()
{
    return MoveBy::create(_duration, Vec2(0, winSize().height - kSlideAdjust));
}

void TransitionSlideInB::placeScenes()
{
    _inScene->setPosition(0, -(winSize().height - kSlideAdjust));
}

// ---------------------------------------------------------------- ShrinkGrow

TransitionShrinkGrow* TransitionShrinkGrow::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionShrinkGrow(), duration, scene);
}

ActionInterval* TransitionShrinkGrow::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

void TransitionShrinkGrow::onEnter()
{
    TransitionScene::onEnter();
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    // Each scene scales about its own pivot: at a width of 480 the in scene grows out of x = 320
    // while the out scene shrinks towards x = 160.
    _inScene->setAnchorPoint(Vec2(2 / 3.0f, 0.5f));
    _outScene->setAnchorPoint(Vec2(1 / 3.0f, 0.5f));
    _inScene->runAction(easeActionWithAction(ScaleTo::create(_duration, 1.0f)));
    _outScene->runAction(
        Sequence::create(easeActionWithAction(ScaleTo::create(_duration, 0.01f)), finishAction(), nullptr));
}

// ---------------------------------------------------------------- flips

void TransitionFlipBase::onEnter()
{
    // The out scene turns from facing forward to edge-on in the first half, the in scene from
    // edge-on to facing forward in the second, so the swap falls where neither shows a surface.
    TransitionScene::onEnter();
    _inScene->setVisible(false);
    // The vertical flips turn the usual way for orientation 0, the others for 1.
    const bool usual = _axis == FlipAxis::Y ? _orientation == 0 : _orientation == 1;
    // Start angle plus deltaZ brings the in scene to face forward either way: 270 + 90 = 360, or
    // 90 - 90 = 0.
    const float deltaZ = usual ? 90.0f : -90.0f;
    const float inAngleZ = usual ? 270.0f : 90.0f;
    float inAngleX = 0.0f;
    float outAngleX = 0.0f;
    // The X angle tilts the orbit and so picks the flip axis; the angular flip tilts the two
    // scenes in opposite directions.
    if (_axis == FlipAxis::Y) {
        inAngleX = outAngleX = 90.0f;
    } else if (_axis == FlipAxis::Angular) {
        inAngleX = -45.0f;
        outAngleX = 45.0f;
    }
    const float half = _duration / 2;
    OrbitCamera* inOrbit = OrbitCamera::create(half, 1, 0, inAngleZ, deltaZ, inAngleX, 0);
    OrbitCamera* outOrbit = OrbitCamera::create(half, 1, 0, 0, deltaZ, outAngleX, 0);
    if (_zoom) {
        _inScene->setScale(0.5f);
        _inScene->runAction(Sequence::create(
            DelayTime::create(half), Spawn::create(inOrbit, ScaleTo::create(half, 1.0f), Show::create(), nullptr),
            finishAction(), nullptr));
        _outScene->runAction(Sequence::create(Spawn::create(outOrbit, ScaleTo::create(half, 0.5f), nullptr),
                                              Hide::create(), DelayTime::create(half), nullptr));
    } else {
        _inScene->runAction(
            Sequence::create(DelayTime::create(half), Show::create(), inOrbit, finishAction(), nullptr));
        _outScene->runAction(Sequence::create(outOrbit, Hide::create(), DelayTime::create(half), nullptr));
    }
}

// ---------------------------------------------------------------- Fade

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    return initAndAutorelease(new (std::nothrow) TransitionFade(), [&](TransitionFade* transition) {
        return transition->initWithDuration(duration, scene, color);
    });
}

TransitionFade* TransitionFade::create(float duration, Scene* scene)
{
    return create(duration, scene, Color3B(0, 0, 0));
}

// Alpha 0 makes the layer start invisible, ready for FadeIn to raise it. If the base init fails,
// _color is left untouched.
bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color)
{
    if (!TransitionScene::initWithDuration(duration, scene))
        return false;
    _color = Color4B(color, 0);
    return true;
}

bool TransitionFade::initWithDuration(float duration, Scene* scene)
{
    return initWithDuration(duration, scene, Color3B(0, 0, 0));
}

// The scenes swap at the halfway point, when the layer is opaque and hides the change: for a
// duration of 1 it fades in until 0.5 and out until 1.
void TransitionFade::onEnter()
{
    TransitionScene::onEnter();
    LayerColor* layer = LayerColor::create(_color);
    _inScene->setVisible(false);
    addChild(layer, 2, kSceneFade);
    Node* fader = getChildByTag(kSceneFade);
    const float half = _duration / 2;
    fader->runAction(
        Sequence::create(FadeIn::create(half), hideOutShowInAction(), FadeOut::create(half), finishAction(), nullptr));
}

void TransitionFade::onExit()
{
    TransitionScene::onExit();
    removeChildByTag(kSceneFade, false);
}

// ---------------------------------------------------------------- CrossFade

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionCrossFade(), duration, scene);
}

// Only the out picture's opacity moves, uncovering the in picture beneath it. The real scenes swap
// visibility after that, just before the finish.
void TransitionCrossFade::onEnter()
{
    TransitionScene::onEnter();
    RenderTexture* inTexture = windowPicture(_inScene, false);
    RenderTexture* outTexture = windowPicture(_outScene, false);
    if (!inTexture || !outTexture) {
        // Nothing to fade between: hand over at once rather than leave input off.
        hideOutShowIn();
        finish();
        return;
    }
    inTexture->getSprite()->setBlendFunc(BlendFunc{GL_ONE, GL_ONE});
    // The out picture is weighted by its alpha: at 0.25 a pixel is a quarter out picture and three
    // quarters what lies beneath.
    outTexture->getSprite()->setBlendFunc(BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0));
    // Children of equal z order draw in the order they were added, so the in picture goes first to
    // lie underneath.
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->runAction(
        Sequence::create(FadeTo::create(_duration, 0), hideOutShowInAction(), finishAction(), nullptr));
    addChild(layer, 2, TransitionFade::kSceneFade);
}

void TransitionCrossFade::onExit()
{
    removeChildByTag(TransitionFade::kSceneFade, false);
    TransitionScene::onExit();
}

// ---------------------------------------------------------------- grid transitions

TransitionGridScene::TransitionGridScene() : _outSceneProxy(NodeGrid::create())
{
    // The grid is not added as a child, so this retain keeps it alive until the destructor's
    // release.
    _outSceneProxy->retain();
}

TransitionGridScene::~TransitionGridScene()
{
    _outSceneProxy->release();
}

Size TransitionGridScene::windowGridSize()
{
    // Grid effects refuse a size that is no number: a window without a size
    // gets a square grid, so the transition still runs to its end.
    const Size& size = winSize();
    // A 480 x 320 window gives 12 * 480 / 320 = 18 columns, and 1136 x 640 gives 21.3, cut to 21,
    // so cells stay roughly square. A height of 0 yields infinity or NaN, which the next line
    // turns into 12.
    const float columns = std::trunc(12.0f * size.width / size.height);
    return Size(std::isfinite(columns) && columns >= 0 ? columns : 12.0f, 12.0f);
}

// Derived classes call this before runOnProxy(), so the effect has a target scene to show.
void TransitionGridScene::onEnter()
{
    TransitionScene::onEnter();
    _outSceneProxy->setTarget(_outScene);
    _outSceneProxy->onEnter();
}

// The proxy lets go of its scene first, then exits, and only then does the transition itself exit.
void TransitionGridScene::onExit()
{
    _outSceneProxy->setTarget(nullptr);
    _outSceneProxy->onExit();
    TransitionScene::onExit();
}

// The proxy is drawn over the in scene, which therefore shows wherever the effect removes part of
// the out scene. The split transitions turn _drawInScene off because their proxy shows the in
// scene itself later on.
void TransitionGridScene::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    if (_drawInScene)
        _inScene->visit(renderer, transform, flags);
    _outSceneProxy->visit(renderer, transform, flags);
}

void TransitionGridScene::runOnProxy(ActionInterval* effect)
{
    _outSceneProxy->runAction(
        Sequence::create(easeActionWithAction(effect), finishAction(), StopGrid::create(), nullptr));
}

TransitionTurnOffTiles* TransitionTurnOffTiles::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionTurnOffTiles(), duration, scene);
}

void TransitionTurnOffTiles::onEnter()
{
    TransitionGridScene::onEnter();
    runOnProxy(TurnOffTiles::create(_duration, windowGridSize()));
}

TransitionSplitCols* TransitionSplitCols::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSplitCols(), duration, scene);
}

// Takes half the duration because onEnter() plays it once forward and once reversed.
ActionInterval* TransitionSplitCols::action()
{
    return SplitCols::create(_duration / 2, 3);
}

// This eases the whole split sequence, not each half. The curve is symmetric and maps halfway to
// halfway, so the change of scene still falls at _duration / 2.
ActionInterval* TransitionSplitCols::easeActionWithAction(ActionInterval* action)
{
    return EaseInOut::create(action, 3.0f);
}

void TransitionSplitCols::onEnter()
{
    TransitionGridScene::onEnter();
    ActionInterval* split = action();
    // Runs when the strips are fully apart, so the grid changes scenes unseen before the reversed
    // split closes them.
    ActionInstant* retarget = callbackAction([this] { _outSceneProxy->setTarget(_inScene); });
    runOnProxy(Sequence::create(split, retarget, split->reverse(), nullptr));
}

TransitionSplitRows* TransitionSplitRows::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionSplitRows(), duration, scene);
}

ActionInterval* TransitionSplitRows::action()
{
    return SplitRows::create(_duration / 2, 3);
}

TransitionFadeTR* TransitionFadeTR::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionFadeTR(), duration, scene);
}

ActionInterval* TransitionFadeTR::actionWithSize(const Size& size)
{
    return FadeOutTRTiles::create(_duration, size);
}

// The other three directions inherit this and replace just the effect that actionWithSize()
// builds.
void TransitionFadeTR::onEnter()
{
    TransitionGridScene::onEnter();
    runOnProxy(actionWithSize(windowGridSize()));
}

TransitionFadeBL* TransitionFadeBL::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionFadeBL(), duration, scene);
}

ActionInterval* TransitionFadeBL::actionWithSize(const Size& size)
{
    return FadeOutBLTiles::create(_duration, size);
}

TransitionFadeUp* TransitionFadeUp::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionFadeUp(), duration, scene);
}

ActionInterval* TransitionFadeUp::actionWithSize(const Size& size)
{
    return FadeOutUpTiles::create(_duration, size);
}

TransitionFadeDown* TransitionFadeDown::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionFadeDown(), duration, scene);
}

ActionInterval* TransitionFadeDown::actionWithSize(const Size& size)
{
    return FadeOutDownTiles::create(_duration, size);
}

} // namespace ge
