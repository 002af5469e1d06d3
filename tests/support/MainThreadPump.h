#pragma once
// Turns the main thread's scheduler (and so its queues of work handed over by
// other threads) while a test waits for something.
#include <functional>

#include "tests/support/HangBound.h"

namespace ge {
namespace test {

// Runs the scheduler until done() or the time is up; false on time-out.
bool pumpUntil(const std::function<bool()>& done, double seconds = kHangBound.count());
// Runs the scheduler for a while of wall time. Only for a check that no
// more arrives where nothing marks the end of what could: a correct system
// passes it however short the wait turns out under load.
void pumpFor(double seconds);
// Runs what other threads handed to the main thread before the call: a marker
// queued behind it has run.
bool drainMainThread();
// Turns the scheduler until its clock has moved on by the seconds, in the
// steps pumpUntil takes: the same turns on a loaded machine as on a quiet one.
void stepScheduler(double seconds);

} // namespace test
} // namespace ge
