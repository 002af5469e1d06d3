#pragma once
// A tile map laid out by a 24-bit TGA image: each pixel is a cell whose red
// value picks the tile (0 is empty), each non-empty cell one quad.
#include "engine/foundation/Value.h"
#include "engine/scene/AtlasNode.h"

#include <string>

namespace ge {

struct tImageTGA;

class TileMapAtlas : public AtlasNode {
public:
    static TileMapAtlas* create(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);
    ~TileMapAtlas() override;

    // False (logged) when the map is not a readable 24-bit TGA.
    bool initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight);
    // Black for a position outside the map.
    Color3B getTileAt(const Vec2& position) const;
    void setTile(const Color3B& tile, const Vec2& position);
    void releaseMap();
    void updateAtlasValues() override;
    int getItemCount() const { return _itemsToRender; }

protected:
    TileMapAtlas() = default;
    void loadTGAfile(const std::string& file);
    void calculateItemsToRender();
    void updateAtlasValueAt(const Vec2& pos, const Color3B& value, int index);
    // Byte offset of a cell's pixel, or -1 outside the map.
    long cellOffset(const Vec2& position) const;

    ValueMap _posToAtlasIndex;
    int _itemsToRender = 0;
    tImageTGA* _TGAInfo = nullptr; // owned
};

} // namespace ge
