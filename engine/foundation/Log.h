#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace ge {

// Every line logged through these calls is written by one rule: the text of
// the format is the engine's own, and every string an argument gives (a
// "%s" or "%c": a file or path, a URL, a key, an id, a name read from a file
// or given by a script or a server) is a name, written with each control
// byte as its escape ("\n", "\x1b", a C1 control "\u009b"), each byte that
// is no part of valid UTF-8 as "\xNN" and a backslash as "\\", so that a
// name neither forges lines nor drives the terminal, and an escape in a line
// always means one. Printable text, UTF-8 too, stays as it is. A caller
// passes names as they are: the log escapes them, once.

// Prints one printf-style line to standard output (cut at 16,380 characters,
// a newline appended) and offers it to the log sink, if one is set.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As log(), for text whose lines are its writer's (a script's print, an
// error and its traceback, a listing made of many lines): its string
// arguments are written as they are. Never for a name.
void logText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// log() with the arguments in a va_list, for a wrapper of its own.
void logArguments(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// A long name from outside named by its start: its first `bytes` bytes at
// most, cut between UTF-8 characters, and "..." when it was cut.
std::string startOf(std::string_view name, std::size_t bytes);

// For a mistake a script may make again every call or every frame (a missing
// file, an unknown name, a refused connection): logged the first time,
// silenced when the same line comes again, until the game restarts. Returns
// whether it was logged. Up to 65,536 causes are remembered; past that, one
// line says that new ones are not shown.
bool logOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));
// logOnce for a line whose text differs between repeats of one cause (the
// milliseconds a failed connection took): `cause` names the cause instead,
// and the line is formatted only when the cause is new.
bool logOnceFor(const std::string& cause, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line formatted by the log's rule, kept to be said later: only logLine
// makes one, so a line built ahead has its names escaped as any other.
class LogLine {
public:
    const std::string& text() const { return _text; }

private:
    friend LogLine logLine(const char* format, ...);
    explicit LogLine(std::string text) : _text(std::move(text)) {}
    std::string _text;
};
LogLine logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What logOnceBuilt is made of: whether the cause is said for the first time
// since the game started (it is remembered now), and a line said as
// logOnce says its lines.
bool isNewMistake(const std::string& cause);
void logMistake(const LogLine& line);
// logOnceFor for a line that takes work to build (every name a map has):
// `build` runs only when the cause is new and answers a LogLine, so a cause
// already said costs a lookup.
template <class Build>
bool logOnceBuilt(const std::string& cause, Build&& build)
{
    if (!isNewMistake(cause))
        return false;
    logMistake(build());
    return true;
}
// Forgets the lines logOnce said, so that they are said again: a game started
// anew (the director's reset) hears its mistakes again.
void forgetLoggedOnce();

// For what only a developer looking into the start-up wants (the platform
// stand-ins' greetings): logged as log() does while verbose logging is on,
// dropped otherwise. Off until a runner turns it on.
void logVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setVerboseLogging(bool verbose);
bool isVerboseLogging();

// Runs the call with standard output sent nowhere unless verbose logging is
// on: for a library call that prints a banner of its own. The stream stays
// locked meanwhile, so other threads' lines wait rather than vanish; the
// call must not wait for another thread that writes to standard output.
void quietUnlessVerbose(const std::function<void()>& call);

// Logs several lines at once, each ending in a newline and each handed to the
// sink as a line of its own; standard output gets them in one write and one
// flush. For many short lines of one origin (no format, no cut).
void logLines(const char* text, std::size_t length);

// Receives every logged line, newline included. Called on the logging thread;
// a sink must not itself log (such lines are not fed back to it).
using LogSink = void (*)(const char* line, std::size_t length, void* user);
// Replaces the sink; once this returns the old sink is no longer called.
void setLogSink(LogSink sink, void* user);

} // namespace ge
