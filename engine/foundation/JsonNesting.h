#pragma once

#include <cstddef>
#include <string>

namespace ge {

// Whether the brackets of a JSON text nest at most limit deep: one pass over
// the text, strings skipped, so a reader can refuse deep text before a
// recursive parser or writer walks it.
inline bool jsonNestsWithin(const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace ge
