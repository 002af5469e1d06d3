/*
 * Holds the engine's central state: frame timing, window size, projection, matrix stacks, services
 * and the statistics lines. getInstance obtains the director from the installed factory and runs
 * init, which reads the start-up values, creates the scheduler and dispatcher and gives each
 * matrix stack its base. calculateDeltaTime stamps _lastUpdate, from which calculateMPF measures
 * the time spent since, and updateStats shows the smoothed results. A new window size passes
 * through setProjection, which loads the matrices that convertToGL and convertToUI later read
 * back.
 */
#include "engine/foundation/Director.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SetterRange.h"
#include "engine/foundation/StatsDisplay.h"

#include <array>
#include <cmath>
#include <utility>
#include <cstdio>
#include <new>

namespace ge {

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* const Director::EVENT_RESET = "director_reset";
int Director::s_walkingScene = 0;

namespace {

Director* s_sharedDirector = nullptr;
Director* (*s_directorFactory)() = nullptr;

// Smoothed figures kept across frames (and directors) for the statistics.
float s_filteredFrameTime = 0.016f;
float s_filteredSecondsPerFrame = 0.0f;
// Starting at 0 means the two counter lines keep their start texts until a figure other than 0
// arrives.
std::uint64_t s_lastShownDrawCalls = 0;
std::uint64_t s_lastShownVertices = 0;
// The texts of the statistics lines before their first figures.
const std::array<std::string, 3> kStatsStartTexts = {"00.0", "000", "00000"};

constexpr std::size_t kSceneStackReserve = 15;
// In seconds, so a paused director is asked to run at four frames a second.
constexpr float kPausedAnimationInterval = 0.25f;

// The GL-to-clip transform and the conversions through it work in double
// precision: inverted in floats, the 3D projection of a 4K view moves the
// converted corners by hundredths of a point, of a 16K view by half a point.
using Mat4d = std::array<double, 16>; // column-major, as Mat4

Mat4d glToClip(const Mat4& projection, const Mat4& modelView)
{
    // Computes projection * modelView. Both factors are widened before they are multiplied, so no
    // float rounding enters the products.
    Mat4d t{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                t[column * 4 + row] +=
                    static_cast<double>(projection.m[k * 4 + row]) * static_cast<double>(modelView.m[column * 4 + k]);
    return t;
}

// The point g with T g proportional to `clip` (what the inverse of T gives
// for it, divided by w), by elimination with partial pivoting; false when T
// has no inverse. Unknowns: g's x, y, z and the factor s in T g = s clip.
bool unproject(const Mat4d& t, const std::array<double, 4>& clip, double* x, double* y)
{
    double a[4][5];
    // Writes T g = s clip, with g = (x, y, z, 1), as four linear equations. The known terms t[12 +
    // row] move to the right: t[row] x + t[4 + row] y + t[8 + row] z - clip[row] s = -t[12 + row].
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            a[row][column] = t[column * 4 + row];
        a[row][3] = -clip[row];
        a[row][4] = -t[12 + row];
    }
    for (int pivot = 0; pivot < 4; ++pivot) {
        int best = pivot;
        for (int row = pivot + 1; row < 4; ++row)
            if (std::fabs(a[row][pivot]) > std::fabs(a[best][pivot]))
                best = row;
        // The negated test also refuses a NaN pivot, because every comparison with NaN is false.
        if (!(std::fabs(a[best][pivot]) > 1e-300))
            return false;
        std::swap(a[pivot], a[best]);
        // Clears the pivot column in the rows above as well as below. After the last pivot each
        // row holds a single unknown, so x and y need one division each and no back substitution.
        // Columns left of the pivot are already zero in the pivot row, hence the inner loop's
        // start.
        for (int row = 0; row < 4; ++row) {
            if (row == pivot)
                continue;
            const double factor = a[row][pivot] / a[pivot][pivot];
            for (int column = pivot; column < 5; ++column)
                a[row][column] -= factor * a[pivot][column];
        }
    }
    *x = a[0][4] / a[0][0];
    *y = a[1][4] / a[1][1];
    return true;
}

// Returns null when the allocation fails; dispatchDirectorEvent skips a null event.
EventCustom* createEvent(const char* name, void* userData)
{
    auto* event = new (std::nothrow) EventCustom(name);
    if (event)
        event->setUserData(userData);
    return event;
}

// A function-local static: a test program sets it before main's first test.
Director::Clock& defaultClock()
{
    static Director::Clock clock;
    return clock;
}

} // namespace

Director* Director::getInstance()
{
    if (!s_sharedDirector) {
        if (!s_directorFactory) {
            log("Director::getInstance error: no director is installed");
            return nullptr;
        }
        // The pointer is stored before init runs, so a getInstance call made during init finds
        // this director instead of creating a second one. If the factory gives null, the next call
        // tries again.
        s_sharedDirector = s_directorFactory();
        if (s_sharedDirector)
            s_sharedDirector->init();
    }
    return s_sharedDirector;
}

bool Director::hasInstance()
{
    // Lets a caller ask without creating a director, which getInstance would do.
    return s_sharedDirector != nullptr;
}

bool Director::setFactory(Factory factory)
{
    s_directorFactory = factory;
    return true;
}

void Director::forgetInstance()
{
    // The comparison keeps the end of some other director from clearing the shared pointer.
    if (s_sharedDirector == this)
        s_sharedDirector = nullptr;
}

Director::Director() : _statsDisplay(std::make_unique<StatsDisplay>()), _statsTexts(kStatsStartTexts) {}

bool Director::init()
{
    // Only records the configured projection. The window size is still zero at this point, so the
    // matrices are loaded later, when onDesignResolutionChanged brings a size.
    setDefaultValues();

    _runningScene = nullptr;
    _nextScene = nullptr;
    _notificationNode = nullptr;
    _scenesStack.reserve(kSceneStackReserve);
    _accumDt = 0.0f;
    _frameRate = 0.0f;
    _totalFrames = 0;
    // Gives the first delta a starting point; without it the first frame would be measured from an
    // unset time.
    _lastUpdate = now();
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _contentScaleFactor = 1.0f;

    _scheduler = new (std::nothrow) Scheduler();
    MainThreadQueues::attach(_scheduler);
    _eventDispatcher = new (std::nothrow) EventDispatcher();
    _eventAfterDraw = createEvent(EVENT_AFTER_DRAW, this);
    _eventAfterVisit = createEvent(EVENT_AFTER_VISIT, this);
    _eventBeforeUpdate = createEvent(EVENT_BEFORE_UPDATE, this);
    _eventAfterUpdate = createEvent(EVENT_AFTER_UPDATE, this);
    _eventProjectionChanged = createEvent(EVENT_PROJECTION_CHANGED, this);
    _eventResetDirector = createEvent(EVENT_RESET, nullptr);
    // Must happen before any matrix call, since those read or copy the top entry without checking
    // for an empty stack.
    resetMatrixStack();
    return true;
}

void Director::setDefaultValues()
{
    const Configuration* conf = Configuration::getInstance();

    const double fps = conf->getValue("engine.fps", Value(60)).asInt();
    // The interval is in seconds: the default of 60 frames gives 1 / 60, about 0.0167.
    _animationInterval = static_cast<float>(1.0 / fps);
    _oldAnimationInterval = _animationInterval;

    _displayStats = conf->getValue("engine.display_fps", Value(false)).asBool();

    // A string other than these three leaves _projection as it was.
    const std::string projection = conf->getValue("engine.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        _projection = Projection::_3D;
    else if (projection == "2d")
        _projection = Projection::_2D;
    else if (projection == "custom")
        _projection = Projection::CUSTOM;
}

Director::~Director()
{
    // detach is given the scheduler, so it has to come before the next line replaces the pointer
    // with null.
    MainThreadQueues::detach(_scheduler);
    assignRetained<Scheduler>(_scheduler, nullptr);
    for (EventCustom** event : {&_eventAfterDraw, &_eventAfterVisit, &_eventBeforeUpdate, &_eventAfterUpdate,
                                &_eventProjectionChanged, &_eventResetDirector})
        assignRetained<EventCustom>(*event, nullptr);
    assignRetained<EventDispatcher>(_eventDispatcher, nullptr);
    // The configuration goes with the director. The next director's setDefaultValues creates a
    // fresh one, whose GPU values stay unset until gatherGPUInfo runs again.
    Configuration::destroyInstance();
    forgetInstance();
}

Director::TimePoint Director::now() const
{
    // The director's own clock comes first, then the one from setDefaultClock, then the steady
    // clock.
    if (_clock)
        return _clock();
    const Clock& fallback = defaultClock();
    return fallback ? fallback() : std::chrono::steady_clock::now();
}

void Director::setDefaultClock(Clock clock)
{
    defaultClock() = std::move(clock);
}

void Director::setClock(Clock clock)
{
    _clock = std::move(clock);
    // Stamps again with the new clock, so the next delta does not subtract time points taken from
    // two different clocks.
    _lastUpdate = now();
}

void Director::runAfterNextDraw(std::function<void()> task)
{
    // An empty function is dropped here because calling one later would be an error.
    if (task)
        _afterDrawTasks.push_back(std::move(task));
}

// ---------------------------------------------------------------- frame

void Director::calculateDeltaTime()
{
    // One sample serves both as the end of this frame and as the start of the next, so no time is
    // lost between them. A difference of 16667 microseconds gives a delta of 0.016667.
    const TimePoint current = now();
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        // The flag works for one frame only. _lastUpdate is still stamped below, so the skipped
        // time does not turn up in the following delta.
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

void Director::setStatsDisplay(std::unique_ptr<StatsDisplay> display)
{
    // The lines belong to the display being replaced, so they are released while it still exists.
    // A null argument installs a plain StatsDisplay, so _statsDisplay can be used without a check,
    // and the flag makes the next updateStats build the new lines.
    releaseStatsLabel();
    _statsDisplay = display ? std::move(display) : std::make_unique<StatsDisplay>();
    _isStatusLabelUpdated = true;
}

void Director::createStatsLabel()
{
    // Texts shown so far carry over to the rebuilt lines.
    if (_statsLabelsBuilt)
        _statsDisplay->release();
    // Line spacing shrinks as the scale grows and is cut to a whole number: 22 at scale 1, 11 at
    // scale 2, and 5 at scale 4, where the quotient is 5.5.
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
    // Unlike a rebuild in createStatsLabel, a release forgets the shown figures.
    _statsTexts = kStatsStartTexts;
}

void Director::showStat(int line, const char* text)
{
    // The text is kept so that createStatsLabel can put it back after a rebuild.
    _statsTexts[static_cast<std::size_t>(line)] = text;
    _statsDisplay->setText(static_cast<StatsDisplay::Line>(line), text);
}

void Director::updateStats(std::uint64_t drawCalls, std::uint64_t vertices)
{
    // The rebuild waits until here, so several changes of size or scale before one update cost a
    // single rebuild.
    if (_isStatusLabelUpdated) {
        createStatsLabel();
        _isStatusLabelUpdated = false;
    }
    // Counted before the early return, so time spent hidden also brings the next frame rate text
    // closer.
    _accumDt += _deltaTime;
    if (!_displayStats || !_statsLabelsBuilt)
        return;
    // Each new delta weighs one tenth. From 0.016, a delta of 0.032 gives 0.0032 + 0.0144 =
    // 0.0176, shown as about 56.8 frames a second rather than a sudden 31.
    s_filteredFrameTime = _deltaTime * 0.1f + s_filteredFrameTime * 0.9f;
    _frameRate = 1.0f / s_filteredFrameTime;

    // Texts change only when their figure does (the frame rate at most every
    // 0.1 s), so a display need not rebuild its glyphs every frame.
    char text[30];
    if (_accumDt > 0.1f) {
        // snprintf cuts whatever does not fit in the 30 bytes, so an extreme figure shortens the
        // text and cannot overrun the buffer.
        std::snprintf(text, sizeof text, "%.1f / %.3f", _frameRate, _secondsPerFrame);
        showStat(static_cast<int>(StatsDisplay::Line::FRAME_RATE), text);
        _accumDt = 0.0f;
    }
    if (drawCalls != s_lastShownDrawCalls) {
        // The cast matches %lu, because uint64_t is not unsigned long on every platform.
        std::snprintf(text, sizeof text, "GL calls:%6lu", static_cast<unsigned long>(drawCalls));
        showStat(static_cast<int>(StatsDisplay::Line::DRAW_CALLS), text);
        s_lastShownDrawCalls = drawCalls;
    }
    if (vertices != s_lastShownVertices) {
        std::snprintf(text, sizeof text, "GL verts:%6lu", static_cast<unsigned long>(vertices));
        showStat(static_cast<int>(StatsDisplay::Line::VERTICES), text);
        s_lastShownVertices = vertices;
    }
    // Drawing happens on every shown frame, even when no text has changed.
    _statsDisplay->draw(_renderer);
}

void Director::calculateMPF()
{
    // Measures from the stamp set by calculateDeltaTime, so it covers the work done since the
    // frame began and not the whole interval between frames.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now() - _lastUpdate).count();
    const float raw = static_cast<float>(micros) / 1000000.0f;
    // The filter starts at 0 and climbs slowly: two frames of 0.010 s each give 0.001 and then
    // 0.0019.
    _secondsPerFrame = raw * 0.1f + s_filteredSecondsPerFrame * 0.9f;
    s_filteredSecondsPerFrame = _secondsPerFrame;
}

// ---------------------------------------------------------------- animation

void Director::pause()
{
    // A second pause would save the slow paused interval as the old one, and resume would then
    // restore that.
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
    // Makes the next delta zero, so the time spent paused does not reach the game as one long
    // step.
    setNextDeltaTimeZero(true);
}

// ---------------------------------------------------------------- services

void Director::setScheduler(Scheduler* scheduler)
{
    if (_scheduler == scheduler)
        return;
    // Handed over before the old one may go.
    MainThreadQueues::attach(scheduler);
    assignRetained(_scheduler, scheduler);
}

void Director::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (_eventDispatcher == dispatcher)
        return;
    assignRetained(_eventDispatcher, dispatcher);
}

// ---------------------------------------------------------------- sizes

Size Director::getWinSizeInPixels() const
{
    // Points times the scale factor: 960 x 640 points at a factor of 2 are 1920 x 1280 pixels.
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

void Director::setContentScaleFactor(float scaleFactor)
{
    // A refused value leaves the factor and the statistics lines untouched, and an unchanged one
    // causes no rebuild.
    if (!inSetterRange("Director:setContentScaleFactor", scaleFactor, kContentScaleFactorRange))
        return;
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        _isStatusLabelUpdated = true;
    }
}

void Director::setGLDefaultValues()
{
    setAlphaBlending(true);
    setDepthTest(false);
    // Applies the current projection again, which reloads its matrices and sends the projection
    // event.
    setProjection(_projection);
}

void Director::onDesignResolutionChanged(const Size& designSize)
{
    // Stored first, because setProjection takes its dimensions from this member.
    _winSizeInPoints = designSize;
    _isStatusLabelUpdated = true;
    setProjection(_projection);
}

// ---------------------------------------------------------------- projection

// The distance at which a 60 degree field of view shows the window's height
// at z = 0 exactly, one point a pixel: (H / 2) / tan 30 degrees.
float Director::getZEye() const
{
    // For a height of 640 this is 320 * 1.732, about 554.3.
    return static_cast<float>(_winSizeInPoints.height / 2.0 * std::sqrt(3.0));
}

void Director::setProjection(Projection projection)
{
    const Size size = _winSizeInPoints;
    // Without a size the aspect ratio below would divide by zero. The call then changes nothing:
    // _projection keeps its value and no event is sent.
    if (size.width == 0.0f || size.height == 0.0f)
        return;
    setViewport();

    switch (projection) {
    case Projection::_2D: {
        Mat4 orthographic;
        // One unit is one point, with the origin at the lower left corner.
        Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
        loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, orthographic);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        break;
    }
    case Projection::_3D: {
        const float zeye = getZEye();
        Mat4 perspective;
        Mat4 lookAt;
        // The camera stands above the window's centre, looking straight at z = 0. With a height of
        // 640 it is at z = 554.3, the near plane lies at z = 544.3 and the far plane at z = -320,
        // half a height behind the window.
        Mat4::createPerspective(60, size.width / size.height, 10, zeye + size.height / 2, &perspective);
        Mat4::createLookAt(size.width / 2, size.height / 2, zeye, size.width / 2, size.height / 2, 0, 0, 1, 0, &lookAt);
        // The camera goes into the projection stack, which leaves the model-view stack at
        // identity, so transforms start out in window points.
        loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, perspective * lookAt);
        loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        break;
    }
    default: // custom: the application supplies the matrices
        break;
    }

    _projection = projection;
    // Sent last, so listeners already find the new matrices and the new projection in place.
    dispatchDirectorEvent(_eventProjectionChanged);
}

Vec2 Director::convertToGL(const Vec2& point) const
{
    // UI points have their origin at the top left with y running down. In a 960 x 640 window with
    // the 2D projection, (0, 0) becomes clip (-1, 1) and comes back as (0, 640).
    const Mat4d t = glToClip(getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION),
                             getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW));
    // Clip depth of the plane z = 0.
    const double zClip = t[14] / t[15];
    const double width = _winSizeInPoints.width, height = _winSizeInPoints.height;
    double x = 0, y = 0;
    // A projection without an inverse shows no point: the origin stands for it.
    if (!unproject(t, {2.0 * point.x / width - 1.0, 1.0 - 2.0 * point.y / height, zClip, 1.0}, &x, &y))
        return Vec2::ZERO;
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

Vec2 Director::convertToUI(const Vec2& point) const
{
    const Mat4d t = glToClip(getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION),
                             getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW));
    // The point lies at z = 0, so the third matrix column drops out. Dividing by w matters for the
    // 3D projection, where w is not constantly 1.
    const double w = t[3] * point.x + t[7] * point.y + t[15];
    const double x = (t[0] * point.x + t[4] * point.y + t[12]) / w;
    const double y = (t[1] * point.x + t[5] * point.y + t[13]) / w;
    const double width = _winSizeInPoints.width, height = _winSizeInPoints.height;
    // Brings clip -1..1 to the window and flips y: with a height of 640, clip y = 1 gives 0, the
    // top edge, and -1 gives 640.
    return Vec2(static_cast<float>(width * (x * 0.5 + 0.5)), static_cast<float>(height * (0.5 - y * 0.5)));
}

// ---------------------------------------------------------------- matrix stacks

std::vector<Mat4>* Director::stackOf(MATRIX_STACK_TYPE type)
{
    switch (type) {
    case MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW: return &_modelViewMatrixStack;
    case MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION: return &_projectionMatrixStack;
    case MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE: return &_textureMatrixStack;
    }
    // Reached by a value outside the enumerators, such as a cast integer; callers then do nothing.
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
    // Replaces only the top entry; the ones saved below it stay as they are.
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
    // A reference must be returned, so an unknown type falls back to the model-view matrix. The
    // reference shows later changes to that top entry, and a push, pop or reset of the stack can
    // leave it dangling, so copy the matrix if it has to outlast those.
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
    // A stack that has been reset holds at least one matrix, so 0 marks an unknown type.
    return 0;
}

void Director::resetMatrixStack()
{
    // Leaves each stack with exactly one identity matrix. That base entry, which popMatrix refuses
    // to remove, is what allows the unchecked back() calls above.
    for (std::vector<Mat4>* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        stack->clear();
        stack->push_back(Mat4::IDENTITY);
    }
}

} // namespace ge
