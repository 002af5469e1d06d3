#pragma once
// One TMX layer drawn as a sprite batch over its tileset image: every
// non-empty tile is one quad, and a tile becomes a child sprite only when
// asked for.
#include "engine/foundation/Retained.h"
#include "engine/foundation/Value.h"
#include "engine/scene/SpriteBatchNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ge {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

class TMXLayer : public SpriteBatchNode {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    ~TMXLayer() override;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void setupTiles();
    void releaseMap();
    // Replaces the gids of all cells, row by row, and the quads and tile
    // sprites made for the old ones. False, and nothing changed, unless there
    // is exactly one gid per cell of the layer.
    bool setTiles(std::vector<std::uint32_t> gids);

    // Tile coordinates outside the layer give null or 0 and change nothing.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    std::uint32_t getTileGIDAt(const Vec2& tileCoordinate, std::uint32_t* flags = nullptr) const;
    void setTileGID(std::uint32_t gid, const Vec2& tileCoordinate) { setTileGID(gid, tileCoordinate, 0); }
    void setTileGID(std::uint32_t gid, const Vec2& tileCoordinate, std::uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    Vec2 getPositionAt(const Vec2& tileCoordinate) const;
    Value getProperty(const std::string& propertyName) const;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& name) { _layerName = name; }
    const Size& getLayerSize() const { return _layerSize; }
    void setLayerSize(const Size& size) { _layerSize = size; }
    const Size& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Size& size) { _mapTileSize = size; }
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* info);
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // Tile index of each quad, in atlas order (tests and tools).
    const std::vector<int>& getAtlasIndices() const { return _atlasIndices; }

    std::string getDescription() const override;
    using SpriteBatchNode::addChild;
    void addChild(Node* child, int zOrder, int tag) override;

protected:
    // How an orthogonal layer's quads lie: a tile's quad is reach wide and
    // high from its cell's bottom-left corner, all at depth z.
    struct GridLayout {
        int columns = 0;
        int rows = 0;
        float cellWidth = 0;
        float cellHeight = 0;
        float layerHeight = 0;
        float reach = 0;
        float z = 0;
        bool operator==(const GridLayout& other) const;
    };

    void doRemoveChild(Node* child, bool cleanup) override;
    const std::vector<QuadRange>* visibleQuads(const Mat4& transform) override;
    TMXLayer() = default;
    // The layout new quads get, or none where tiles do not lie on a flat grid
    // (other orientations, a vertex z per row).
    std::optional<GridLayout> cullingLayout() const;
    // Whether the quads are still those the layer laid out in grid order,
    // one per entry of atlasIndices: nothing else has written the atlas since.
    bool gridOrderKnown() const;
    // Held across one of the layer's own tile edits, which keep grid order:
    // known before, without tile sprites (whose atlas indices a sort may have
    // moved) and with the same layout, it stays known. It keeps the layer
    // alive: a removed tile sprite's exit handler may let the layer go.
    class GridOrderEdit {
    public:
        explicit GridOrderEdit(TMXLayer& layer);
        ~GridOrderEdit();
        GridOrderEdit(const GridOrderEdit&) = delete;
        GridOrderEdit& operator=(const GridOrderEdit&) = delete;

    private:
        Retained<TMXLayer> _layer;
        bool _known;
    };
    Vec2 computeLayerOffset(const Vec2& offset) const;
    Vec2 hexTilePosition(const Vec2& pos) const;
    int tileVertexZ(const Vec2& pos) const;
    Rect tileRect(std::uint32_t gid) const;
    Sprite* reusedTile(const Rect& rect);
    void setupTileSprite(Sprite* sprite, const Vec2& pos, std::uint32_t gid);
    void addTileQuad(std::uint32_t gid, const Vec2& pos);
    // Replaces every quad with those of the current gids.
    void makeTileQuads();
    void insertTileQuad(std::uint32_t gid, const Vec2& pos);
    void refreshTileQuad(std::uint32_t gid, const Vec2& pos);
    void readLayerProperties();
    // The cell index of a coordinate, or -1 outside the layer.
    int cellIndex(const Vec2& pos) const;
    // The quad of a tile index, or -1 when it has none.
    int atlasIndexOfZ(int z) const;
    int insertionIndexForZ(int z) const;
    void shiftChildAtlasIndices(int from, int delta);

    std::string _layerName;
    std::uint8_t _opacity = 0;
    int _vertexZValue = 0;
    bool _useAutomaticVertexZ = false;
    Sprite* _reusedTile = nullptr; // retained
    std::vector<int> _atlasIndices;
    bool _atlasIndicesAscending = true;
    bool _tilesSetUp = false; // setupTiles ran: gid changes remake the quads
    float _contentScaleFactor = 1;
    Size _layerSize;
    Size _mapTileSize;
    std::vector<std::uint32_t> _tiles;
    TMXTilesetInfo* _tileSet = nullptr; // retained
    int _layerOrientation = 0;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    int _hexSideLength = 0;
    ValueMap _properties;
    // The layout the quads follow while gridChanges is the atlas's count.
    std::optional<GridLayout> _grid;
    std::uint64_t _gridChanges = 0;
    std::vector<QuadRange> _visibleQuads;
};

} // namespace ge
