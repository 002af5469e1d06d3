/*
 * Checks and helps with what TMX layers are drawn from. The size checks run before layers are
 * built, so that later conversions to int and cell indices stay in range. Other functions count
 * the tiles a tileset draws, charge a layer's memory to the current load, report gids past the
 * tileset's image and turn a position into a cell index. The last one places a tile's sprite by
 * the flip bits of its gid. Nothing is kept here between calls; each function works on what it is
 * given.
 */
#include "engine/tilemap/TMXTiles.h"

#include "engine/foundation/Geometry.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Vec2.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ge {

namespace {

bool within(float value, float low, float high)
{
    return value >= low && value <= high; // false for NaN
}

// A map tile must be larger than 0, while a tileset's tile may be 0. NaN fails the first
// comparisons, so it is logged and refused as well.
bool mapTilesUsable(const TMXMapInfo& map)
{
    const Size& tile = map.getTileSize();
    if (tile.width > 0 && tile.height > 0 && tile.width <= MAX_TILE_PIXELS && tile.height <= MAX_TILE_PIXELS)
        return true;
    log("TMX map: tile size %g x %g is not usable", tile.width, tile.height);
    return false;
}

bool tilesetUsable(const TMXTilesetInfo& tileset)
{
    const Size& tile = tileset.tileSize;
    if (within(tile.width, 0, MAX_TILE_PIXELS) && within(tile.height, 0, MAX_TILE_PIXELS))
        return true;
    log("TMX map: tileset %s has an unusable tile size %g x %g", tileset.name.c_str(), tile.width, tile.height);
    return false;
}

bool layerUsable(const TMXLayerInfo& layer)
{
    const float most = static_cast<float>(TMXMapInfo::MAX_LAYER_TILES);
    const Size& size = layer.layerSize;
    // Both sides are bounded before the product is looked at, since two sides that each pass can
    // still multiply past the limit. The product is taken in double because float would round it.
    const bool sized = within(size.width, 0, most) && within(size.height, 0, most) &&
                       static_cast<double>(size.width) * size.height <= most;
    if (sized && within(layer.offset.x, -most, most) && within(layer.offset.y, -most, most))
        return true;
    log("TMX map: layer %s has an unusable size %g x %g or offset %g, %g", layer.name.c_str(), size.width, size.height,
        layer.offset.x, layer.offset.y);
    return false;
}

} // namespace

// The checks stop at the first one that fails, so one call logs a single reason.
bool tmxLayerSizesUsable(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset, const TMXMapInfo& map)
{
    return mapTilesUsable(map) && tilesetUsable(tileset) && layerUsable(layer);
}

bool tmxMapSizesUsable(TMXMapInfo& map)
{
    if (!mapTilesUsable(map))
        return false;
    // Null entries are passed over rather than refused. The first unusable tileset ends the check,
    // before any layer is looked at.
    for (const TMXTilesetInfo* tileset : map.getTilesets())
        if (tileset && !tilesetUsable(*tileset))
            return false;
    for (const TMXLayerInfo* layer : map.getLayers())
        if (layer && !layerUsable(*layer))
            return false;
    return true;
}

std::int64_t tmxDrawnTiles(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset)
{
    // A first gid below 1 is raised to 1, so that empty cells, whose gid is 0, are not counted as
    // drawn. The flip bits are masked off before the comparison, or a flipped tile of an earlier
    // tileset would count as well.
    const auto first = static_cast<std::uint32_t>(std::max(tileset.firstGid, 1));
    return std::count_if(layer.tiles.begin(), layer.tiles.end(),
                         [first](std::uint32_t gid) { return (gid & GID_MASK) >= first; });
}

bool tmxTakeLayerBytes(const TMXLayerInfo& layer, const TMXMapInfo& map, std::int64_t drawnTiles)
{
    constexpr std::uint64_t kCellBytes = sizeof(std::uint32_t) + sizeof(int);
    constexpr std::uint64_t kDrawnTileBytes = 2 * (sizeof(V3F_C4B_T2F_Quad) + 6 * sizeof(std::uint16_t));
    // Cells are charged whether drawn or not, drawn tiles on top of that. With a 4-byte int, a 10
    // x 10 layer with 40 drawn tiles takes 100 * 8 bytes for its cells and 40 times
    // kDrawnTileBytes.
    const std::uint64_t bytes =
        layer.tiles.size() * kCellBytes + static_cast<std::uint64_t>(drawnTiles) * kDrawnTileBytes;
    const std::string& file = map.getTMXFileName();
    const LoadBudget::Use load; // a layer made on its own is a load of its own
    return load->take(LoadBudget::Kind::Bytes, bytes, file.empty() ? "TMXTiledMap" : file);
}

void tmxCheckTilesInTileset(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset, const TMXMapInfo& map,
                            const Size& imagePixels)
{
    // Tiles as the tileset's rectangles count them: a row starts after the
    // margin. Tiles of no size make no count (saturated, or 0 for NaN).
    const std::int64_t across = clampToInt(double{imagePixels.width - tileset.margin + tileset.spacing} /
                                           (double{tileset.tileSize.width} + tileset.spacing));
    // One spacing is added because no gap follows the last row. An image 138 pixels high with
    // margin 2, spacing 2 and tiles of 32 gives (138 - 2 + 2) / 34, which is cut to 4 rows.
    const std::int64_t down = clampToInt(double{imagePixels.height - tileset.margin + tileset.spacing} /
                                         (double{tileset.tileSize.height} + tileset.spacing));
    if (across < 1 || down < 1)
        return;
    const std::int64_t count = across * down;
    // This is one past the last gid: first gid 1 with 8 x 4 tiles gives 33, and the log names 32.
    // The count is 64 bits wide because the product of two ints may not fit an int.
    const std::int64_t end = std::max(tileset.firstGid, 1) + count;
    std::int64_t past = 0;
    std::uint32_t first = 0;
    // past is raised only for gids beyond the end, so the test for 0 holds once and first keeps
    // the earliest of them for the log.
    for (const std::uint32_t gid : layer.tiles)
        if ((gid & GID_MASK) >= end && past++ == 0)
            first = gid & GID_MASK;
    if (past == 0)
        return;
    const std::string& file = map.getTMXFileName();
    log("TMXLayer: %s, layer %s: %lld tiles name gids past the end of tile set %s (gid %u; it ends at gid %lld); "
        "they draw from outside its image",
        file.empty() ? "the map text" : file.c_str(), layer.name.c_str(), static_cast<long long>(past),
        tileset.name.c_str(), first, static_cast<long long>(end - 1));
}

int tmxCellIndex(const Size& layerSize, std::size_t tileCount, const Vec2& pos)
{
    // A script may set any size: it saturates, and the index is reckoned wide.
    const std::int64_t w = clampToInt(layerSize.width), h = clampToInt(layerSize.height);
    // The negated comparisons also turn away NaN, which would pass a plain test for being below 0.
    if (!(pos.x >= 0) || !(pos.y >= 0) || pos.x >= w || pos.y >= h)
        return -1;
    // Fractions are cut, so a position within a tile names that tile: (3.7, 2) in a layer 10 wide
    // gives 3 + 10 * 2 = 23. The list may be shorter than the layer's size says, hence the second
    // check.
    const std::int64_t index = static_cast<std::int64_t>(pos.x) + w * static_cast<std::int64_t>(pos.y);
    return index < static_cast<std::int64_t>(tileCount) ? static_cast<int>(index) : -1;
}

void tmxLogGidOutsideLayer(const std::string& layerName, const Size& layerSize, const Vec2& pos)
{
    logOnceFor("getTileGIDAt outside " + layerName,
               "TMXLayer:getTileGIDAt: tile (%g, %g) is outside layer '%s' of %d x %d tiles (positions count "
               "tiles, not pixels); the gid is 0",
               pos.x, pos.y, layerName.c_str(), clampToInt(layerSize.width), clampToInt(layerSize.height));
}

void placeTileSprite(Sprite* sprite, const Vec2& at, float z, std::uint8_t opacity, std::uint32_t gid)
{
    // Scripts reach the layers' setupTileSprite with any sprite, or none.
    if (!sprite)
        return;
    // Everything a flip can change is first set to its plain state, so a sprite that showed
    // another tile keeps none of its turn, mirroring or anchor.
    sprite->setPosition(at);
    sprite->setPositionZ(z);
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(opacity);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0);
    if (gid & GID_FLIP_DIAGONAL) {
        // A diagonal flip is a quarter turn about the centre, mirrored when
        // both or neither of the other flips are set.
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        const Size& size = sprite->getContentSize();
        // With the anchor at the centre, the position must be the centre of the turned tile, whose
        // sides have changed places. A 32 x 48 sprite at (100, 200) goes to (124, 216), so its
        // lower left corner stays at the given point.
        sprite->setPosition(at.x + size.height * 0.5f, at.y + size.width * 0.5f);
        const std::uint32_t flips = gid & (GID_FLIP_HORIZONTAL | GID_FLIP_VERTICAL);
        if (flips == GID_FLIP_VERTICAL) {
            sprite->setRotation(270);
        } else if (flips == GID_FLIP_HORIZONTAL) {
            sprite->setRotation(90);
        } else {
            // Both other flips set gives 90 degrees, neither gives 270; the mirroring in x is
            // added in both cases.
            sprite->setRotation(flips ? 90.0f : 270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        sprite->setFlippedX((gid & GID_FLIP_HORIZONTAL) != 0);
        sprite->setFlippedY((gid & GID_FLIP_VERTICAL) != 0);
    }
}

} // namespace ge
