#pragma once
// Log lines of the OpenAL audio road, logged as
// "<level>/<tag> (<number>): <text>" (a newline ending the format is the
// line's own end).

namespace ge {
namespace experimental {

void audioLog(char level, const char* tag, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace experimental
} // namespace ge
