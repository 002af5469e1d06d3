/*
 * Declares a tile layer drawn from static buffers and a map node that builds such layers and finds
 * them by name. A layer needs setupTiles after create and before its first draw. The public tile
 * calls work on _tiles and _spriteContainer, and the protected methods turn that state into quads,
 * indices and primitives when draw runs.
 */
#pragma once
// The fast TMX layer: every tile quad in one static vertex buffer, an index
// buffer rebuilt only for the tiles near the visible area, one primitive
// command per vertex z.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"
#include "engine/tilemap/TMXMapData.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "engine/renderer/PrimitiveCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class IndexBuffer;
class Primitive;
class Sprite;
class Texture2D;
class TMXLayerInfo;
class TMXMapInfo;
class TMXObjectGroup;
class TMXTilesetInfo;
class VertexBuffer;
class VertexData;

namespace experimental {

// Tile coordinates are columns and rows with row 0 at the top, while node positions are in points
// with y running up.
class TMXLayer : public Node {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    ~TMXLayer() override;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void setupTiles();

    // Tile coordinates outside the layer give null or 0 and change nothing.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    std::uint32_t getTileGIDAt(const Vec2& tileCoordinate, std::uint32_t* flags = nullptr) const;
    void setTileGID(std::uint32_t gid, const Vec2& tileCoordinate) { setTileGID(gid, tileCoordinate, 0); }
    void setTileGID(std::uint32_t gid, const Vec2& tileCoordinate, std::uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    Vec2 getPositionAt(const Vec2& tileCoordinate) const;
    void setupTileSprite(Sprite* sprite, const Vec2& pos, std::uint32_t gid);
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
    // ge_vertexz and ge_alpha_func are read in setupTiles, so they have to be in place before that
    // call to affect drawing.
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // What the last draw submitted (tests and tools): commands and quads.
    int getSubmittedCommands() const { return _submittedCommands; }
    int getSubmittedQuads() const { return _submittedQuads; }
    // Where a tile's quad lies (bottom-left to top-right), or null for none.
    const V3F_C4B_T2F_Quad* quadOfTile(const Vec2& tileCoordinate);

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    TMXLayer() = default;
    int cellIndex(const Vec2& pos) const;
    int tileVertexZ(int x, int y) const;
    Rect tileRect(std::uint32_t gid) const;
    Vec2 tileOrigin(int x, int y) const;
    void readLayerProperties();
    void rebuildQuads();
    void cullTiles(const Rect& visibleInNode);
    void uploadIndices();
    void refreshPrimitives();
    // Both flags go up together because a rebuild may renumber the quads, which makes the old
    // indices wrong.
    void markDirty() { _quadsDirty = _culledDirty = true; }

    std::string _layerName;
    Size _layerSize;
    Size _mapTileSize;
    // One gid a cell in row order, flip bits included; 0 for an empty cell or one now held by a
    // sprite.
    std::vector<std::uint32_t> _tiles;
    TMXTilesetInfo* _tileSet = nullptr; // retained
    int _layerOrientation = 0;
    ValueMap _properties;
    Texture2D* _texture = nullptr; // retained
    std::map<int, std::pair<Sprite*, std::uint32_t>> _spriteContainer; // cell -> (child sprite, gid)
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    // Filled in for orthogonal and isometric layers only, so test _affineLayout before using it.
    Mat4 _tileToNodeTransform;
    bool _affineLayout = true; // orthogonal and isometric: tiles map through the matrix
    bool _quadsDirty = true;
    bool _culledDirty = true;
    Vec2 _lastCamera{NAN, NAN};
    // Quad number for each cell, or -1 where there is no quad.
    std::vector<int> _tileToQuadIndex;
    std::vector<V3F_C4B_T2F_Quad> _totalQuads;
    // Kept in 32 bits whatever the buffer's width; uploadIndices narrows them when needed.
    std::vector<std::uint32_t> _indices;
    // First slot of each vertex z, counted in quads. The map's order makes the ranges follow
    // rising z.
    std::map<int, int> _indicesVertexZOffsets;
    // Visible quads for each vertex z after the last cull; a z with none has no entry.
    std::unordered_map<int, int> _indicesVertexZNumber;
    std::vector<std::unique_ptr<PrimitiveCommand>> _renderCommands;
    // Replaced when the layer outgrows it, together with _vData and the primitives that draw from
    // it.
    VertexBuffer* _vertexBuffer = nullptr;
    VertexData* _vData = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    bool _wideIndices = false;
    // Keyed by vertex z and kept between culls; a count of 0 marks one with nothing to draw.
    std::map<int, Primitive*> _primitives; // retained
    int _submittedCommands = 0;
    int _submittedQuads = 0;
};

// Both create functions hand the parsed map to build and delete the node if that fails, so a
// caller gets a finished map or null.
class TMXTiledMap : public Node, public TMXMapData {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;
    std::string getDescription() const override;

protected:
    TMXTiledMap() = default;
    bool build(TMXMapInfo* mapInfo);
};

} // namespace experimental
} // namespace ge
