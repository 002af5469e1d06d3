#include "engine/foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

namespace ge {

namespace {
constexpr int kLogBufferSize = 16 * 1024;
// Room for the appended newline and the terminator after the cut text.
constexpr int kLogReserve = 3;

std::mutex s_sinkMutex;
LogSink s_sink = nullptr;
void* s_sinkUser = nullptr;
thread_local bool t_inSink = false;
std::atomic<bool> s_verbose{false};

// Runs `offer` with the sink under its lock, unless there is none or this
// thread is inside it already (a sink's own lines are not fed back to it).
template <class Offer>
void toSink(Offer&& offer)
{
    if (t_inSink)
        return;
    std::lock_guard<std::mutex> lock(s_sinkMutex);
    if (!s_sink)
        return;
    t_inSink = true;
    offer(s_sink, s_sinkUser);
    t_inSink = false;
}

// The formatted line, cut at the log's length; false on a formatting error
// no buffer size mends.
bool formatLine(const char* format, va_list formatArgs, std::string& line)
{
    int bufferSize = kLogBufferSize;
    for (;;) {
        const std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
        if (!buffer)
            return false;
        va_list args;
        va_copy(args, formatArgs);
        const int length = std::vsnprintf(buffer.get(), bufferSize - kLogReserve, format, args);
        va_end(args);
        if (length >= 0) {
            line.assign(buffer.get());
            return true;
        }
        // A formatting error, not a long text (that is cut): retry bigger.
        if (bufferSize > INT_MAX / 2)
            return false;
        bufferSize *= 2;
    }
}

void emit(std::string line)
{
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    toSink([&](LogSink sink, void* user) { sink(line.data(), line.size(), user); });
}

void logFormatted(const char* format, va_list formatArgs)
{
    std::string line;
    if (formatLine(format, formatArgs, line))
        emit(std::move(line));
}

// The causes logOnce has said, as 64-bit digests: a cause may be as long as
// a script makes it (a request's whole URL), its digest is 8 bytes. Two of a
// few thousand causes share a digest with odds below 1 in 10^12; the later is
// then not said. Forgotten all at once when full, so that a script naming
// ever new files cannot grow them without end. Never freed: a thread may
// still log while the process exits.
struct Causes {
    static constexpr std::size_t kMaxRemembered = 4096;
    std::mutex mutex;
    std::unordered_set<std::size_t> said;
};

Causes& causes()
{
    static Causes* const all = new Causes();
    return *all;
}

// Whether the cause is new (and now remembered).
bool firstTime(const std::string& cause)
{
    static_assert(sizeof(std::size_t) == 8, "a digest of 64 bits");
    const std::size_t digest = std::hash<std::string>{}(cause);
    Causes& all = causes();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (all.said.count(digest))
        return false;
    if (all.said.size() >= Causes::kMaxRemembered)
        all.said.clear();
    all.said.insert(digest);
    return true;
}

} // namespace

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logFormatted(format, args);
    va_end(args);
}

bool logOnce(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line;
    const bool formatted = formatLine(format, args, line);
    va_end(args);
    if (!formatted || !firstTime(line))
        return false;
    emit(std::move(line));
    return true;
}

bool logOnceFor(const std::string& cause, const char* format, ...)
{
    if (!firstTime(cause))
        return false;
    va_list args;
    va_start(args, format);
    logFormatted(format, args);
    va_end(args);
    return true;
}

void forgetLoggedOnce()
{
    Causes& all = causes();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.said.clear();
}

void logVerbose(const char* format, ...)
{
    if (!isVerboseLogging())
        return;
    va_list args;
    va_start(args, format);
    logFormatted(format, args);
    va_end(args);
}

void setVerboseLogging(bool verbose)
{
    s_verbose = verbose;
}

bool isVerboseLogging()
{
    return s_verbose;
}

void quietUnlessVerbose(const std::function<void()>& call)
{
    if (isVerboseLogging()) {
        call();
        return;
    }
    flockfile(stdout);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool redirected = saved >= 0 && null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0;
    if (null >= 0)
        ::close(null);
    call();
    std::fflush(stdout);
    if (redirected)
        ::dup2(saved, STDOUT_FILENO);
    if (saved >= 0)
        ::close(saved);
    funlockfile(stdout);
}

void logLines(const char* text, std::size_t length)
{
    if (!text || length == 0)
        return;
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
    // One lock for all the lines: the decoder logs a line for every 64-bit field.
    toSink([&](LogSink sink, void* user) {
        for (std::size_t start = 0; start < length;) {
            const void* feed = std::memchr(text + start, '\n', length - start);
            const std::size_t end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1 : length;
            sink(text + start, end - start, user);
            start = end;
        }
    });
}

void setLogSink(LogSink sink, void* user)
{
    std::lock_guard<std::mutex> lock(s_sinkMutex);
    s_sink = sink;
    s_sinkUser = user;
}

} // namespace ge
