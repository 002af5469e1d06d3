#pragma once
// Geometry written as text in property lists: "{x,y}", "{w,h}" and
// "{{x,y},{w,h}}". Empty or malformed text gives zero.
#include <string>

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Vec2.h"

namespace ge {

Rect parseRectString(const std::string& text);
Vec2 parsePointString(const std::string& text);
Size parseSizeString(const std::string& text);

} // namespace ge
