#include "engine/audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ge {
namespace experimental {

void audioLog(char level, const char* tag, int number, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const std::size_t length = std::strlen(text);
    const bool newline = length > 0 && text[length - 1] == '\n';
    // One write per line, so lines of different threads do not interleave.
    std::printf("%c/%s (%d): %s%s", level, tag, number, text, newline ? "" : "\n");
    std::fflush(stdout);
}

} // namespace experimental
} // namespace ge
