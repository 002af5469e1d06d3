#pragma once
// What both TMX layer kinds do alike with a layer's cells and tile gids.
#include <cstddef>
#include <cstdint>

namespace ge {

class Size;
class Sprite;
class Vec2;

// The index of cell pos in a row-major tile list of tileCount entries, or -1
// when pos lies outside the layer or the list.
int tmxCellIndex(const Size& layerSize, std::size_t tileCount, const Vec2& pos);

// Puts a tile's sprite at `at` (its bottom left corner) with its z and
// opacity, turned and mirrored as the flip bits of gid say.
void placeTileSprite(Sprite* sprite, const Vec2& at, float z, std::uint8_t opacity, std::uint32_t gid);

} // namespace ge
