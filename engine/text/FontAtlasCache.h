#pragma once
// Shares font atlases between labels: one atlas per font configuration.
#include <string>

namespace ge {

class FontAtlas;
class Texture2D;
class Vec2;
struct TTFConfig;

class FontAtlasCache {
public:
    // Each returns one reference for the caller (give it back with
    // releaseAtlas), or null when the font cannot be made.
    static FontAtlas* atlasForTrueType(const TTFConfig& config);
    static FontAtlas* atlasForBitmapFont(const std::string& fontFile, const Vec2& imageOffset);
    static FontAtlas* atlasForCharMap(const std::string& plistFile);
    static FontAtlas* atlasForCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);
    static FontAtlas* atlasForCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);

    // Gives one reference back; the entry goes with the last one. False for
    // null or an atlas the cache never handed out.
    static bool releaseAtlas(FontAtlas* atlas);
    // Purges the pages of every TrueType atlas (their holders are told by
    // event) and forgets every key; atlases still held stay releasable.
    static void purgeCachedData();

    // Number of keyed atlases (tests).
    static std::size_t size();

private:
    friend class FontAtlas;
    // A dying atlas leaves the cache, however its last reference went (a
    // script's goes to the autorelease pool, not through releaseAtlas).
    static void forget(const FontAtlas* atlas);
};

} // namespace ge
