#include "engine/text/FontAtlasCache.h"

#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/Vec2.h"
#include "engine/renderer/Texture2D.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ge {

namespace {

// The map holds no reference of its own: every atlas handed out carries one
// for its receiver. Atlases dropped from the map by a purge while still held
// are remembered, so that their holders can still give them back.
std::unordered_map<std::string, FontAtlas*>& atlasMap()
{
    static std::unordered_map<std::string, FontAtlas*> map;
    static const bool hooked = [] {
        DirectorHooks::addToPurgeAndReset(DirectorHooks::FONT_ATLASES, "font atlases",
                                          &FontAtlasCache::purgeCachedData);
        return true;
    }();
    (void)hooked;
    return map;
}

// Main thread only, like the atlases.
std::uint64_t s_heldBytes = 0;
std::uint64_t s_memoryLimit = FontAtlasCache::DEFAULT_MEMORY_LIMIT;

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g MB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::unordered_set<FontAtlas*>& detachedAtlases()
{
    static std::unordered_set<FontAtlas*> set;
    return set;
}

// Keyed TrueType atlases no label holds, the longest idle first; each keeps
// the reference its last holder gave back. Never destroyed: a program that
// exits without ending the director still holds them (no leak), and a label
// released during exit can still give its atlas back.
std::deque<FontAtlas*>& idleAtlases()
{
    static auto* idle = new std::deque<FontAtlas*>;
    return *idle;
}

// An idle atlas asked for again: its reference goes to the asker.
bool takeIdle(FontAtlas* atlas)
{
    auto& idle = idleAtlases();
    auto it = std::find(idle.begin(), idle.end(), atlas);
    if (it == idle.end())
        return false;
    idle.erase(it);
    return true;
}

// Lets the longest idle atlas go; its destructor takes its key.
void dropOldestIdle()
{
    auto& idle = idleAtlases();
    FontAtlas* atlas = idle.front();
    idle.pop_front();
    atlas->release();
}

// Keys are cut at 254 characters, like a 255-byte buffer.
template <typename... Args>
std::string key255(const char* format, Args... args)
{
    char buffer[255];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

template <typename Make>
FontAtlas* lookup(const std::string& key, Make make)
{
    auto& map = atlasMap();
    auto it = map.find(key);
    if (it != map.end()) {
        if (!takeIdle(it->second))
            it->second->retain();
        return it->second;
    }
    FontAtlas* atlas = make();
    if (atlas)
        map[key] = atlas;
    return atlas;
}

template <typename F>
FontAtlas* atlasOf(F* font)
{
    return font ? font->createAtlas() : nullptr;
}

} // namespace

FontAtlas* FontAtlasCache::atlasForTrueType(const TTFConfig& config)
{
    const bool distanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    const std::string key =
        distanceField ? key255("df %.2f %d %s", config.fontSize, config.outlineSize, config.fontFilePath.c_str())
                      : key255("%.2f %d %s", config.fontSize, config.outlineSize, config.fontFilePath.c_str());
    // Room made for it tells no listener before the atlas is keyed: one
    // asking for the same font there would be keyed first, and lost.
    const FontAtlas::HeldEvents held;
    return lookup(key, [&]() -> FontAtlas* {
        // The face, its atlas and the glyphs of its set belong to the load
        // that asks for them (a layout's labels), or to one of their own.
        LoadBudget::Use load;
        FontFreeType* font =
            FontFreeType::create(config.fontFilePath, config.fontSize, config.glyphs, config.customGlyphs,
                                 distanceField, static_cast<float>(config.outlineSize));
        if (!font)
            return nullptr;
        const std::uint64_t bytes = FontAtlas::newAtlasBytes(config.outlineSize > 0);
        if (!makeRoom(bytes, nullptr, font->describe()) ||
            !load->take(LoadBudget::Kind::Bytes, bytes, font->describe())) {
            delete font;
            return nullptr;
        }
        FontAtlas* atlas = font->createAtlas();
        if (!atlas)
            delete font;
        return atlas;
    });
}

FontAtlas* FontAtlasCache::atlasForBitmapFont(const std::string& fontFile, const Vec2& imageOffset)
{
    const std::string key = key255("%.2f %.2f %s", imageOffset.x, imageOffset.y, fontFile.c_str());
    return lookup(key, [&] { return atlasOf(FontFNT::create(fontFile, imageOffset)); });
}

FontAtlas* FontAtlasCache::atlasForCharMap(const std::string& plistFile)
{
    return lookup(plistFile, [&] { return atlasOf(FontCharMap::create(plistFile)); });
}

FontAtlas* FontAtlasCache::atlasForCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    if (!texture)
        return nullptr;
    const std::string key =
        StringUtils::format("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startChar);
    return lookup(key, [&] { return atlasOf(FontCharMap::create(texture, itemWidth, itemHeight, startChar)); });
}

FontAtlas* FontAtlasCache::atlasForCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar)
{
    const std::string key = key255("%d %d %d %s", itemWidth, itemHeight, startChar, charMapFile.c_str());
    return lookup(key, [&] { return atlasOf(FontCharMap::create(charMapFile, itemWidth, itemHeight, startChar)); });
}

bool FontAtlasCache::releaseAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == atlas) {
            if (atlas->getReferenceCount() == 1) {
                // A TrueType atlas waits for its next label; the cache keeps
                // the reference.
                if (dynamic_cast<FontFreeType*>(atlas->font())) {
                    auto& idle = idleAtlases();
                    idle.push_back(atlas);
                    if (idle.size() > KEPT_IDLE)
                        dropOldestIdle();
                    return true;
                }
                map.erase(it);
            }
            atlas->release();
            return true;
        }
    }
    auto& detached = detachedAtlases();
    auto found = detached.find(atlas);
    if (found == detached.end())
        return false;
    if (atlas->getReferenceCount() == 1)
        detached.erase(found);
    atlas->release();
    return true;
}

void FontAtlasCache::forget(const FontAtlas* atlas)
{
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end();)
        it = it->second == atlas ? map.erase(it) : std::next(it);
    detachedAtlases().erase(const_cast<FontAtlas*>(atlas));
    auto& idle = idleAtlases();
    idle.erase(std::remove(idle.begin(), idle.end(), atlas), idle.end());
}

void FontAtlasCache::purgeCachedData()
{
    // The holders hear once every atlas is purged: one told in the middle
    // could free an atlas the loop has yet to reach.
    const FontAtlas::HeldEvents held;
    while (!idleAtlases().empty())
        dropOldestIdle();
    // The keys go first: a label told of the purge asks again for its font
    // and must get a fresh atlas, shared with every later asker, never the
    // purged one back.
    std::unordered_map<std::string, FontAtlas*> purged;
    purged.swap(atlasMap());
    auto& detached = detachedAtlases();
    for (auto& entry : purged)
        detached.insert(entry.second);
    for (auto& entry : purged)
        entry.second->purgePages();
}

std::size_t FontAtlasCache::size()
{
    return atlasMap().size();
}

std::size_t FontAtlasCache::idleCount()
{
    return idleAtlases().size();
}

void FontAtlasCache::setMemoryLimit(std::uint64_t bytes)
{
    s_memoryLimit = bytes;
}

std::uint64_t FontAtlasCache::memoryLimit()
{
    return s_memoryLimit;
}

std::uint64_t FontAtlasCache::heldBytes()
{
    return s_heldBytes;
}

void FontAtlasCache::noteHeld(std::int64_t bytes)
{
    s_heldBytes = bytes < 0 ? s_heldBytes - std::min(s_heldBytes, static_cast<std::uint64_t>(-bytes))
                            : s_heldBytes + static_cast<std::uint64_t>(bytes);
}

bool FontAtlasCache::makeRoom(std::uint64_t bytes, const FontAtlas* growing, const std::string& font)
{
    auto fits = [bytes] { return bytes <= s_memoryLimit && s_heldBytes <= s_memoryLimit - bytes; };
    if (fits())
        return true;
    // Atlases no label holds go first, the longest idle first.
    while (!fits() && !idleAtlases().empty())
        dropOldestIdle();
    if (fits())
        return true;
    // Atlases not drawn since before the last frame give back their pages, the
    // largest first; each stays alive through its purge. One in use (placing
    // a glyph, or a label of it being laid out, perhaps the one asking) is
    // left alone: its labels would lay it out again under the caller.
    std::vector<FontAtlas*> undrawn;
    auto consider = [&](FontAtlas* atlas) {
        if (atlas != growing && !atlas->inUse() && !atlas->shownLately() && atlas->pages().size() > 1)
            undrawn.push_back(atlas);
    };
    for (const auto& entry : atlasMap())
        consider(entry.second);
    for (FontAtlas* atlas : detachedAtlases())
        consider(atlas);
    std::sort(undrawn.begin(), undrawn.end(),
              [](const FontAtlas* a, const FontAtlas* b) { return a->heldBytes() > b->heldBytes(); });
    for (FontAtlas* atlas : undrawn)
        atlas->retain();
    for (FontAtlas* atlas : undrawn) {
        if (!fits())
            atlas->purgePages();
        atlas->release();
    }
    if (fits())
        return true;
    LoadBudget::Use load;
    load->refuseOutright(font + ": the font atlases hold " + megabytes(s_heldBytes) + " of their limit of " +
                         megabytes(s_memoryLimit) + "; its new glyphs are left out");
    return false;
}

} // namespace ge
