#pragma once
// What the skeleton runtime asks of its host: page textures and whole files.
// The engine's skeleton glue defines them.
#include <cstddef>

namespace skel {

struct AtlasPage;

// Loads the page image and fills the page's renderer slot, width and height.
void createAtlasPageTexture(AtlasPage* page, const char* path);
// Releases what createAtlasPageTexture stored (once).
void disposeAtlasPageTexture(AtlasPage* page);
// The whole file, owned by the caller (free with std::free), or null when it
// is missing or empty; the length is written only on success.
char* readRuntimeFile(const char* path, int* length);

} // namespace skel
