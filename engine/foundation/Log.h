#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ge {

// Prints one printf-style line to standard output (cut at 16,380 characters,
// a newline appended) and offers it to the log sink, if one is set.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name from outside as a line quotes it (a file or path, a URL, a key, a
// name read from a file or given by a script or a server): every control
// byte written as its escape ("\n", "\x1b", a C1 control "\u009b"), every
// byte that is no part of valid UTF-8 as "\xNN" and a backslash as "\\",
// so that the name neither forges lines nor drives the terminal, and an
// escape always means one. Printable text, UTF-8 too, stays as it is. The
// text log() writes is its caller's: a script's print keeps its lines.
std::string printable(std::string_view name);
// A long name from outside named by its start: its first `bytes` bytes at
// most, cut between UTF-8 characters, and "..." when it was cut.
std::string startOf(std::string_view name, std::size_t bytes);

// For a mistake a script may make again every call or every frame (a missing
// file, an unknown name, a refused connection): logged the first time,
// silenced when the same line comes again, until the game restarts. Returns
// whether it was logged. The line is one line: what a script or a file named
// in it is written with its control bytes and the bytes that are no UTF-8
// escaped ("\n", "\x1b", "\xff"), so that it neither forges lines nor drives
// the terminal; names quoted through printable() are written as it writes
// them (their backslashes doubled once). Up to 65,536 causes are
// remembered; past that, one line says that new ones are not shown.
bool logOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));
// logOnce for a line whose text differs between repeats of one cause (the
// milliseconds a failed connection took): `cause` names the cause instead,
// and the line is formatted only when the cause is new.
bool logOnceFor(const std::string& cause, const char* format, ...) __attribute__((format(printf, 2, 3)));
// What logOnce and logOnceFor are made of: whether the cause is said for
// the first time since the game started (it is remembered now), and a line
// written as they write theirs.
bool isNewMistake(const std::string& cause);
void logMistake(const std::string& line);
// logOnceFor for a line that takes work to build (every name a map has):
// `build` runs only when the cause is new, so a cause already said costs a
// lookup.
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
