#include "engine/director/DisplayLinkDirector.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/TransitionScene.h"
#include "engine/director/Console.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/SetterRange.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Image.h"
#include "engine/renderer/FrameBuffer.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/scene/Scene.h"
#include "engine/text/LabelStatsDisplay.h"
#include "engine/text/MenuItemLabels.h"

#include <GLES2/gl2.h>

#include <new>

namespace ge {

namespace {

template <class T>
void releaseAndForget(T*& object)
{
    if (object) {
        object->release();
        object = nullptr;
    }
}

} // namespace

// Installed when the engine library loads, before anything asks for the director.
const bool DisplayLinkDirector::s_installed = Director::setFactory(&DisplayLinkDirector::create);

Director* DisplayLinkDirector::create()
{
    return new (std::nothrow) DisplayLinkDirector();
}

bool DisplayLinkDirector::init()
{
    if (!Director::init())
        return false;
    installMenuItemLabelFactories();
    _statsDisplay = std::make_unique<LabelStatsDisplay>();
    _console = new (std::nothrow) Console();
    _actionManager = new (std::nothrow) ActionManager();
    registerActionManager();
    _textureCache = new (std::nothrow) TextureCache();
    _renderer = new (std::nothrow) Renderer();
    RenderState::initialize();
    return true;
}

void DisplayLinkDirector::setDefaultValues()
{
    Director::setDefaultValues();
    const Configuration* conf = Configuration::getInstance();
    const std::string pixelFormat = conf->getValue("engine.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    else if (pixelFormat == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    else if (pixelFormat == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB5A1);

    Image::setPVRImagesHavePremultipliedAlpha(
        conf->getValue("engine.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

DisplayLinkDirector::~DisplayLinkDirector()
{
    // The console thread hands work to the scheduler: it ends before the
    // services it reaches go.
    if (_console)
        _console->stop();
    // Loads still pending here are let go of: no script runs after the end.
    DroppedLoads::Hold dropped("the director ended");
    // A pool made since the last reset (a director restarted after its end)
    // stops here too: its running tasks hand their completions to this
    // scheduler, and what arrives from other threads after that waits for the
    // next director.
    AsyncTaskPool::destroyInstance();
    MainThreadQueues::detach(_scheduler);
    // Completions still waiting may own nodes, which hold the services.
    if (_scheduler)
        _scheduler->discardQueuedFunctions();
    releaseAndForget(_runningScene);
    releaseAndForget(_notificationNode);
    // What the display made may be nodes: they go while the services remain.
    _statsDisplay.reset();
    // Ending empties the cache, but a director a script still held when it
    // ended may have been restarted since, with a new one.
    destroyTextureCache();
    releaseAndForget(_actionManager);
    releaseAndForget(_defaultFBO);
    delete _renderer;
    _renderer = nullptr;
    releaseAndForget(_console);
    // Scenes left on the stack find no director while they go.
    forgetInstance();
    for (Scene* scene : _scenesStack)
        scene->release();
    _scenesStack.clear();
}

void DisplayLinkDirector::registerActionManager()
{
    if (_scheduler && _actionManager)
        _scheduler->scheduleUpdate(_actionManager, kPriorityActionManager, false);
}

// ---------------------------------------------------------------- frame

void DisplayLinkDirector::drawScene()
{
    calculateDeltaTime();

    if (_openGLView)
        _openGLView->pollEvents();

    if (!_paused) {
        dispatchDirectorEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        dispatchDirectorEvent(_eventAfterUpdate);
    }

    // Clearing needs the view's GL context; headless there is nothing to clear.
    if (_openGLView && _renderer) {
        _openGLView->finishSwap();
        _renderer->clear();
        experimental::FrameBuffer::clearAllFBOs();
    }

    if (_nextScene)
        setNextScene();

    pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    ++s_walkingScene;
    if (_runningScene) {
        if (_paused)
            sayWhatStepsWhilePaused(*_runningScene);
        _runningScene->stepPhysicsAndNavigation(_deltaTime);
        if (_renderer)
            _renderer->clearDrawStats();
        if (_openGLView)
            _openGLView->renderScene(_runningScene, _renderer);
        else // headless: rendered the way the view would, identity eye and no eye projection
            _runningScene->render(_renderer, Mat4::IDENTITY, nullptr);
        dispatchDirectorEvent(_eventAfterVisit);
    }
    if (_notificationNode)
        _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);
    --s_walkingScene;
    if (_displayStats)
        updateStats(_renderer ? _renderer->getDrawnBatches() : 0, _renderer ? _renderer->getDrawnVertices() : 0);
    // Without a view the renderer only drops the queued commands.
    if (_renderer)
        _renderer->render();
    dispatchDirectorEvent(_eventAfterDraw);
    if (!_afterDrawTasks.empty()) {
        // Taken first: a task may ask for the next frame's draw.
        std::vector<std::function<void()>> tasks;
        tasks.swap(_afterDrawTasks);
        for (auto& task : tasks)
            task();
    }
    popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    ++_totalFrames;
    if (_eventDispatcher)
        _eventDispatcher->checkListenersAwaitingTheirNode(_totalFrames);

    if (_openGLView)
        _openGLView->swapBuffers();

    // A frame's settings changes go to disk in one write, however many.
    UserDefault::saveChanges(now());
    if (_displayStats)
        calculateMPF();
}

void DisplayLinkDirector::sayWhatStepsWhilePaused(const Scene& scene)
{
    // What has something to move: a scene made with physics has both worlds,
    // most often with bodies in one only.
    const PhysicsWorld* world = scene.getPhysicsWorld();
    const bool world2D = world && world->isAutoStep() && world->getSpeed() != 0.0f && !world->getAllBodies().empty();
    const Physics3DWorld* world3D = scene.getPhysics3DWorld();
    const bool bodies3D = world3D && world3D->isAutoStep() && !world3D->getPhysicsObjects().empty();
    const bool agents = scene.getNavMesh() && scene.getNavMesh()->getWalkingAgentCount() > 0;
    if (!world2D && !bodies3D && !agents)
        return;
    std::string steps;
    auto add = [&steps](const char* what) { steps += (steps.empty() ? "" : "; ") + std::string(what); };
    if (world2D)
        add("its physics world (getPhysicsWorld():setSpeed(0) or setAutoStep(false) holds it)");
    if (bodies3D)
        add("its 3D physics world (getPhysics3DWorld():setAutoStep(false) holds it)");
    if (agents)
        add("its navigation agents (each NavMeshAgent's pause() holds it)");
    logOnce("Director:pause: timers and actions wait, but the running scene still steps, %g s a frame: %s",
            static_cast<double>(_animationInterval), steps.c_str());
}

void DisplayLinkDirector::setNextScene()
{
    // Transition scenes drive these callbacks themselves: an incoming one
    // takes the running scene out, an outgoing one has entered its in scene.
    // Any other scene that replaces a transition enters here.
    auto* outgoing = dynamic_cast<TransitionScene*>(_runningScene);
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;

    if (!nextIsTransition && _runningScene) {
        const KeepAlive keep(_runningScene); // its callbacks may end the director
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene)
            _runningScene->cleanup();
    }

    // Asked only now: the exit callbacks may have replaced the next scene, or
    // ended the director (which let go of the running scene).
    const bool enteredByTransition = outgoing && outgoing == _runningScene && outgoing->getInScene() == _nextScene;
    assignRetained(_runningScene, _nextScene);
    _nextScene = nullptr;

    if (!enteredByTransition && _runningScene) {
        const KeepAlive keep(_runningScene); // its callbacks may switch again
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

// ---------------------------------------------------------------- scene stack

void DisplayLinkDirector::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene error: scene is nullptr");
        return;
    }
    if (_runningScene || _nextScene)
        logOnce("Director:runWithScene: a scene already %s; the new one is pushed on top and the other stays "
                "beneath it on the stack, shown again by popScene; replaceScene swaps the running scene instead",
                _runningScene ? "runs" : "waits to run");
    pushScene(scene);
    startAnimation();
}

void DisplayLinkDirector::pushScene(Scene* scene)
{
    if (!scene) {
        log("Director::pushScene error: scene is nullptr");
        return;
    }
    _sendCleanupToScene = false;
    scene->retain();
    _scenesStack.push_back(scene);
    _nextScene = scene;
}

void DisplayLinkDirector::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director::replaceScene error: scene is nullptr");
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene)
        return;
    if (_nextScene) {
        const KeepAlive keep(_nextScene); // its callbacks may switch again
        if (_nextScene->isRunning())
            _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    scene->retain();
    if (_scenesStack.empty()) {
        _scenesStack.push_back(scene);
    } else {
        _scenesStack.back()->release();
        _scenesStack.back() = scene;
    }
    _nextScene = scene;
}

void DisplayLinkDirector::popScene()
{
    if (_scenesStack.empty())
        return;
    _scenesStack.back()->release();
    _scenesStack.pop_back();
    if (_scenesStack.empty()) {
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
}

void DisplayLinkDirector::popToSceneStackLevel(int level)
{
    if (level == 0) {
        end();
        return;
    }
    if (level < 0 || static_cast<std::size_t>(level) >= _scenesStack.size())
        return;

    // The running scene leaves at the next switch, with the usual callbacks.
    if (_scenesStack.back() == _runningScene) {
        _scenesStack.back()->release();
        _scenesStack.pop_back();
    }
    while (_scenesStack.size() > static_cast<std::size_t>(level)) {
        Scene* current = _scenesStack.back();
        const KeepAlive keep(current); // its callbacks may pop the stack further
        if (current->isRunning())
            current->onExit();
        current->cleanup();
        current->release();
        _scenesStack.pop_back();
    }
    _nextScene = _scenesStack.back();
    _sendCleanupToScene = true;
}

// ---------------------------------------------------------------- animation

void DisplayLinkDirector::startAnimation()
{
    _lastUpdate = now();
    _invalid = false;
    _engineThreadId = std::this_thread::get_id();
    setNextDeltaTimeZero(true);
}

void DisplayLinkDirector::stopAnimation()
{
    _invalid = true;
}

void DisplayLinkDirector::setAnimationInterval(float interval)
{
    if (!inSetterRange("Director:setAnimationInterval", interval, kAnimationIntervalRange))
        return;
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void DisplayLinkDirector::mainLoop()
{
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {
        drawScene();
        PoolManager::getInstance()->getCurrentPool()->clear();
    } else if (_openGLView) {
        // Stopped, the director draws no next frame that would show the last.
        _openGLView->finishSwap();
    }
}

// ---------------------------------------------------------------- reset, purge, restart

void DisplayLinkDirector::reset(QueuedFunctions queued)
{
    if (_runningScene) {
        const KeepAlive keep(_runningScene);
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;

    dispatchDirectorEvent(_eventResetDirector);

    _scheduler->unscheduleAll();
    // Scenes left on the stack may still hold actions, and the manager holds
    // them back: their references go before the scenes do.
    if (_actionManager)
        _actionManager->removeAllActions();
    if (_eventDispatcher)
        _eventDispatcher->removeAllEventListeners();
    _afterDrawTasks.clear();

    std::vector<Scene*> scenes;
    scenes.swap(_scenesStack);
    for (Scene* scene : scenes)
        scene->release();
    stopAnimation();

    releaseAndForget(_notificationNode);
    releaseStatsLabel();

    // Shared services start afresh: the caches above first, then the ones
    // the director keeps. The texture loading thread reads files through the
    // file utilities, so it quits before they go.
    DirectorHooks::run(DirectorHooks::Phase::RESET);
    forgetLoggedOnce();
    destroyTextureCache();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    // The pool's workers end first: a task still running hands its
    // completion over as it ends. After a restart the completions waiting
    // run at the next frame, with the new services; at the end they are not
    // run (no script is called after it), and what they own goes now, while
    // the services it may reach remain.
    AsyncTaskPool::destroyInstance();
    if (queued == QueuedFunctions::DISCARD)
        _scheduler->discardQueuedFunctions();
    FileUtils::destroyInstance();
    UserDefault::destroyInstance();
    GL::invalidateStateCache();
    RenderState::finalize();
}

void DisplayLinkDirector::destroyTextureCache()
{
    if (_textureCache) {
        _textureCache->waitForQuit();
        releaseAndForget(_textureCache);
    }
}

void DisplayLinkDirector::purgeDirector()
{
    {
        DroppedLoads::Hold dropped("the director ended");
        reset(QueuedFunctions::DISCARD);
    }
    if (GLView* view = _openGLView) {
        _openGLView = nullptr;
        view->end();
    }
    release();
}

void DisplayLinkDirector::restartDirector()
{
    // The loads the reset drops are answered on the first frame after it,
    // once the new services are there.
    DroppedLoads::Hold dropped("the director restarted");
    // The projection is the view's, which stays: touches and converted
    // points land after the restart where they did before it.
    const Mat4 projection = getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    const Mat4 modelView = getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    reset(QueuedFunctions::KEEP);
    loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, modelView);
    RenderState::initialize();
    _textureCache = new (std::nothrow) TextureCache();
    registerActionManager();
    DirectorHooks::run(DirectorHooks::Phase::TIMERS_REMOVED);
    dropped.answerOn(_scheduler);
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The game starts as at launch, paused or not: the entry script waits in
    // the scheduler's queue, which a paused director does not run, and the
    // frame rate is the one before the pause.
    resume();
    startAnimation();

    ScriptEvent event{kRestartGame, nullptr};
    ScriptEngineRegistry::getInstance()->sendEvent(&event);
}

// ---------------------------------------------------------------- services

void DisplayLinkDirector::setActionManager(ActionManager* actionManager)
{
    if (_actionManager == actionManager)
        return;
    // The scheduler must not keep stepping a manager the director lets go of.
    if (_scheduler && _actionManager)
        _scheduler->unscheduleUpdate(_actionManager);
    assignRetained(_actionManager, actionManager);
    registerActionManager();
}

void DisplayLinkDirector::setNotificationNode(Node* node)
{
    // Both held: the old one's callbacks may set another meanwhile.
    const KeepAlive keepOld(_notificationNode), keepNew(node);
    if (Node* old = _notificationNode) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    assignRetained(_notificationNode, node);
    if (node) {
        node->onEnter();
        node->onEnterTransitionDidFinish();
    }
}

void DisplayLinkDirector::purgeCachedData()
{
    // Fonts and frames first: they hold the textures the texture cache may
    // then drop.
    DirectorHooks::run(DirectorHooks::Phase::PURGE);
    if (_openGLView && _textureCache) {
        _textureCache->removeUnusedTextures();
        logText("%s\n", _textureCache->getDescription().c_str());
    }
    FileUtils::getInstance()->purgeCachedEntries();
}

// ---------------------------------------------------------------- view

Size DisplayLinkDirector::getVisibleSize() const
{
    return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO;
}

Vec2 DisplayLinkDirector::getVisibleOrigin() const
{
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

void DisplayLinkDirector::setOpenGLView(GLView* view)
{
    if (view == _openGLView)
        return;
    assignRetained(_openGLView, view);
    if (!view)
        return;
    Configuration::getInstance()->gatherGPUInfo();
    _winSizeInPoints = view->getDesignResolutionSize();
    _isStatusLabelUpdated = true;
    setGLDefaultValues();
    if (_renderer)
        _renderer->attachGLView();
    if (_eventDispatcher)
        _eventDispatcher->setEnabled(true);
    assignRetained(_defaultFBO, experimental::FrameBuffer::getDefaultFrameBuffer(view));
    // A clear colour set before the view came applies to the view's frame buffer too.
    if (_defaultFBO && _renderer)
        _defaultFBO->setClearColor(_renderer->getClearColor());
}

void DisplayLinkDirector::setAlphaBlending(bool on)
{
    if (on)
        GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        GL::blendFunc(GL_ONE, GL_ZERO);
}

void DisplayLinkDirector::setDepthTest(bool on)
{
    if (_renderer)
        _renderer->setDepthTest(on);
}

void DisplayLinkDirector::setClearColor(const Color4F& clearColor)
{
    if (_renderer)
        _renderer->setClearColor(clearColor);
    if (_defaultFBO)
        _defaultFBO->setClearColor(clearColor);
}

void DisplayLinkDirector::setViewport()
{
    if (_openGLView)
        _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
}

} // namespace ge
