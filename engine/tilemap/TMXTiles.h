#pragma once
// What both TMX layer kinds do alike with a layer's cells and tile gids.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ge {

class Size;
class Sprite;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;
class Vec2;

// Whether the sizes a layer is drawn with stay within what the layers turn
// into ints and indices: map tiles above 0 and at most MAX_TILE_PIXELS,
// tileset tiles of 0 to that, a layer of at most MAX_LAYER_TILES cells and
// offsets of at most that many tiles, none of them NaN. Logs what is wrong.
constexpr float MAX_TILE_PIXELS = 65536;
bool tmxLayerSizesUsable(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset, const TMXMapInfo& map);
// The same for every layer and tileset of the map.
bool tmxMapSizesUsable(TMXMapInfo& map);

// The index of cell pos in a row-major tile list of tileCount entries, or -1
// when pos lies outside the layer or the list.
int tmxCellIndex(const Size& layerSize, std::size_t tileCount, const Vec2& pos);

// Says once per layer name that a gid was asked for at pos outside the
// layer: a pixel position given where a tile's is wanted is the usual cause.
void tmxLogGidOutsideLayer(const std::string& layerName, const Size& layerSize, const Vec2& pos);

// The first steps of setting a tile, alike in both layer kinds: false when
// nothing more is to be done because the cell already holds gid with flags,
// or gid is 0 and the tile was removed. current gets the cell's gid.
template <class Layer>
bool tmxTileNeedsSetting(Layer& layer, std::uint32_t gid, const Vec2& pos, std::uint32_t flags, std::uint32_t& current)
{
    std::uint32_t currentFlags = 0;
    current = layer.getTileGIDAt(pos, &currentFlags);
    if (current == gid && currentFlags == flags)
        return false;
    if (gid == 0) {
        layer.removeTileAt(pos);
        return false;
    }
    return true;
}

// The tiles a layer draws with a tileset: its gids from the set's first on.
std::int64_t tmxDrawnTiles(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset);
// Counts what a layer builds from its cells against the load in progress (or
// a load of its own): its copy of the cells with an index of each cell's
// quad, and for each tile it draws a quad kept in memory and again in the
// buffer it is drawn from, with its indices. False past the load's limit
// (logged and recorded by the load): the layer is not made.
bool tmxTakeLayerBytes(const TMXLayerInfo& layer, const TMXMapInfo& map, std::int64_t drawnTiles);
// Logs once, naming the map and the layer, when gids of the layer lie past
// the last tile of the tileset's image (of imagePixels): they draw from
// outside it.
void tmxCheckTilesInTileset(const TMXLayerInfo& layer, const TMXTilesetInfo& tileset, const TMXMapInfo& map,
                            const Size& imagePixels);

// Puts a tile's sprite at `at` (its bottom left corner) with its z and
// opacity, turned and mirrored as the flip bits of gid say.
void placeTileSprite(Sprite* sprite, const Vec2& at, float z, std::uint8_t opacity, std::uint32_t gid);

} // namespace ge
