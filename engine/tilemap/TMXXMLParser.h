#pragma once
// Reading TMX tile maps (and their external tilesets) into plain records.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"
#include "engine/platform/SAXParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

enum TMXOrientation : int {
    ORIENTATION_ORTHOGONAL = 0,
    ORIENTATION_HEXAGONAL = 1,
    ORIENTATION_ISOMETRIC = 2,
    ORIENTATION_STAGGERED = 3,
};

enum TMXStagger : int {
    STAGGER_AXIS_X = 0,
    STAGGER_AXIS_Y = 1,
    STAGGER_INDEX_ODD = 0,
    STAGGER_INDEX_EVEN = 1,
};

// What a "property" or "tile" element belongs to.
enum TMXParentElement : int {
    PARENT_NONE = 0,
    PARENT_MAP = 1,
    PARENT_LAYER = 2,
    PARENT_OBJECTGROUP = 3,
    PARENT_OBJECT = 4,
    PARENT_TILE = 5,
};

// How a layer's data is encoded.
enum TMXLayerData : int {
    DATA_PLAIN = 1,
    DATA_BASE64 = 2,
    DATA_GZIP = 4,
    DATA_ZLIB = 8,
    DATA_CSV = 16,
};

// Flip bits of the gids in layer data; GID_MASK keeps the tile number.
enum TMXGidBits : std::uint32_t {
    GID_FLIP_HORIZONTAL = 0x80000000u,
    GID_FLIP_VERTICAL = 0x40000000u,
    GID_FLIP_DIAGONAL = 0x20000000u,
    GID_FLIP_ALL = 0xE0000000u,
    GID_MASK = 0x1FFFFFFFu,
};

class TMXLayerInfo : public Ref {
public:
    ValueMap& getProperties() { return properties; }
    void setProperties(const ValueMap& other);

    ValueMap properties;
    std::string name;
    Size layerSize; // tiles
    // width x height gids, row-major from the top row; empty until the
    // layer's data is read. Always exactly width x height once set.
    std::vector<std::uint32_t> tiles;
    bool visible = false;
    unsigned char opacity = 0;
    bool ownsTiles = true;
    Vec2 offset; // tiles
};

class TMXTilesetInfo : public Ref {
public:
    // The pixel rectangle of a tile in the tileset image.
    Rect getRectForGID(std::uint32_t gid) const;

    std::string name;
    int firstGid = 0;
    Size tileSize; // pixels
    int spacing = 0;
    int margin = 0;
    Vec2 tileOffset;
    std::string imagePath; // resolved path of the image
    Size imageSize; // pixels; set by the layer nodes
    std::string imageSource; // the "source" text as written
};

class TMXObjectGroup : public Ref {
public:
    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(const std::string& name) { _groupName = name; }
    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    ValueVector& getObjects() { return _objects; }
    void setObjects(const ValueVector& objects) { _objects = objects; }
    Value getProperty(const std::string& name) const;
    ValueMap getObject(const std::string& name) const;

private:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    ValueVector _objects;
};

class TMXMapInfo : public Ref, public SAXDelegator {
public:
    // Maps larger than this many tiles per layer are refused (logged).
    static constexpr std::int64_t MAX_LAYER_TILES = 1 << 22;
    // External tilesets may name further files only this deep.
    static constexpr int MAX_TILESET_DEPTH = 4;

    static TMXMapInfo* create(const std::string& tmxFile);
    static TMXMapInfo* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);
    bool parseXMLString(const std::string& xmlString);
    bool parseXMLFile(const std::string& xmlFilename);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* ch, int len) override;

    int getOrientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int getStaggerAxis() const { return _staggerAxis; }
    void setStaggerAxis(int axis) { _staggerAxis = axis; }
    int getStaggerIndex() const { return _staggerIndex; }
    void setStaggerIndex(int index) { _staggerIndex = index; }
    int getHexSideLength() const { return _hexSideLength; }
    void setHexSideLength(int length) { _hexSideLength = length; }
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    void setLayers(const Vector<TMXLayerInfo*>& layers) { _layers = layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    void setTilesets(const Vector<TMXTilesetInfo*>& tilesets) { _tilesets = tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    int getParentElement() const { return _parentElement; }
    void setParentElement(int element) { _parentElement = element; }
    int getParentGID() const { return _parentGID; }
    void setParentGID(int gid) { _parentGID = gid; }
    int getLayerAttribs() const { return _layerAttribs; }
    void setLayerAttribs(int attribs) { _layerAttribs = attribs; }
    bool isStoringCharacters() const { return _storingCharacters; }
    void setStoringCharacters(bool storing) { _storingCharacters = storing; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    void setTileProperties(const ValueMapIntKey& properties) { _tileProperties = properties; }
    const std::string& getTMXFileName() const { return _TMXFileName; }
    void setTMXFileName(const std::string& fileName) { _TMXFileName = fileName; }
    const std::string& getCurrentString() const { return _currentString; }
    void setCurrentString(const std::string& text) { _currentString = text; }
    const std::string& getExternalTilesetFileName() const { return _externalTilesetFilename; }
    // The tileset files the map names that were not read because they lie
    // outside the game's folders, as written.
    const std::vector<std::string>& getRefusedTilesetFiles() const { return _refusedTilesetFiles; }

protected:
    void resetForParse(const std::string& tmxFileName, const std::string& resourcePath);
    void startTileset(const ValueMap& attributes);
    void startData(ValueMap& attributes);
    void endData();
    void startObject(ValueMap& attributes);
    void addPoints(const std::string& points, const char* key);
    void addProperty(ValueMap& attributes);
    // The file whose names are being read (the external tileset being read,
    // or the map), as names in it are resolved beside it: a path, or the
    // resource folder and a slash for a map given as text.
    std::string currentFile() const;
    std::string resolveExternalTileset(const std::string& source) const;
    std::string resolveImage(const std::string& source) const;
    // Fits the gids to the last layer's cells, logging when the data read
    // held another number of cells.
    void setLastLayerTiles(std::vector<std::uint32_t> gids, std::size_t cellsRead);
    // Counts bytes against the load; false (logged) past it.
    bool takeLoadBytes(std::uint64_t bytes);
    // Counts a layer's cells against the load; false (logged) past it.
    bool mayHoldTiles(std::int64_t count);
    // Logs a fault of the last layer's data, naming the map and the layer.
    void logLayerData(const char* reason, const std::string& detail) const;

    int _orientation = ORIENTATION_ORTHOGONAL;
    int _staggerAxis = STAGGER_AXIS_Y;
    int _staggerIndex = STAGGER_INDEX_EVEN;
    int _hexSideLength = 0;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _parentElement = PARENT_NONE;
    int _parentGID = 0;
    int _layerAttribs = 0;
    bool _storingCharacters = false;
    ValueMap _properties;
    int _xmlTileCursor = 0;
    std::string _TMXFileName;
    std::string _resourcePath;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _pendingFirstGid = -1;
    bool _firstGidFromTileset = true;
    std::string _externalTilesetFilename;
    int _tilesetDepth = 0;
    std::string _tilesetFile; // the external tileset being read, if any
    std::vector<std::string> _refusedTilesetFiles;
};

// Float to int without undefined behaviour: NaN gives 0, values beyond the
// range saturate.
int clampToInt(double value);

// A layer, object group or property asked for by a name its owner does not
// have is said once, with the names it has: a misspelt name would otherwise
// surface a line later as an index of nil. `names` gathers them, only when
// the line is said: a name missed again (an optional layer looked up every
// frame) costs a lookup.
LogLine tmxNoneNamedLine(const char* call, const std::string& owner, const char* kind, const std::string& name,
                         const std::vector<std::string>& names, const char* outcome);
template <class Names>
void logTMXNoneNamed(const char* call, const std::string& owner, const char* kind, const std::string& name,
                     Names&& names, const char* outcome)
{
    logOnceBuilt(std::string(call) + '\n' + owner + '\n' + name,
                 [&] { return tmxNoneNamedLine(call, owner, kind, name, names(), outcome); });
}
// The property of that name; an empty value, said as above, when there is none.
Value tmxPropertyNamed(const ValueMap& properties, const std::string& name, const char* call, const std::string& owner);

} // namespace ge
