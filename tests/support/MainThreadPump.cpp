/*
 * Drives the director's scheduler by hand in fixed steps. The waits are bounded by wall time,
 * while stepScheduler counts scheduler time only.
 */
#include "tests/support/MainThreadPump.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace ge {
namespace test {

namespace {
constexpr float kStep = 0.01f;
}

bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    while (!done()) {
        // Checked after done(), so a condition already met succeeds even with zero seconds.
        if (std::chrono::steady_clock::now() > end)
            return false;
        scheduler->update(kStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpFor(double seconds)
{
    pumpUntil([] { return false; }, seconds);
}

bool drainMainThread()
{
    // Shared with the queued function, which may still run after a time-out has ended this call.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    Director::getInstance()->getScheduler()->performFunctionInMainThread([reached] { *reached = true; });
    return pumpUntil([&] { return reached->load(); });
}

void stepScheduler(double seconds)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // The half step absorbs rounding: 0.03 seconds takes three turns, where a bare comparison
    // would add a fourth.
    for (double moved = 0; moved < seconds - kStep / 2; moved += kStep)
        scheduler->update(kStep);
}

} // namespace test
} // namespace ge
