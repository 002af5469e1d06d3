#pragma once

#include "engine/foundation/Log.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the log lines written while it lives (without their line feeds),
// from any thread: loading threads log too. Lines logged once before it are
// said again while it listens.
class LogCapture {
public:
    LogCapture()
    {
        ge::forgetLoggedOnce();
        ge::setLogSink(&LogCapture::sink, this);
    }
    ~LogCapture() { ge::setLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    bool contains(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const std::string& line : _lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
    }

private:
    static void sink(const char* line, std::size_t length, void* user)
    {
        std::string text(line, length);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_lines.push_back(text);
    }

    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};
