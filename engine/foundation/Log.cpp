#include "engine/foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

void logFormatted(const char* format, va_list formatArgs)
{
    int bufferSize = kLogBufferSize;
    char* buffer = nullptr;
    int length = -1;
    for (;;) {
        buffer = static_cast<char*>(std::malloc(bufferSize));
        if (!buffer)
            return;
        va_list args;
        va_copy(args, formatArgs);
        length = std::vsnprintf(buffer, bufferSize - kLogReserve, format, args);
        va_end(args);
        if (length >= 0)
            break;
        // A formatting error, not a long text (that is cut): retry bigger.
        std::free(buffer);
        if (bufferSize > INT_MAX / 2)
            return;
        bufferSize *= 2;
    }
    std::size_t used = std::strlen(buffer);
    buffer[used++] = '\n';
    buffer[used] = '\0';

    std::fputs(buffer, stdout);
    std::fflush(stdout);
    toSink([&](LogSink sink, void* user) { sink(buffer, used, user); });
    std::free(buffer);
}
} // namespace

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logFormatted(format, args);
    va_end(args);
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
