/*
 * Runs the change from one scene to another as a scene of its own, holding both and calling their
 * enter, exit and draw steps by hand because they are not its children. Input dispatch is off from
 * onEnter to onExit. A subclass animates the scenes and ends with finish(), which resets them and
 * schedules the hand-over; the director's replaceScene then leads to onExit, where the out scene
 * leaves. Callback actions watch a lifetime token, so one that outlasts the transition does
 * nothing.
 */
#include "engine/actions/TransitionScene.h"

#include "engine/actions/ActionInstant.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

#include <new>
#include <utility>

namespace ge {

// Nothing in the base class starts an animation or calls finish() by itself, so for a plain
// transition the caller has to do so.
TransitionScene* TransitionScene::create(float duration, Scene* scene)
{
    return initAndAutorelease(new (std::nothrow) TransitionScene(), [&](TransitionScene* transition) {
        return transition->initWithDuration(duration, scene);
    });
}

TransitionScene::~TransitionScene()
{
    // Both are still null when initialisation was refused.
    if (_inScene)
        _inScene->release();
    if (_outScene)
        _outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    if (!scene) {
        log("TransitionScene::initWithDuration error: in scene is nullptr!");
        return false;
    }
    Scene* out = Director::getInstance()->getRunningScene();
    if (scene == out) {
        // It would be entered twice and left once: stopped for good.
        log("TransitionScene::initWithDuration error: the in scene is the running scene!");
        return false;
    }
    if (scene->holds(this) || (out && out->holds(this))) {
        log("TransitionScene::initWithDuration error: a scene it would draw holds the transition!");
        return false;
    }
    if (!Scene::init())
        return false;
    _duration = duration;
    assignRetained(_inScene, scene);
    // With no running scene an empty one takes its place, so the later steps have an out scene to
    // work on.
    assignRetained(_outScene, out ? out : Scene::create());
    chooseSceneOrder();
    return true;
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    // What is visited later covers what came before, so the scene on top goes second.
    Scene* first = _isInSceneOnTop ? _outScene : _inScene;
    Scene* second = _isInSceneOnTop ? _inScene : _outScene;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

int TransitionScene::tallestPart(const Node* node) const
{
    // The walk over children does not reach the two scenes, so their heights are compared
    // separately; before initialisation each counts as 0.
    const int scenes = taller(_inScene ? _inScene->treeHeight(node) : 0, _outScene ? _outScene->treeHeight(node) : 0);
    return taller(Scene::tallestPart(node), scenes);
}

namespace {

// Undoes what a transition's actions may have left on a scene, so that it is not shown shifted,
// scaled or turned later.
void putAtRest(Scene* scene, bool visible)
{
    scene->setVisible(visible);
    scene->setPosition(0.0f, 0.0f);
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->setAdditionalTransform(nullptr);
}

} // namespace

void TransitionScene::finish()
{
    putAtRest(_inScene, true);
    putAtRest(_outScene, false);
    // A new timer only starts its clock on its first tick, so the hand-over
    // never runs inside the action that called finish().
    schedule(static_cast<SEL_SCHEDULE>(&TransitionScene::handOverToInScene), 0.0f);
}

// The token's only lasting owner is the transition, so it expires when the transition is
// destroyed. The work may therefore capture a bare this, as the two actions below do: it is not
// called after that.
ActionInstant* TransitionScene::callbackAction(std::function<void()> work)
{
    return CallFunc::create([alive = std::weak_ptr<int>(_lifetime), work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

ActionInstant* TransitionScene::finishAction()
{
    return callbackAction([this] { finish(); });
}

ActionInstant* TransitionScene::hideOutShowInAction()
{
    return callbackAction([this] { hideOutShowIn(); });
}

// The scene is drawn as it stands between begin and end, so callers have to take the picture
// before hiding it. The texture is placed at the window's centre, at (480, 320) for 960 by 640.
RenderTexture* TransitionScene::windowPicture(Scene* scene, bool clear)
{
    const Size& size = Director::getInstance()->getWinSize();
    RenderTexture* texture = RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                                   PixelFormat::RGBA8888, kDepth24Stencil8);
    if (!texture)
        return nullptr;
    texture->getSprite()->setAnchorPoint(Vec2(0.5f, 0.5f));
    texture->setPosition(size.width / 2, size.height / 2);
    texture->setAnchorPoint(Vec2(0.5f, 0.5f));
    if (clear)
        texture->beginWithClear(0, 0, 0, 1);
    else
        texture->begin();
    scene->visit();
    texture->end();
    return texture;
}

void TransitionScene::hideOutShowIn()
{
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

void TransitionScene::handOverToInScene(float dt)
{
    // An interval of 0 would fire on every tick, so the timer is removed first and the hand-over
    // happens once.
    unschedule(static_cast<SEL_SCHEDULE>(&TransitionScene::handOverToInScene));
    Director* director = Director::getInstance();
    // Still tells how this transition was started: cleanup only after a replace.
    _isSendCleanupToScene = director->isSendCleanupToScene();
    director->replaceScene(_inScene);
    // finish() hid the out scene; it must not stay invisible if it is shown again later.
    _outScene->setVisible(true);
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    _eventDispatcher->setEnabled(false);
    const KeepAlive keepOut(_outScene), keepIn(_inScene); // the scenes' callbacks may end the transition
    // The out scene is only told that its exit has begun. It keeps running beside the in scene
    // until onExit.
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    _eventDispatcher->setEnabled(true);
    const KeepAlive keepOut(_outScene), keepIn(_inScene); // the scenes' callbacks may end the transition
    _outScene->onExit();
    // The in scene has been running since onEnter. After a normal hand-over it needs only the news
    // that the transition is over; otherwise both exit calls balance that earlier onEnter.
    if (Director::getInstance()->getNextScene() == _inScene) {
        _inScene->onEnterTransitionDidFinish();
    } else { // replaced by another scene: the in scene does not stay
        _inScene->onExitTransitionDidStart();
        _inScene->onExit();
    }
    if (ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine())
        engine->notifyTransitionExit();
}

// The flag stays false until handOverToInScene copies the director's answer. An out scene that was
// merely covered by a push thus keeps its actions and timers.
void TransitionScene::doCleanup()
{
    Scene::doCleanup();
    if (_isSendCleanupToScene)
        _outScene->cleanup();
}

// ---------------------------------------------------------------- TransitionSceneOriented

TransitionSceneOriented* TransitionSceneOriented::create(float duration, Scene* scene, int orientation)
{
    return initAndAutorelease(new (std::nothrow) TransitionSceneOriented(), [&](TransitionSceneOriented* transition) {
        return transition->initWithDuration(duration, scene, orientation);
    });
}

bool TransitionSceneOriented::initWithDuration(float duration, Scene* scene, int orientation)
{
    if (!TransitionScene::initWithDuration(duration, scene))
        return false;
    // Stored after the base initialisation, so a chooseSceneOrder override would still see 0 here.
    _orientation = orientation;
    return true;
}

} // namespace ge
