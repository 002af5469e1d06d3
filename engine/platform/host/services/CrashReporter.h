#pragma once

#include <map>
#include <string>

namespace ge {
namespace host {

// The crash reporter of this host: keeps the user id, scene tag and values,
// and writes reports and log lines to the log instead of sending them.
class CrashReporter {
public:
    static CrashReporter* getInstance();
    void start(const std::string& appId, bool debugMode);
    bool isStarted() const { return _started; }
    void setUserId(const std::string& userId) { _userId = userId; }
    void setSceneTag(int tag) { _sceneTag = tag; }
    void setUserValue(const std::string& key, const std::string& value) { _values[key] = value; }
    void removeUserValue(const std::string& key) { _values.erase(key); }
    void reportException(const std::string& name, const std::string& reason, const std::string& traceback);
    void logLine(int level, const std::string& tag, const std::string& text);

    const std::string& userId() const { return _userId; }
    int sceneTag() const { return _sceneTag; }
    const std::map<std::string, std::string>& userValues() const { return _values; }
    int reportCount() const { return _reports; }

private:
    bool _started = false;
    std::string _userId;
    int _sceneTag = 0;
    std::map<std::string, std::string> _values;
    int _reports = 0;
};

} // namespace host
} // namespace ge
