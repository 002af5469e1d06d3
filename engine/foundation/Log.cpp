#include "engine/foundation/Log.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <string>
#include <vector>
#include <utility>

namespace ge {

namespace {
constexpr int kLogBufferSize = 16 * 1024;
// Room for the appended newline and the terminator after the cut text.
constexpr int kLogReserve = 3;
// The longest line written, its newline aside.
constexpr std::size_t kLogMaxLine = kLogBufferSize - kLogReserve - 1;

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

// How many bytes a UTF-8 character led by this byte takes (1 to 4), or 0
// for a byte that leads none.
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    return lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
}

// How many bytes of valid UTF-8 start at `at` (1 to 4), or 0 when the byte
// there starts none (a stray continuation byte, a byte UTF-8 never uses, a
// sequence cut short or written too long).
std::size_t utf8CharacterAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = utf8Length(lead);
    if (length <= 1)
        return length;
    // What the second byte may be: no overlong form, surrogate or code
    // point past U+10FFFF.
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

// Text cut at some length without regard to its characters, less the start
// of a character it may end inside.
std::size_t wholeCharacters(std::string_view text)
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xc0) != 0x80)
            return utf8Length(byte) > back ? text.size() - back : text.size();
    }
    return text.size();
}

// A name as a line writes it: control bytes and bytes that are no part of
// valid UTF-8 as escapes, backslashes doubled. Stops before a character or an
// escape that would take the text past `limit` bytes.
std::string escaped(std::string_view text, std::size_t limit)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8CharacterAt(text, i);
        char escape[6] = {'\\'};
        std::string_view unit(escape, 2);
        if (byte == '\\') {
            escape[1] = '\\';
        } else if (byte == '\n' || byte == '\r' || byte == '\t') {
            escape[1] = byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
        } else if (byte < 0x20 || byte == 0x7f || length == 0) {
            escape[1] = 'x';
            escape[2] = kHex[byte >> 4];
            escape[3] = kHex[byte & 0xf];
            unit = std::string_view(escape, 4);
        } else if (byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // A C1 control in UTF-8 (U+009B starts a terminal command too).
            const auto code = static_cast<unsigned char>(text[i + 1]);
            escape[1] = 'u';
            escape[2] = escape[3] = '0';
            escape[4] = kHex[code >> 4];
            escape[5] = kHex[code & 0xf];
            unit = std::string_view(escape, 6);
        } else {
            unit = text.substr(i, length);
        }
        if (out.size() + unit.size() > limit)
            break;
        out.append(unit);
        i += length == 0 ? 1 : length;
    }
    return out;
}

// The formatted line, cut at the log's length; false on a formatting error
// no buffer size mends.
bool formatLine(const char* format, va_list formatArgs, std::string& line)
{
    // Most lines fit here: a line said once is formatted on every call.
    char small[512];
    va_list args;
    va_copy(args, formatArgs);
    const int fitted = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (fitted >= 0 && static_cast<std::size_t>(fitted) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(fitted));
        return true;
    }
    int bufferSize = kLogBufferSize;
    for (;;) {
        const std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
        if (!buffer)
            return false;
        va_copy(args, formatArgs);
        const int length = std::vsnprintf(buffer.get(), bufferSize - kLogReserve, format, args);
        va_end(args);
        if (length >= 0) {
            line.assign(buffer.get());
            line.resize(wholeCharacters(line));
            return true;
        }
        // A formatting error, not a long text (that is cut): retry bigger.
        if (bufferSize > INT_MAX / 2)
            return false;
        bufferSize *= 2;
    }
}

// Appends one number or pointer conversion, `spec` as printf takes it.
template <class Value>
void appendConversion(std::string& line, const std::string& spec, Value value)
{
    char small[64];
    const int length = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (length < 0)
        return;
    if (static_cast<std::size_t>(length) < sizeof small) {
        line.append(small, static_cast<std::size_t>(length));
        return;
    }
    // A wide field: the log's cut bounds what it keeps.
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(length), kLogMaxLine) + 1;
    const std::size_t at = line.size();
    line.resize(at + room);
    std::snprintf(&line[at], room, spec.c_str(), value);
    line.resize(at + room - 1);
}

// A string argument: a name, escaped, then padded to the field's width.
void appendName(std::string& line, std::string_view name, long width, bool left)
{
    const std::size_t room = line.size() < kLogMaxLine ? kLogMaxLine - line.size() : 0;
    const std::string written = escaped(name, room);
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > written.size()
                                ? std::min<std::size_t>(static_cast<std::size_t>(width) - written.size(), room)
                                : 0;
    if (!left)
        line.append(pad, ' ');
    line += written;
    if (left)
        line.append(pad, ' ');
}

enum class Size {
    NONE,
    CHAR,
    SHORT,
    LONG,
    LONG_LONG,
    MAX,
    SIZE,
    DIFFERENCE,
    LONG_DOUBLE
};

// An integer conversion: its argument read at the size the format gives.
template <bool isSigned>
void appendInteger(std::string& line, const std::string& spec, Size size, va_list& args)
{
    using Int = std::conditional_t<isSigned, int, unsigned>;
    using Long = std::conditional_t<isSigned, long, unsigned long>;
    using LongLong = std::conditional_t<isSigned, long long, unsigned long long>;
    using Max = std::conditional_t<isSigned, std::intmax_t, std::uintmax_t>;
    using Sized = std::conditional_t<isSigned, ssize_t, std::size_t>;
    switch (size) {
    case Size::LONG: appendConversion(line, spec, va_arg(args, Long)); break;
    case Size::LONG_LONG: appendConversion(line, spec, va_arg(args, LongLong)); break;
    case Size::MAX: appendConversion(line, spec, va_arg(args, Max)); break;
    case Size::SIZE: appendConversion(line, spec, va_arg(args, Sized)); break;
    case Size::DIFFERENCE: appendConversion(line, spec, va_arg(args, std::ptrdiff_t)); break;
    default: appendConversion(line, spec, va_arg(args, Int)); break;
    }
}

// The format's line with every string argument written as a name is: the
// format is walked as printf walks it, each number formatted by printf.
std::string formatNames(const char* format, va_list formatArgs)
{
    va_list args;
    va_copy(args, formatArgs);
    std::string line;
    for (const char* at = format; *at && line.size() <= kLogMaxLine;) {
        const char* percent = std::strchr(at, '%');
        if (!percent) {
            line.append(at);
            break;
        }
        line.append(at, static_cast<std::size_t>(percent - at));
        at = percent + 1;
        std::string spec = "%";
        bool left = false;
        while (*at && std::strchr("-+ #0'", *at)) {
            left = left || *at == '-';
            spec += *at++;
        }
        long width = 0;
        if (*at == '*') {
            const int given = va_arg(args, int);
            left = left || given < 0;
            width = given < 0 ? -static_cast<long>(given) : given;
            spec += std::to_string(given);
            ++at;
        } else {
            for (; *at >= '0' && *at <= '9'; ++at) {
                width = std::min(width * 10 + (*at - '0'), 1L << 30);
                spec += *at;
            }
        }
        long precision = -1;
        if (*at == '.') {
            ++at;
            precision = 0;
            if (*at == '*') {
                const int given = va_arg(args, int);
                precision = given < 0 ? -1 : given;
                ++at;
            } else {
                for (; *at >= '0' && *at <= '9'; ++at)
                    precision = std::min(precision * 10 + (*at - '0'), 1L << 30);
            }
            if (precision >= 0)
                spec += "." + std::to_string(precision);
        }
        Size size = Size::NONE;
        if (at[0] == 'h')
            size = at[1] == 'h' ? Size::CHAR : Size::SHORT;
        else if (at[0] == 'l')
            size = at[1] == 'l' ? Size::LONG_LONG : Size::LONG;
        else if (at[0] == 'q')
            size = Size::LONG_LONG;
        else if (at[0] == 'j')
            size = Size::MAX;
        else if (at[0] == 'z')
            size = Size::SIZE;
        else if (at[0] == 't')
            size = Size::DIFFERENCE;
        else if (at[0] == 'L')
            size = Size::LONG_DOUBLE;
        const char* sizeStart = at;
        at += size == Size::NONE ? 0 : size == Size::CHAR || (size == Size::LONG_LONG && at[0] == 'l') ? 2 : 1;
        spec.append(sizeStart, static_cast<std::size_t>(at - sizeStart));
        const char conversion = *at;
        if (!conversion)
            break;
        ++at;
        spec += conversion;
        switch (conversion) {
        case '%': line += '%'; break;
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) {
                appendName(line, "(null)", width, left);
                break;
            }
            const std::size_t length =
                precision >= 0 ? strnlen(text, static_cast<std::size_t>(precision)) : std::strlen(text);
            appendName(line, std::string_view(text, length), width, left);
            break;
        }
        case 'c': {
            const char byte = static_cast<char>(va_arg(args, int));
            appendName(line, std::string_view(&byte, 1), width, left);
            break;
        }
        case 'd':
        case 'i': appendInteger<true>(line, spec, size, args); break;
        case 'u':
        case 'o':
        case 'x':
        case 'X': appendInteger<false>(line, spec, size, args); break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (size == Size::LONG_DOUBLE)
                appendConversion(line, spec, va_arg(args, long double));
            else
                appendConversion(line, spec, va_arg(args, double));
            break;
        case 'p': appendConversion(line, spec, va_arg(args, void*)); break;
        case 'n': va_arg(args, void*); break; // writes nothing back
        default: line += spec; break;
        }
    }
    va_end(args);
    if (line.size() > kLogMaxLine) {
        line.resize(kLogMaxLine);
        line.resize(wholeCharacters(line));
    }
    return line;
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
    emit(formatNames(format, formatArgs));
}

// The causes said once since the game started, as 64-bit digests: a cause
// may be as long as a script makes it (a request's whole URL), its digest is
// 8 bytes. Two of the causes share a digest with odds below 1 in 10^9; the
// later is then not said. An open-addressed table at most half full, grown
// as causes come up to a fixed size (1 MiB): a script naming ever new files
// cannot grow it further, and past that bound new causes are not said (one
// line says so) rather than old ones said again. Never freed: a thread may
// still log while the process exits.
struct Causes {
    static constexpr std::size_t kMaxRemembered = 65536;
    static constexpr std::size_t kFirstSlots = 1024;
    std::mutex mutex;
    std::vector<std::uint64_t> slots; // 0 marks a free slot
    std::size_t count = 0;
    bool fullSaid = false;
};

Causes& causes()
{
    static Causes* const all = new Causes();
    return *all;
}

enum class Claim {
    NEW,
    SAID,
    // New, but past what is remembered: not said.
    PAST_THE_BOUND,
    // As PAST_THE_BOUND, the first time: the line saying so is due.
    FIRST_PAST_THE_BOUND
};

Claim claim(const std::string& cause)
{
    static_assert(sizeof(std::size_t) == 8, "a digest of 64 bits");
    const std::uint64_t digest = std::max<std::uint64_t>(std::hash<std::string>{}(cause), 1);
    Causes& all = causes();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (all.slots.empty())
        all.slots.assign(Causes::kFirstSlots, 0);
    std::size_t mask = all.slots.size() - 1;
    std::size_t at = digest & mask;
    for (; all.slots[at] != 0; at = (at + 1) & mask)
        if (all.slots[at] == digest)
            return Claim::SAID;
    if (all.count >= Causes::kMaxRemembered)
        return std::exchange(all.fullSaid, true) ? Claim::PAST_THE_BOUND : Claim::FIRST_PAST_THE_BOUND;
    if (2 * (all.count + 1) > all.slots.size()) {
        std::vector<std::uint64_t> old(all.slots.size() * 2, 0);
        old.swap(all.slots);
        mask = all.slots.size() - 1;
        for (const std::uint64_t each : old)
            if (each != 0) {
                std::size_t to = each & mask;
                while (all.slots[to] != 0)
                    to = (to + 1) & mask;
                all.slots[to] = each;
            }
        for (at = digest & mask; all.slots[at] != 0;)
            at = (at + 1) & mask;
    }
    all.slots[at] = digest;
    ++all.count;
    return Claim::NEW;
}

} // namespace

std::string startOf(std::string_view name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return std::string(name);
    return std::string(name.substr(0, wholeCharacters(name.substr(0, bytes)))) + "...";
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logFormatted(format, args);
    va_end(args);
}

void logArguments(const char* format, va_list arguments)
{
    logFormatted(format, arguments);
}

void logText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line;
    const bool formatted = formatLine(format, args, line);
    va_end(args);
    if (formatted)
        emit(std::move(line));
}

LogLine logLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLine line(formatNames(format, args));
    va_end(args);
    return line;
}

bool isNewMistake(const std::string& cause)
{
    switch (claim(cause)) {
    case Claim::NEW: return true;
    case Claim::FIRST_PAST_THE_BOUND:
        emit("Log: " + std::to_string(Causes::kMaxRemembered) +
             " different mistakes have been said; new ones are not shown until the game restarts");
        return false;
    default: return false;
    }
}

void logMistake(const LogLine& line)
{
    emit(line.text());
}

bool logOnce(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = formatNames(format, args);
    va_end(args);
    if (!isNewMistake(line))
        return false;
    emit(std::move(line));
    return true;
}

bool logOnceFor(const std::string& cause, const char* format, ...)
{
    if (!isNewMistake(cause))
        return false;
    va_list args;
    va_start(args, format);
    emit(formatNames(format, args));
    va_end(args);
    return true;
}

void forgetLoggedOnce()
{
    Causes& all = causes();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::vector<std::uint64_t>().swap(all.slots);
    all.count = 0;
    all.fullSaid = false;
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
