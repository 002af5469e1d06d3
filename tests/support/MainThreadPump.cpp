#include "tests/support/MainThreadPump.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"

#include <chrono>
#include <thread>

namespace ge {
namespace test {

bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        scheduler->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpFor(double seconds)
{
    pumpUntil([] { return false; }, seconds);
}

} // namespace test
} // namespace ge
