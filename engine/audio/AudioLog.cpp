#include "engine/audio/AudioLog.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/foundation/Log.h"

namespace ge {
namespace experimental {

void audioLog(char level, const char* tag, int number, const char* format, ...)
{
    // The prefix joins the format, so the names among the arguments are
    // escaped as in any line; a format's own newline is the line's end.
    std::string line = std::string(1, level) + "/" + tag + " (" + std::to_string(number) + "): " + format;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    va_list args;
    va_start(args, format);
    logArguments(line.c_str(), args);
    va_end(args);
}

} // namespace experimental
} // namespace ge
