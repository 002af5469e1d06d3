/*
 * Makes itself the log's sink for its lifetime and stores what arrives in order. Destruction
 * clears the sink rather than restoring an earlier one, so captures must not overlap.
 */
#pragma once

#include "engine/foundation/Log.h"

#include <string>
#include <vector>

// Collects the log lines written while it lives (without their line feeds).
class LogCapture {
public:
    LogCapture() { ge::setLogSink(&LogCapture::sink, this); }
    ~LogCapture() { ge::setLogSink(nullptr, nullptr); }
    // The sink holds this object's address, and a copy's destructor would clear it early.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return _lines; }
    bool contains(const std::string& part) const
    {
        for (const std::string& line : _lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    void clear() { _lines.clear(); }

private:
    static void sink(const char* line, std::size_t length, void* user)
    {
        std::string text(line, length);
        // Drops one line feed at most.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        static_cast<LogCapture*>(user)->_lines.push_back(text);
    }

    std::vector<std::string> _lines;
};
