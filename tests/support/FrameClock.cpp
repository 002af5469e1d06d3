#include "tests/support/FrameClock.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "engine/foundation/Director.h"

namespace ge {
namespace test {

namespace {

// Nanoseconds since a fixed start, so that every run reads the same times.
std::atomic<long long> s_elapsed{0};

Director::TimePoint frameClockNow()
{
    return Director::TimePoint(std::chrono::hours(1)) + std::chrono::nanoseconds(s_elapsed.load());
}

} // namespace

void installFrameClock()
{
    Director::setDefaultClock(frameClockNow);
}

void advanceFrameClock(double seconds)
{
    if (std::isfinite(seconds) && seconds > 0.0)
        s_elapsed += std::llround(seconds * 1e9);
}

void stepFrame(float dt)
{
    Director* director = Director::getInstance();
    advanceFrameClock(dt);
    // A start or resume asks for a zero delta; a step names its own.
    director->setNextDeltaTimeZero(dt == 0.0f);
    director->drawScene();
}

} // namespace test
} // namespace ge
