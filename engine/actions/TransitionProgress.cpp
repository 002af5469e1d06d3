/*
 * Wipes between scenes with a still picture of one of them, shown through a progress timer. On
 * entering, setupProgress picks the scene and the percentage range, the picture is taken, and an
 * action runs the percentage before calling finish(). The subclasses differ in the constant look
 * they pass to the constructor, and the in-out wipe also pictures the other scene.
 */
#include "engine/actions/TransitionProgress.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionProgressTimer.h"
#include "engine/foundation/Director.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

namespace ge {

namespace {

// One row per kind of wipe.
const ProgressLook kRadialCCW{false, false, Vec2(), Vec2(), 100};
const ProgressLook kRadialCW{false, true, Vec2(), Vec2(), 100};
const ProgressLook kHorizontal{true, false, Vec2(1, 0), Vec2(1, 0), 100};
const ProgressLook kVertical{true, false, Vec2(0, 0), Vec2(0, 1), 100};
// This row and the next differ only in the start percentage, which has to agree with the _from
// that setupProgress sets: 0 when the picture grows, 100 when it shrinks.
const ProgressLook kInOut{true, false, Vec2(0.5f, 0.5f), Vec2(1, 1), 0};
const ProgressLook kOutIn{true, false, Vec2(0.5f, 0.5f), Vec2(1, 1), 100};

} // namespace

TransitionProgressRadialCCW::TransitionProgressRadialCCW() : TransitionProgress(&kRadialCCW) {}
TransitionProgressRadialCW::TransitionProgressRadialCW() : TransitionProgress(&kRadialCW) {}
TransitionProgressHorizontal::TransitionProgressHorizontal() : TransitionProgress(&kHorizontal) {}
TransitionProgressVertical::TransitionProgressVertical() : TransitionProgress(&kVertical) {}
TransitionProgressOutIn::TransitionProgressOutIn() : TransitionProgress(&kOutIn) {}
TransitionProgressInOut::TransitionProgressInOut() : TransitionProgress(&kInOut) {}

TransitionProgress* TransitionProgress::create(float duration, Scene* scene)
{
    return createWith(new (std::nothrow) TransitionProgress(), duration, scene);
}

// The out scene's picture shrinks away over the live in scene; halfway through, the percentage is
// 50.
void TransitionProgress::setupProgress()
{
    _sceneToBeModified = _outScene;
    _from = 100;
    _to = 0;
}

void TransitionProgressInOut::setupProgress()
{
    _sceneToBeModified = _inScene;
    _from = 0;
    _to = 100;
}

Node* TransitionProgress::progressTimerForTexture(RenderTexture* texture)
{
    if (!_look)
        return nullptr;
    ProgressTimer* timer = ProgressTimer::create(texture->getSprite());
    if (!timer)
        return nullptr;
    // A render texture holds its picture upside down compared with a loaded image.
    timer->getSprite()->setFlippedY(true);
    if (_look->bar) {
        timer->setType(ProgressTimer::Type::BAR);
        timer->setMidpoint(_look->midpoint);
        timer->setBarChangeRate(_look->barChangeRate);
    } else {
        timer->setType(ProgressTimer::Type::RADIAL);
        timer->setReverseDirection(_look->reverseDirection);
    }
    // Set here so that the picture already has its starting extent before the action's first step.
    timer->setPercentage(_look->startPercentage);
    const Size& size = Director::getInstance()->getWinSize();
    timer->setPosition(size.width / 2, size.height / 2);
    timer->setAnchorPoint(Vec2(0.5f, 0.5f));
    return timer;
}

void TransitionProgress::onEnter()
{
    TransitionScene::onEnter();
    setupProgress();
    RenderTexture* texture = windowPicture(_sceneToBeModified, true);
    Node* timer = texture ? progressTimerForTexture(texture) : nullptr;
    if (!timer) {
        // No picture to wipe: hand over at once rather than leave input off.
        hideOutShowIn();
        finish();
        return;
    }
    // Done only after the picture is taken, since a hidden scene would leave it blank. When the in
    // scene is pictured, the out scene has to stay visible as the background that the picture
    // grows over.
    if (_sceneToBeModified == _outScene)
        hideOutShowIn();
    timer->runAction(Sequence::create(ProgressFromTo::create(_duration, _from, _to), finishAction(), nullptr));
    // The positive order puts the timer above both scenes, which are drawn in the transition's own
    // draw step.
    addChild(timer, 2, kSceneRadial);
}

void TransitionProgress::onExit()
{
    removeChildByTag(kSceneRadial, true);
    TransitionScene::onExit();
}

} // namespace ge
