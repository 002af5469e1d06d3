/*
 * Turns rapidjson's byte offset for a parse error into a line and column. A text that parsed goes
 * by the kind of its root alone: an object gives an empty string, another kind a fixed message.
 */
#include "engine/editor-support/studio/common/JsonProblem.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstddef>

namespace ge::studio {

std::string jsonProblem(const rapidjson::Document& document, const std::string& text)
{
    if (!document.HasParseError())
        return document.IsObject() ? std::string() : "the text is not one JSON object";
    // Capped at the text's length, so the count below cannot run past the end.
    const std::size_t offset = std::min(document.GetErrorOffset(), text.size());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column = offset - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1) + 1;
    std::string reason = rapidjson::GetParseError_En(document.GetParseError());
    // The parser's texts end in a full stop; the place follows them.
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace ge::studio
