#include "engine/platform/host/display/DirectorCaller.h"

#include "engine/foundation/Director.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/GLView.h"

#include <limits>
#include <thread>

namespace ge {
namespace host {

namespace {

DirectorCaller* s_sharedCaller = nullptr;

std::chrono::steady_clock::duration framePeriod(std::int32_t interval)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(interval / DirectorCaller::kRefreshRate));
}

} // namespace

DirectorCaller* DirectorCaller::getInstance()
{
    if (!s_sharedCaller)
        s_sharedCaller = new DirectorCaller();
    return s_sharedCaller;
}

void DirectorCaller::destroy()
{
    if (!s_sharedCaller)
        return;
    s_sharedCaller->stopMainLoop();
    // The stepped clock points into this object.
    if (s_sharedCaller->_stepping && Director::hasInstance())
        Director::getInstance()->setClock(nullptr);
    delete s_sharedCaller;
    s_sharedCaller = nullptr;
}

void DirectorCaller::startMainLoop()
{
    stopMainLoop();
    _running = true;
    _nextFrame = std::chrono::steady_clock::now() + framePeriod(_interval);
}

void DirectorCaller::stopMainLoop()
{
    _running = false;
}

void DirectorCaller::setAnimationInterval(double seconds)
{
    stopMainLoop();
    setInterval(refreshesOf(seconds));
    startMainLoop();
}

std::int32_t DirectorCaller::refreshesOf(double seconds)
{
    const double refreshes = seconds * kRefreshRate;
    if (!(refreshes >= 1.0))
        return 1;
    if (refreshes >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(refreshes);
}

void DirectorCaller::doCaller()
{
    if (!_isAppActive)
        return;
    Director* director = Director::getInstance();
    if (GLView* glview = director->getOpenGLView())
        if (auto* view = static_cast<EGLView*>(glview->getEAGLView()))
            view->makeCurrent();
    director->mainLoop();
}

bool DirectorCaller::pump()
{
    if (!_running)
        return false;
    // The last frame is shown before the wait: its swap is otherwise left to
    // the next frame's draw, so that the driver draws it while that one updates.
    if (std::chrono::steady_clock::now() < _nextFrame && Director::hasInstance())
        if (GLView* glview = Director::getInstance()->getOpenGLView())
            glview->finishSwap();
    std::this_thread::sleep_until(_nextFrame);
    _nextFrame += framePeriod(_interval);
    // After a stall, frames are not replayed: the next one is a period away.
    const auto now = std::chrono::steady_clock::now();
    if (_nextFrame < now)
        _nextFrame = now + framePeriod(_interval);
    doCaller();
    // Ending the director destroys the caller during the frame.
    return s_sharedCaller == this && _running;
}

void DirectorCaller::stepFrames(int count, float dt)
{
    Director* director = Director::getInstance();
    if (!_stepping) {
        _stepping = true;
        // A fixed start rather than the wall clock: every run steps the same times.
        _steppedTime = std::chrono::steady_clock::time_point(std::chrono::hours(1));
        director->setClock([this] { return _steppedTime; });
    }
    const auto step =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(dt));
    for (int i = 0; i < count; ++i) {
        _steppedTime += step;
        doCaller();
        if (s_sharedCaller != this)
            return; // the frame ended the director, and this caller with it
    }
}

} // namespace host
} // namespace ge
