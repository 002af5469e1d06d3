#pragma once
// The textures a model's materials name (or a script names for a model),
// read through the texture cache inside the load in progress.
#include <string>

namespace ge {

class Texture2D;

// The cached texture of the path, or one made now, which counts its GL copy
// against the load besides the pixels its decode counted. Null for an empty
// path, a picture that cannot be read, or a load already cut (the rest of
// it is left out).
Texture2D* loadModelTexture(const std::string& path);

} // namespace ge
