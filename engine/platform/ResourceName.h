#pragma once
// File names read from data files (font pages, tilesets, particle textures,
// sprite sheets and their textures) must stay beside the data: an absolute
// name or one that climbs out with ".." would let a tampered resource reach
// any readable file.
#include <string>

namespace ge {

// True for a relative name without ".." segments (the empty name included).
bool isContainedResourceName(const std::string& name);

} // namespace ge
