#pragma once
// The display-link stand-in: runs Director::mainLoop once every `interval`
// screen refreshes of a 60 Hz clock. The host's main loop pumps it; tests
// step frames by hand with a fixed delta instead.

#include <chrono>
#include <cstdint>

namespace ge {
namespace host {

class DirectorCaller {
public:
    static constexpr double kRefreshRate = 60.0;

    static DirectorCaller* getInstance();
    // Stops the loop and forgets the shared instance.
    static void destroy();

    void startMainLoop();
    void stopMainLoop();
    // Seconds per frame; the interval is the whole part of seconds x 60,
    // never below 1 (a shorter interval means every refresh).
    void setAnimationInterval(double seconds);
    // The refreshes between frames for an animation interval, as above; a
    // value that is not a number counts as every refresh, a huge one stops
    // at the largest count.
    static std::int32_t refreshesOf(double seconds);
    // The time between two frames for an animation interval.
    static double framePeriodOf(double seconds) { return refreshesOf(seconds) / kRefreshRate; }
    std::int32_t getInterval() const { return _interval; }
    void setInterval(std::int32_t interval) { _interval = interval < 1 ? 1 : interval; }
    bool isRunning() const { return _running; }

    // The application's active/inactive notifications: frames are skipped
    // while inactive.
    void setAppActive(bool active) { _isAppActive = active; }
    bool isAppActive() const { return _isAppActive; }

    // One display-link callback: makes the GL view current and runs a frame.
    void doCaller();
    // Sleeps until the next frame is due and runs it; false once stopped.
    bool pump();
    // Runs frames by hand as if the display link had fired; the director's
    // clock is replaced by one that starts at the same time on every run and
    // advances dt per frame, so the delta time is exactly dt and what is
    // timed by the frame clock (the speed of a drag) repeats from run to run.
    // A frame that purges the director destroys the caller and ends the
    // stepping.
    void stepFrames(int count, float dt);

private:
    DirectorCaller() = default;

    std::int32_t _interval = 1;
    bool _running = false;
    bool _isAppActive = true;
    std::chrono::steady_clock::time_point _nextFrame;
    std::chrono::steady_clock::time_point _steppedTime;
    bool _stepping = false;
};

} // namespace host
} // namespace ge
