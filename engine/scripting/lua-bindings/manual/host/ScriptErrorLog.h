#pragma once
// The log of uncaught script errors. An error is logged in full the first
// time; the same error again (the same message and traceback, as an error
// raised from one place in every frame) is counted instead, and the count
// logged after every kRepeatsPerLine repeats and by logRepeats. Main thread
// only.

#include <cstddef>
#include <string>

namespace ge {

class ScriptErrorLog {
public:
    static constexpr int kRepeatsPerLine = 1000;
    // Errors remembered for counting; others beyond them are logged in full.
    static constexpr std::size_t kRememberedErrors = 64;

    // Logs the error with its traceback, or counts it when it was logged before.
    static void report(const std::string& text);
    // Logs the repeats counted since their last line, a line for each
    // error, and forgets the errors: at the end of a run, or of its Lua state.
    static void logRepeats();
};

} // namespace ge
