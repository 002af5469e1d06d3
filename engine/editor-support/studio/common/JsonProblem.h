#pragma once
// Why a layout's JSON text gives nothing, said where its author finds the
// place: the parser counts bytes, an editor lines and columns.
#include <rapidjson/fwd.h>

#include <string>

namespace ge::studio {

// "<the parser's reason> at line L, column C" (both from 1, the column in
// bytes), or "the text is not one JSON object" for a text that parsed into
// something else. Empty for an object.
std::string jsonProblem(const rapidjson::Document& document, const std::string& text);

} // namespace ge::studio
