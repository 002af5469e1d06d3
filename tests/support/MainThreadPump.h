#pragma once
// Turns the main thread's scheduler (and so its queues of work handed over by
// other threads) while a test waits for something.
#include <functional>

#include "tests/support/HangBound.h"

namespace ge {
namespace test {

// Runs the scheduler until done() or the time is up; false on time-out.
bool pumpUntil(const std::function<bool()>& done, double seconds = kHangBound.count());
// Runs the scheduler for a while.
void pumpFor(double seconds);

} // namespace test
} // namespace ge
