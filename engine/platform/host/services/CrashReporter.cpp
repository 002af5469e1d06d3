/*
 * Writes exceptions and log lines to the log, counting the exceptions. A report carries the user
 * id and scene tag last set, so set both beforehand; neither reporting call checks that start()
 * ran.
 */
#include "engine/platform/host/services/CrashReporter.h"

#include "engine/foundation/Log.h"

namespace ge {
namespace host {

CrashReporter* CrashReporter::getInstance()
{
    static CrashReporter reporter;
    return &reporter;
}

void CrashReporter::start(const std::string& appId, bool debugMode)
{
    _started = true;
    logVerbose("CrashReporter: started%s", debugMode ? " (debug)" : "");
}

void CrashReporter::reportException(const std::string& name, const std::string& reason, const std::string& traceback)
{
    ++_reports;
    log("CrashReporter: exception %s: %s (user %s, scene %d)", name.c_str(), reason.c_str(), _userId.c_str(),
        _sceneTag);
    // Passed as an argument, so percent signs in the traceback aren't read as format directives.
    logText("%s", traceback.c_str());
}

void CrashReporter::logLine(int level, const std::string& tag, const std::string& text)
{
    log("CrashReporter: [%d] %s: %s", level, tag.c_str(), text.c_str());
}

} // namespace host
} // namespace ge
