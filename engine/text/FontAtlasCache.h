#pragma once
// Shares font atlases between labels: one atlas per font configuration.
// A TrueType atlas whose last label lets it go is kept, idle, for the next
// label of its configuration (the last few such, and only while there is
// room): a chat list cleared each game, or a text configured in steps, finds
// its atlas again instead of building it, its face and its pages anew.
// The pages of TrueType atlases are bounded in memory: past the bound, idle
// atlases go first, then the
// pages of atlases no label drew lately are given back first (their labels
// render again when next drawn), then a new page or atlas is refused, in a
// line naming the font and its size.
#include <cstdint>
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

    // Gives one reference back; with the last one the entry goes, or stays
    // idle (TrueType). False for null or an atlas the cache never handed out.
    static bool releaseAtlas(FontAtlas* atlas);
    // Lets the idle atlases go, purges the pages of every TrueType atlas
    // (their holders are told by event) and forgets every key; atlases still
    // held stay releasable.
    static void purgeCachedData();

    // Number of keyed atlases, idle ones included, and of idle ones (tests).
    static std::size_t size();
    static std::size_t idleCount();
    // How many idle atlases are kept at most.
    static constexpr std::size_t KEPT_IDLE = 8;

    // What the TrueType atlases may hold at most (pages, buffers and faces).
    static constexpr std::uint64_t DEFAULT_MEMORY_LIMIT = std::uint64_t{256} << 20;
    static void setMemoryLimit(std::uint64_t bytes);
    static std::uint64_t memoryLimit();
    // What they hold now.
    static std::uint64_t heldBytes();

private:
    friend class FontAtlas;
    // A dying atlas leaves the cache, however its last reference went (a
    // script's goes to the autorelease pool, not through releaseAtlas).
    static void forget(const FontAtlas* atlas);
    static void noteHeld(std::int64_t bytes);
    // Room for `bytes` more, giving back the pages of atlases other than
    // `growing` that no label drew lately; false (said, naming the font)
    // when there is none.
    static bool makeRoom(std::uint64_t bytes, const FontAtlas* growing, const std::string& font);
};

} // namespace ge
