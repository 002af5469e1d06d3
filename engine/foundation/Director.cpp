#include "engine/foundation/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/TransitionScene.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Console.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/StatsDisplay.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/Vec4.h"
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
#include "engine/scene/Scene.h"
#include "engine/text/LabelStatsDisplay.h"
#include "engine/text/MenuItemLabels.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <new>

namespace ge {

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* const Director::EVENT_RESET = "director_reset";

namespace {

Director* s_sharedDirector = nullptr;

// Smoothed figures kept across frames (and directors) for the statistics.
float s_filteredFrameTime = 0.016f;
float s_filteredSecondsPerFrame = 0.0f;
std::uint64_t s_lastShownDrawCalls = 0;
std::uint64_t s_lastShownVertices = 0;
// The texts of the statistics lines before their first figures.
const std::array<std::string, 3> kStatsStartTexts = {"00.0", "000", "00000"};

constexpr std::size_t kSceneStackReserve = 15;
constexpr float kPausedAnimationInterval = 0.25f;

EventCustom* createEvent(const char* name, void* userData)
{
    auto* event = new (std::nothrow) EventCustom(name);
    if (event)
        event->setUserData(userData);
    return event;
}

template <class T>
void releaseAndForget(T*& object)
{
    if (object) {
        object->release();
        object = nullptr;
    }
}

} // namespace

Director* Director::getInstance()
{
    if (!s_sharedDirector) {
        s_sharedDirector = new (std::nothrow) DisplayLinkDirector();
        if (s_sharedDirector)
            s_sharedDirector->init();
    }
    return s_sharedDirector;
}

bool Director::hasInstance()
{
    return s_sharedDirector != nullptr;
}

Director::Director() : _statsDisplay(std::make_unique<StatsDisplay>()), _statsTexts(kStatsStartTexts) {}

bool Director::init()
{
    setDefaultValues();

    _runningScene = nullptr;
    _nextScene = nullptr;
    _notificationNode = nullptr;
    _scenesStack.reserve(kSceneStackReserve);
    _accumDt = 0.0f;
    _frameRate = 0.0f;
    _totalFrames = 0;
    _lastUpdate = now();
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _contentScaleFactor = 1.0f;

    installMenuItemLabelFactories();
    _statsDisplay = std::make_unique<LabelStatsDisplay>();
    _console = new (std::nothrow) Console();
    _scheduler = new (std::nothrow) Scheduler();
    _actionManager = new (std::nothrow) ActionManager();
    registerActionManager();

    _eventDispatcher = new (std::nothrow) EventDispatcher();
    _eventAfterDraw = createEvent(EVENT_AFTER_DRAW, this);
    _eventAfterVisit = createEvent(EVENT_AFTER_VISIT, this);
    _eventBeforeUpdate = createEvent(EVENT_BEFORE_UPDATE, this);
    _eventAfterUpdate = createEvent(EVENT_AFTER_UPDATE, this);
    _eventProjectionChanged = createEvent(EVENT_PROJECTION_CHANGED, this);
    _eventResetDirector = createEvent(EVENT_RESET, nullptr);

    _textureCache = new (std::nothrow) TextureCache();
    resetMatrixStack();
    _renderer = new (std::nothrow) Renderer();
    RenderState::initialize();
    return true;
}

void Director::setDefaultValues()
{
    const Configuration* conf = Configuration::getInstance();

    const double fps = conf->getValue("engine.fps", Value(60)).asInt();
    _animationInterval = static_cast<float>(1.0 / fps);
    _oldAnimationInterval = _animationInterval;

    _displayStats = conf->getValue("engine.display_fps", Value(false)).asBool();

    const std::string projection = conf->getValue("engine.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        _projection = Projection::_3D;
    else if (projection == "2d")
        _projection = Projection::_2D;
    else if (projection == "custom")
        _projection = Projection::CUSTOM;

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

Director::~Director()
{
    // The console thread hands work to the scheduler: it ends before the
    // services it reaches go.
    if (_console)
        _console->stop();
    releaseAndForget(_runningScene);
    releaseAndForget(_notificationNode);
    // What the display made may be nodes: they go while the services remain.
    _statsDisplay.reset();
    releaseAndForget(_scheduler);
    releaseAndForget(_actionManager);
    releaseAndForget(_eventAfterDraw);
    releaseAndForget(_eventAfterVisit);
    releaseAndForget(_eventBeforeUpdate);
    releaseAndForget(_eventAfterUpdate);
    releaseAndForget(_eventProjectionChanged);
    releaseAndForget(_eventResetDirector);
    releaseAndForget(_defaultFBO);
    delete _renderer;
    _renderer = nullptr;
    releaseAndForget(_console);
    releaseAndForget(_eventDispatcher);
    Configuration::destroyInstance();
    if (s_sharedDirector == this)
        s_sharedDirector = nullptr;
    for (Scene* scene : _scenesStack)
        scene->release();
    _scenesStack.clear();
}

void Director::registerActionManager()
{
    if (_scheduler && _actionManager)
        _scheduler->scheduleUpdate(_actionManager, kPriorityActionManager, false);
}

Director::TimePoint Director::now() const
{
    return _clock ? _clock() : std::chrono::steady_clock::now();
}

void Director::setClock(Clock clock)
{
    _clock = std::move(clock);
}

void Director::runAfterNextDraw(std::function<void()> task)
{
    if (task)
        _afterDrawTasks.push_back(std::move(task));
}

// ---------------------------------------------------------------- frame

void Director::calculateDeltaTime()
{
    const TimePoint current = now();
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(current - _lastUpdate).count();
        // A clock that went backwards gives 0; a long stall gives one long frame.
        _deltaTime = micros > 0 ? static_cast<float>(micros) / 1000000.0f : 0.0f;
    }
    _lastUpdate = current;
}

void Director::dispatchDirectorEvent(EventCustom* event)
{
    if (_eventDispatcher && event)
        _eventDispatcher->dispatchEvent(event);
}

void Director::drawScene()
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
        _renderer->clear();
        experimental::FrameBuffer::clearAllFBOs();
    }

    if (_nextScene)
        setNextScene();

    pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    if (_runningScene) {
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
    if (_displayStats)
        updateStats();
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

    if (_openGLView)
        _openGLView->swapBuffers();

    if (_displayStats)
        calculateMPF();
}

void Director::setStatsDisplay(std::unique_ptr<StatsDisplay> display)
{
    releaseStatsLabel();
    _statsDisplay = display ? std::move(display) : std::make_unique<StatsDisplay>();
    _isStatusLabelUpdated = true;
}

void Director::createStatsLabel()
{
    // Texts shown so far carry over to the rebuilt lines.
    if (_statsLabelsBuilt)
        _statsDisplay->release();
    const float spacing = static_cast<float>(static_cast<int>(22.0f / _contentScaleFactor));
    _statsLabelsBuilt = _statsDisplay->build(getVisibleOrigin(), spacing, 1.0f / _contentScaleFactor);
    if (!_statsLabelsBuilt)
        return;
    for (std::size_t line = 0; line < _statsTexts.size(); ++line)
        _statsDisplay->setText(static_cast<StatsDisplay::Line>(line), _statsTexts[line]);
}

void Director::releaseStatsLabel()
{
    if (_statsLabelsBuilt)
        _statsDisplay->release();
    _statsLabelsBuilt = false;
    _statsTexts = kStatsStartTexts;
}

void Director::showStat(int line, const char* text)
{
    _statsTexts[static_cast<std::size_t>(line)] = text;
    _statsDisplay->setText(static_cast<StatsDisplay::Line>(line), text);
}

void Director::updateStats()
{
    if (_isStatusLabelUpdated) {
        createStatsLabel();
        _isStatusLabelUpdated = false;
    }
    _accumDt += _deltaTime;
    if (!_displayStats || !_statsLabelsBuilt)
        return;
    s_filteredFrameTime = _deltaTime * 0.1f + s_filteredFrameTime * 0.9f;
    _frameRate = 1.0f / s_filteredFrameTime;

    // Texts change only when their figure does (the frame rate at most every
    // 0.1 s), so a display need not rebuild its glyphs every frame.
    char text[30];
    if (_accumDt > 0.1f) {
        std::snprintf(text, sizeof text, "%.1f / %.3f", _frameRate, _secondsPerFrame);
        showStat(static_cast<int>(StatsDisplay::Line::FRAME_RATE), text);
        _accumDt = 0.0f;
    }
    const auto calls = static_cast<std::uint64_t>(_renderer ? _renderer->getDrawnBatches() : 0);
    const auto vertices = static_cast<std::uint64_t>(_renderer ? _renderer->getDrawnVertices() : 0);
    if (calls != s_lastShownDrawCalls) {
        std::snprintf(text, sizeof text, "GL calls:%6lu", static_cast<unsigned long>(calls));
        showStat(static_cast<int>(StatsDisplay::Line::DRAW_CALLS), text);
        s_lastShownDrawCalls = calls;
    }
    if (vertices != s_lastShownVertices) {
        std::snprintf(text, sizeof text, "GL verts:%6lu", static_cast<unsigned long>(vertices));
        showStat(static_cast<int>(StatsDisplay::Line::VERTICES), text);
        s_lastShownVertices = vertices;
    }
    _statsDisplay->draw(_renderer);
}

void Director::calculateMPF()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now() - _lastUpdate).count();
    const float raw = static_cast<float>(micros) / 1000000.0f;
    _secondsPerFrame = raw * 0.1f + s_filteredSecondsPerFrame * 0.9f;
    s_filteredSecondsPerFrame = _secondsPerFrame;
}

void Director::setNextScene()
{
    // Transition scenes drive these callbacks themselves: an incoming one
    // takes the running scene out, an outgoing one has entered its in scene.
    // Any other scene that replaces a transition enters here.
    auto* outgoing = dynamic_cast<TransitionScene*>(_runningScene);
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;

    if (!nextIsTransition && _runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene)
            _runningScene->cleanup();
    }

    // Asked only now: the exit callbacks may have replaced the next scene.
    const bool enteredByTransition = outgoing && outgoing->getInScene() == _nextScene;
    assignRetained(_runningScene, _nextScene);
    _nextScene = nullptr;

    if (!enteredByTransition && _runningScene) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

// ---------------------------------------------------------------- scene stack

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene error: scene is nullptr");
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene)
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

void Director::replaceScene(Scene* scene)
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

void Director::popScene()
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

void Director::popToRootScene()
{
    popToSceneStackLevel(1);
}

void Director::popToSceneStackLevel(int level)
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

void Director::pause()
{
    if (_paused)
        return;
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval);
    _paused = true;
}

void Director::resume()
{
    if (!_paused)
        return;
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    _deltaTime = 0.0f;
    setNextDeltaTimeZero(true);
}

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
    }
}

// ---------------------------------------------------------------- reset, purge, restart

void Director::reset()
{
    if (_runningScene) {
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
    destroyTextureCache();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    AsyncTaskPool::destroyInstance();
    UserDefault::destroyInstance();
    GL::invalidateStateCache();
    RenderState::finalize();
}

void Director::destroyTextureCache()
{
    if (_textureCache) {
        _textureCache->waitForQuit();
        releaseAndForget(_textureCache);
    }
}

void Director::purgeDirector()
{
    reset();
    if (GLView* view = _openGLView) {
        _openGLView = nullptr;
        view->end();
    }
    release();
}

void Director::restartDirector()
{
    reset();
    RenderState::initialize();
    _textureCache = new (std::nothrow) TextureCache();
    registerActionManager();
    PoolManager::getInstance()->getCurrentPool()->clear();
    startAnimation();

    ScriptEvent event{kRestartGame, nullptr};
    ScriptEngineRegistry::getInstance()->sendEvent(&event);
}

// ---------------------------------------------------------------- services

void Director::setScheduler(Scheduler* scheduler)
{
    if (_scheduler == scheduler)
        return;
    assignRetained(_scheduler, scheduler);
}

void Director::setActionManager(ActionManager* actionManager)
{
    if (_actionManager == actionManager)
        return;
    // The scheduler must not keep stepping a manager the director lets go of.
    if (_scheduler && _actionManager)
        _scheduler->unscheduleUpdate(_actionManager);
    assignRetained(_actionManager, actionManager);
    registerActionManager();
}

void Director::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (_eventDispatcher == dispatcher)
        return;
    assignRetained(_eventDispatcher, dispatcher);
}

void Director::setNotificationNode(Node* node)
{
    if (_notificationNode) {
        _notificationNode->onExitTransitionDidStart();
        _notificationNode->onExit();
        _notificationNode->cleanup();
    }
    assignRetained(_notificationNode, node);
    if (node) {
        node->onEnter();
        node->onEnterTransitionDidFinish();
    }
}

void Director::purgeCachedData()
{
    // Fonts and frames first: they hold the textures the texture cache may
    // then drop.
    DirectorHooks::run(DirectorHooks::Phase::PURGE);
    if (_openGLView && _textureCache) {
        _textureCache->removeUnusedTextures();
        log("%s\n", _textureCache->getDescription().c_str());
    }
    FileUtils::getInstance()->purgeCachedEntries();
}

// ---------------------------------------------------------------- sizes

Size Director::getWinSizeInPixels() const
{
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const
{
    return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const
{
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

void Director::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        _isStatusLabelUpdated = true;
    }
}

void Director::setOpenGLView(GLView* view)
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

void Director::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(_projection);
}

void Director::setAlphaBlending(bool on)
{
    if (on)
        GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        GL::blendFunc(GL_ONE, GL_ZERO);
}

void Director::setDepthTest(bool on)
{
    if (_renderer)
        _renderer->setDepthTest(on);
}

void Director::setClearColor(const Color4F& clearColor)
{
    if (_renderer)
        _renderer->setClearColor(clearColor);
    if (_defaultFBO)
        _defaultFBO->setClearColor(clearColor);
}

void Director::onDesignResolutionChanged(const Size& designSize)
{
    _winSizeInPoints = designSize;
    _isStatusLabelUpdated = true;
    setProjection(_projection);
}

// ---------------------------------------------------------------- projection

float Director::getZEye() const
{
    return _winSizeInPoints.height / 1.1566f;
}

void Director::setViewport()
{
    if (_openGLView)
        _openGLView->setViewPortInPoints(0, 0, _winSizeInPoints.width, _winSizeInPoints.height);
}

void Director::setProjection(Projection projection)
{
    const Size size = _winSizeInPoints;
    if (size.width == 0.0f || size.height == 0.0f)
        return;
    setViewport();

    switch (projection) {
    case Projection::_2D: {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
        loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, orthographic);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        break;
    }
    case Projection::_3D: {
        const float zeye = getZEye();
        Mat4 perspective;
        Mat4 lookAt;
        Mat4::createPerspective(60, size.width / size.height, 10, zeye + size.height / 2, &perspective);
        Mat4::createLookAt(size.width / 2, size.height / 2, zeye, size.width / 2, size.height / 2, 0, 0, 1, 0, &lookAt);
        loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, perspective * lookAt);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        break;
    }
    default: // custom: the application supplies the matrices
        break;
    }

    _projection = projection;
    GL::markProjectionDirty();
    dispatchDirectorEvent(_eventProjectionChanged);
}

Vec2 Director::convertToGL(const Vec2& point) const
{
    const Mat4 transform =
        getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION) * getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    const Mat4 inverse = transform.getInversed();
    // Clip depth of the plane z = 0.
    const float zClip = transform.m[14] / transform.m[15];
    const Size& size = _winSizeInPoints;
    const Vec4 clip(2.0f * point.x / size.width - 1.0f, 1.0f - 2.0f * point.y / size.height, zClip, 1.0f);
    const Vec4 glPoint = inverse * clip;
    return Vec2(glPoint.x / glPoint.w, glPoint.y / glPoint.w);
}

Vec2 Director::convertToUI(const Vec2& point) const
{
    const Mat4 transform =
        getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION) * getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    Vec4 clip = transform * Vec4(point.x, point.y, 0.0f, 1.0f);
    clip.x /= clip.w;
    clip.y /= clip.w;
    const Size& size = _winSizeInPoints;
    return Vec2(size.width * (clip.x * 0.5f + 0.5f), size.height * (0.5f - clip.y * 0.5f));
}

// ---------------------------------------------------------------- matrix stacks

std::vector<Mat4>* Director::stackOf(MATRIX_STACK_TYPE type)
{
    switch (type) {
    case MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW: return &_modelViewMatrixStack;
    case MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION: return &_projectionMatrixStack;
    case MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE: return &_textureMatrixStack;
    }
    return nullptr;
}

void Director::pushMatrix(MATRIX_STACK_TYPE type)
{
    if (std::vector<Mat4>* stack = stackOf(type))
        stack->push_back(stack->back());
}

void Director::pushMatrix(MATRIX_STACK_TYPE type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = stackOf(type))
        stack->push_back(mat);
}

void Director::popMatrix(MATRIX_STACK_TYPE type)
{
    std::vector<Mat4>* stack = stackOf(type);
    if (!stack)
        return;
    // Scripts can reach this: an unbalanced pop must not empty the stack.
    if (stack->size() <= 1) {
        log("Director::popMatrix error: the stack holds only one matrix");
        return;
    }
    stack->pop_back();
}

void Director::loadIdentityMatrix(MATRIX_STACK_TYPE type)
{
    if (std::vector<Mat4>* stack = stackOf(type))
        stack->back() = Mat4::IDENTITY;
}

void Director::loadMatrix(MATRIX_STACK_TYPE type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = stackOf(type))
        stack->back() = mat;
}

void Director::multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = stackOf(type))
        stack->back() *= mat;
}

const Mat4& Director::getMatrix(MATRIX_STACK_TYPE type) const
{
    switch (type) {
    case MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION: return _projectionMatrixStack.back();
    case MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE: return _textureMatrixStack.back();
    default: return _modelViewMatrixStack.back();
    }
}

std::size_t Director::getMatrixStackDepth(MATRIX_STACK_TYPE type) const
{
    switch (type) {
    case MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW: return _modelViewMatrixStack.size();
    case MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION: return _projectionMatrixStack.size();
    case MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE: return _textureMatrixStack.size();
    }
    return 0;
}

void Director::resetMatrixStack()
{
    for (std::vector<Mat4>* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        stack->clear();
        stack->push_back(Mat4::IDENTITY);
    }
}

} // namespace ge
