#pragma once

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ge {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class Node;
class Renderer;
class Scene;
class Scheduler;
class StatsDisplay;
class TextureCache;
namespace experimental {
class FrameBuffer;
}
struct Color4F;

enum class MATRIX_STACK_TYPE : std::int32_t {
    MATRIX_STACK_MODELVIEW = 0,
    MATRIX_STACK_PROJECTION = 1,
    MATRIX_STACK_TEXTURE = 2,
};

// The process-wide frame driver: owns the scheduler, the action manager and
// the event dispatcher, keeps the scene stack and the matrix stacks, and runs
// one frame per display-link tick. The renderer, texture cache, console and
// GL view may be absent: without them the director runs headless.
//
// Every layer reads its services here, so this class knows only the
// foundation: the frame loop, the scene stack and the start-up wiring of the
// layers above live in the director that getInstance makes
// (engine/director/DisplayLinkDirector.h), which installs itself when the
// engine library loads.
class Director : public Ref {
public:
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_BEFORE_UPDATE;
    static const char* const EVENT_AFTER_UPDATE;
    static const char* const EVENT_RESET;

    enum class Projection : std::int32_t {
        _2D = 0,
        _3D = 1,
        CUSTOM = 2,
        DEFAULT = _3D,
    };

    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // Creates the one director on first use.
    static Director* getInstance();
    // True while the one director exists; never creates it.
    static bool hasInstance();

    ~Director() override;

    virtual bool init();
    virtual void setDefaultValues();

    // ---- GL view (without one the director runs headless: no GL call is made)
    GLView* getOpenGLView() const { return _openGLView; }
    // Retains the view; the window takes its design size. Null detaches.
    virtual void setOpenGLView(GLView* view) = 0;
    // The view's design resolution changed: the window takes that size and
    // the projection is set again.
    void onDesignResolutionChanged(const Size& designSize);

    // ---- scene stack
    virtual void runWithScene(Scene* scene) = 0;
    virtual void pushScene(Scene* scene) = 0;
    virtual void replaceScene(Scene* scene) = 0;
    virtual void popScene() = 0;
    void popToRootScene() { popToSceneStackLevel(1); }
    virtual void popToSceneStackLevel(int level) = 0;
    Scene* getRunningScene() const { return _runningScene; }
    // The scene that takes over on the next frame, if one does.
    Scene* getNextScene() const { return _nextScene; }
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    std::size_t getSceneCount() const { return _scenesStack.size(); }

    // ---- frame
    virtual void mainLoop() = 0;
    virtual void drawScene() = 0;
    float getDeltaTime() const { return _deltaTime; }
    std::uint32_t getTotalFrames() const { return _totalFrames; }
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }
    bool isNextDeltaTimeZero() const { return _nextDeltaTimeZero; }
    // Replaces the steady clock, so that stepped frames advance by exact
    // amounts; the next frame's delta is measured from the new clock. An
    // empty clock goes back to the process's default.
    void setClock(Clock clock);
    // The clock of every director that was given none: the steady clock, or
    // this one. A test program sets one that moves only when a test steps it,
    // so no frame's delta follows the machine's load.
    static void setDefaultClock(Clock clock);
    // The frame clock: the one setClock gave, else the default. Whatever
    // the engine times (frame deltas, the speed of a drag) reads it, so that
    // stepped frames repeat exactly.
    TimePoint now() const;
    // Runs the task once after the next frame has been drawn (after the
    // after-draw event, before the swap), even while the event dispatcher is
    // disabled, as it is during a scene transition. A reset drops what waits.
    void runAfterNextDraw(std::function<void()> task);
    // Whether the frame is walking its scene: stepping its physics and
    // navigation, visiting it, telling the after-visit listeners. A node
    // taken out of the tree then (by a handler a contact, a label's layout or
    // a widget's draw sets off) lives to the end of the frame: the walk may
    // be inside it, or below it, holding no reference of its own.
    static bool isWalkingScene() { return s_walkingScene > 0; }

    // ---- animation
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    float getAnimationInterval() const { return _animationInterval; }
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    std::thread::id getEngineThreadId() const { return _engineThreadId; }

    // Both act at the next tick.
    void end() { _purgeDirectorInNextLoop = true; }
    void restart() { _restartDirectorInNextLoop = true; }

    // ---- services
    Scheduler* getScheduler() const { return _scheduler; }
    void setScheduler(Scheduler* scheduler);
    ActionManager* getActionManager() const { return _actionManager; }
    virtual void setActionManager(ActionManager* actionManager) = 0;
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    void setEventDispatcher(EventDispatcher* dispatcher);
    TextureCache* getTextureCache() const { return _textureCache; }
    Renderer* getRenderer() const { return _renderer; }
    Console* getConsole() const { return _console; }
    Node* getNotificationNode() const { return _notificationNode; }
    virtual void setNotificationNode(Node* node) = 0;
    virtual void purgeCachedData() = 0;

    // ---- sizes and scale
    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    virtual Size getVisibleSize() const = 0;
    virtual Vec2 getVisibleOrigin() const = 0;
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // ---- projection and view
    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }
    virtual void setViewport() = 0;
    float getZEye() const;
    // Alpha blending on, depth test off, the current projection again.
    void setGLDefaultValues();
    virtual void setAlphaBlending(bool on) = 0;
    virtual void setDepthTest(bool on) = 0;
    virtual void setClearColor(const Color4F& clearColor) = 0;
    // View coordinates (origin top left) to GL coordinates (origin bottom left) and back.
    Vec2 convertToGL(const Vec2& point) const;
    Vec2 convertToUI(const Vec2& point) const;

    // ---- matrix stacks; a type other than the three named ones changes nothing
    void pushMatrix(MATRIX_STACK_TYPE type);
    // Pushes the matrix itself: a push then a load in one step.
    void pushMatrix(MATRIX_STACK_TYPE type, const Mat4& mat);
    // The last matrix of a stack is never removed.
    void popMatrix(MATRIX_STACK_TYPE type);
    void loadIdentityMatrix(MATRIX_STACK_TYPE type);
    void loadMatrix(MATRIX_STACK_TYPE type, const Mat4& mat);
    void multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& mat);
    // Any type but projection and texture answers the model-view top.
    const Mat4& getMatrix(MATRIX_STACK_TYPE type) const;
    void resetMatrixStack();
    std::size_t getMatrixStackDepth(MATRIX_STACK_TYPE type) const;

    // ---- statistics
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }
    float getFrameRate() const { return _frameRate; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    // What shows the figures; null puts back the default, which shows nothing.
    void setStatsDisplay(std::unique_ptr<StatsDisplay> display);
    StatsDisplay* getStatsDisplay() const { return _statsDisplay.get(); }

protected:
    using Factory = Director* (*)();

    Director();

    // Names the director getInstance makes; returns true so that it can
    // initialise a static at library load.
    static bool setFactory(Factory factory);
    // getInstance makes a new director from here on; a director going away
    // calls it before it lets go of what may reach back for the director.
    void forgetInstance();
    void calculateDeltaTime();
    // Shows the figures of the frame just drawn, then queues the lines.
    void updateStats(std::uint64_t drawCalls, std::uint64_t vertices);
    void createStatsLabel();
    void showStat(int line, const char* text);
    void releaseStatsLabel();
    void calculateMPF();
    void dispatchDirectorEvent(EventCustom* event);
    std::vector<Mat4>* stackOf(MATRIX_STACK_TYPE type);

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;

    std::vector<Mat4> _modelViewMatrixStack;
    std::vector<Mat4> _projectionMatrixStack;
    std::vector<Mat4> _textureMatrixStack;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventResetDirector = nullptr;
    std::vector<std::function<void()>> _afterDrawTasks;

    float _deltaTime = 0.0f;
    GLView* _openGLView = nullptr;
    experimental::FrameBuffer* _defaultFBO = nullptr; // retained; the view's own, cleared every frame
    TextureCache* _textureCache = nullptr;
    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;
    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    bool _paused = false;
    std::uint32_t _totalFrames = 0;
    static int s_walkingScene; // main thread only, like the frame; no director need outlive a node
    float _secondsPerFrame = 1.0f;

    Scene* _runningScene = nullptr; // retained
    Scene* _nextScene = nullptr; // points into the stack
    bool _sendCleanupToScene = false;
    std::vector<Scene*> _scenesStack; // retained; the last is the top

    Clock _clock;
    TimePoint _lastUpdate;
    bool _nextDeltaTimeZero = false;
    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr; // retained
    Renderer* _renderer = nullptr;
    Console* _console = nullptr;
    bool _isStatusLabelUpdated = true; // the statistics labels need rebuilding
    std::unique_ptr<StatsDisplay> _statsDisplay; // never null
    bool _statsLabelsBuilt = false;
    std::array<std::string, 3> _statsTexts; // as last shown, by StatsDisplay::Line
    std::thread::id _engineThreadId;
};

} // namespace ge
