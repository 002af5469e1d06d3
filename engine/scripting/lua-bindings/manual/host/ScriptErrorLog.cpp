#include "engine/scripting/lua-bindings/manual/host/ScriptErrorLog.h"

#include "engine/foundation/Log.h"

#include <vector>

namespace ge {

namespace {

struct LoggedError {
    std::string text;
    int repeats = 0; // since the last line that counted them
};

// In the order they were first logged.
std::vector<LoggedError> s_logged;

void logRepeatsOf(LoggedError& error)
{
    // The first line names the place and the message; the traceback was logged once.
    const std::string firstLine = error.text.substr(0, error.text.find('\n'));
    ge::logText("[LUA ERROR] the same error %d more %s: %s", error.repeats, error.repeats == 1 ? "time" : "times",
                firstLine.c_str());
    error.repeats = 0;
}

} // namespace

void ScriptErrorLog::report(const std::string& text)
{
    for (LoggedError& error : s_logged)
        if (error.text == text) {
            if (++error.repeats == kRepeatsPerLine)
                logRepeatsOf(error);
            return;
        }
    ge::logText("[LUA ERROR] %s", text.c_str());
    if (s_logged.size() < kRememberedErrors)
        s_logged.push_back({text, 0});
}

void ScriptErrorLog::logRepeats()
{
    for (LoggedError& error : s_logged)
        if (error.repeats > 0)
            logRepeatsOf(error);
    s_logged.clear();
}

} // namespace ge
