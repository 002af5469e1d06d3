#pragma once
// File names read from data files (font pages, tilesets, particle textures,
// sprite sheets and their textures) must stay within the game: an absolute
// name or one that climbs out with ".." would let a tampered resource reach
// any readable file.
#include <string>

namespace ge {

// True for a relative name without ".." segments (the empty name included).
bool isContainedResourceName(const std::string& name);

// Whether a name a data file gives, read beside that file, stays within the
// game's folders: its search paths and resource root (a relative one where
// the file utilities look in it: "" is the game's own folder), and the data
// file's own folder. A tile editor saves res/levels/level1.tmx naming
// "../bricks.png", which is res/bricks.png and is taken; an absolute name,
// or one that climbs out of every such folder, is not. `dataFile` is the
// file's path (full, or relative to the search paths); the empty name is
// taken.
bool isNameInGameFolders(const std::string& dataFile, const std::string& name);

} // namespace ge
