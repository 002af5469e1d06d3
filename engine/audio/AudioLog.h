#pragma once
// Log lines of the OpenAL audio road, written straight to standard output as
// "<level>/<tag> (<number>): <text>", with a newline when the text has none.

namespace ge {
namespace experimental {

void audioLog(char level, const char* tag, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));

} // namespace experimental
} // namespace ge
