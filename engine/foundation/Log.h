#pragma once

#include <cstddef>

namespace ge {

// Prints one printf-style line to standard output (cut at 16,380 characters,
// a newline appended) and offers it to the log sink, if one is set.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every logged line, newline included. Called on the logging thread;
// a sink must not itself log (such lines are not fed back to it).
using LogSink = void (*)(const char* line, std::size_t length, void* user);
// Replaces the sink; once this returns the old sink is no longer called.
void setLogSink(LogSink sink, void* user);

} // namespace ge
