#pragma once
// How long a test waits for an event it expects (another process's exit or
// line, a picture on a screen, a server's answer, another thread's work)
// before it calls the wait a hang. A passing run never waits it out, so it is
// generous for the slowest build a test runs in: a sanitizer's, on a loaded
// machine.
#include <chrono>

namespace ge {
namespace test {

constexpr std::chrono::seconds kHangBound{300};

} // namespace test
} // namespace ge
