/*
 * Reads TMX maps and the tileset files they name into records of tilesets, layers, object groups
 * and properties. The XML parser calls startElement, textHandler and endElement in document order,
 * and each works on the last tileset, layer, group or object added, with _parentElement telling
 * whose property or tile is being read. Encoded cell data is gathered as text and decoded when its
 * element ends, then fitted to the layer's size. A tileset in its own file is parsed by a nested
 * run that fills the same lists. Memory for the cells is charged to the load before it is used.
 */
#include "engine/tilemap/TMXXMLParser.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/BoundedInflate.h"
#include "engine/platform/ResourceName.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace ge {

// Converting a double outside the int range is undefined in C++, so the ends are tested before the
// cast. 3e9 gives the largest int, -2.9 gives -2 and NaN gives 0.
int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

namespace {

// Without a director the scale is 1, so dividing by it changes nothing.
float contentScale()
{
    Director* director = Director::getInstance();
    return director ? director->getContentScaleFactor() : 1.0f;
}

// The element's attributes as string values; a repeated name keeps its first.
ValueMap attributesOf(const char** atts)
{
    ValueMap map;
    // The parser passes names and values in turn, ended by a null. A null list gives an empty map,
    // and a name without a value ends the loop.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2)
        map.emplace(atts[i], Value(atts[i + 1]));
    return map;
}

// The number of tiles of a layer, or -1 when the size is unusable.
std::int64_t tileCount(const Size& size)
{
    // Each side is bounded on its own too: a zero side would let the other be
    // any size the product check cannot see.
    const double w = size.width, h = size.height, most = static_cast<double>(TMXMapInfo::MAX_LAYER_TILES);
    // The comparisons are negated so that NaN is refused too. Keeping the product within the limit
    // also keeps the casts below in range.
    if (!(w >= 0) || !(h >= 0) || w > most || h > most || w * h > most)
        return -1;
    // Each side is cut to whole tiles before multiplying: 2.5 x 4 is 8 cells, not 10.
    return static_cast<std::int64_t>(static_cast<int>(w)) * static_cast<int>(h);
}

} // namespace

// ---------------------------------------------------------------- records

void TMXLayerInfo::setProperties(const ValueMap& other)
{
    if (&other != &properties)
        properties = other;
}

// Finds the tile's place in the image, row by row from the first gid. With first gid 1, an image
// 256 wide, tiles of 32 and no margin or spacing, gid 11 is local tile 10; with 8 tiles in a row
// that is column 2 of row 1, at (64, 32). The gid must not lie below firstGid, since the unsigned
// subtraction would wrap.
Rect TMXTilesetInfo::getRectForGID(std::uint32_t gid) const
{
    const std::uint32_t local = (gid & GID_MASK) - static_cast<std::uint32_t>(firstGid);
    const int tilesPerRow = clampToInt((imageSize.width - margin + spacing) / (tileSize.width + spacing));
    std::uint32_t column = local, row = 0;
    // An image narrower than one tile gives 0 per row; the check avoids dividing by that, and all
    // tiles then count as one row.
    if (tilesPerRow > 0) {
        column = local % static_cast<std::uint32_t>(tilesPerRow);
        row = local / static_cast<std::uint32_t>(tilesPerRow);
    }
    return Rect(margin + (tileSize.width + spacing) * column, margin + row * (tileSize.height + spacing),
                tileSize.width, tileSize.height);
}

LogLine tmxNoneNamedLine(const char* call, const std::string& owner, const char* kind, const std::string& name,
                         const std::vector<std::string>& names, const char* outcome)
{
    // The names joined are escaped as a whole: the quotes and commas between them stay as they are.
    std::string known;
    for (const std::string& each : names)
        known += (known.empty() ? "'" : ", '") + each + "'";
    // With layers a and b, a search for c reads "has no layer named 'c' (it has 'a', 'b')",
    // followed by the outcome.
    return logLine("%s: %s has no %s named '%s' (%s%s); %s", call, owner.c_str(), kind, name.c_str(),
                   known.empty() ? "it has none" : "it has ", known.c_str(), outcome);
}

Value tmxPropertyNamed(const ValueMap& properties, const std::string& name, const char* call, const std::string& owner)
{
    auto it = properties.find(name);
    if (it != properties.end())
        return it->second;
    // The names are passed as a function that gathers them, not as a finished list. An existing
    // property returns above and never reaches this.
    logTMXNoneNamed(
        call, owner, "property", name,
        [&] {
            std::vector<std::string> names;
            for (const auto& property : properties)
                names.push_back(property.first);
            // Sorted so that the message reads the same whatever order the map yields its entries
            // in.
            std::sort(names.begin(), names.end());
            return names;
        },
        "the value is empty");
    return Value();
}

Value TMXObjectGroup::getProperty(const std::string& name) const
{
    return tmxPropertyNamed(_properties, name, "TMXObjectGroup:getProperty", "object group '" + _groupName + "'");
}

// Returns a copy of the first object with that name, so changes to the result do not reach the
// group. Entries that are not maps are passed over, and no match gives an empty map.
ValueMap TMXObjectGroup::getObject(const std::string& name) const
{
    for (const Value& object : _objects) {
        if (object.getType() != Value::Type::MAP)
            continue;
        const ValueMap& map = object.asValueMap();
        auto it = map.find("name");
        if (it != map.end() && it->second.asString() == name)
            return map;
    }
    return ValueMap();
}

// ---------------------------------------------------------------- map info

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile)
{
    auto* info = new (std::nothrow) TMXMapInfo();
    if (info && info->initWithTMXFile(tmxFile)) {
        info->autorelease();
        return info;
    }
    delete info;
    return nullptr;
}

TMXMapInfo* TMXMapInfo::createWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    auto* info = new (std::nothrow) TMXMapInfo();
    if (info && info->initWithXML(tmxString, resourcePath)) {
        info->autorelease();
        return info;
    }
    delete info;
    return nullptr;
}

// Puts back the state used while parsing. The layers and tilesets already gathered are not
// touched, and an empty argument leaves the stored file name or resource path as it is.
void TMXMapInfo::resetForParse(const std::string& tmxFileName, const std::string& resourcePath)
{
    if (!tmxFileName.empty())
        _TMXFileName = FileUtils::getInstance()->fullPathForFilename(tmxFileName);
    if (!resourcePath.empty())
        _resourcePath = resourcePath;
    _objectGroups.reserve(4);
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = DATA_PLAIN;
    _parentElement = PARENT_NONE;
    _pendingFirstGid = -1;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile)
{
    LoadBudget::Use load; // the map, its tilesets and its tiles count against one load
    resetForParse(tmxFile, "");
    // The name was looked up in resetForParse, so an empty one here means that the file was not
    // found.
    if (_TMXFileName.empty()) {
        log("TMXMapInfo: cannot find the map %s", tmxFile.c_str());
        return false;
    }
    return parseXMLFile(_TMXFileName);
}

bool TMXMapInfo::initWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    LoadBudget::Use load;
    resetForParse("", resourcePath);
    return parseXMLString(tmxString);
}

bool TMXMapInfo::parseXMLString(const std::string& xmlString)
{
    if (xmlString.empty())
        return false;
    SAXParser parser;
    parser.init("UTF-8");
    // The parser reports to this object while parse runs, so the records are filled by the time it
    // returns. On malformed text, those read up to the error stay in the lists and only the result
    // tells of the failure.
    parser.setDelegator(this);
    if (!parser.parse(xmlString.c_str(), xmlString.size())) {
        log("TMXMapInfo: the map text is not well-formed XML");
        return false;
    }
    return true;
}

// Also called from startTileset while an outer file is still being parsed. Each call has a parser
// of its own, but the records and the parsing state are shared.
bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename)
{
    SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(this);
    const std::string path = FileUtils::getInstance()->fullPathForFilename(xmlFilename);
    if (path.empty() || !parser.parse(path)) {
        log("TMXMapInfo: cannot read %s as a map", xmlFilename.c_str());
        return false;
    }
    return true;
}

// Gives the file or folder that names are read beside: the tileset file being parsed, else the
// map's file, else the resource path. The slash added to the last makes resolveImage keep the
// whole folder, as it cuts after the last slash: "maps/town" must become "maps/town/" to give
// "maps/town/a.png".
std::string TMXMapInfo::currentFile() const
{
    if (!_tilesetFile.empty())
        return _tilesetFile;
    if (_TMXFileName.find('/') != std::string::npos)
        return _TMXFileName;
    return _resourcePath.empty() ? std::string() : _resourcePath + "/";
}

std::string TMXMapInfo::resolveExternalTileset(const std::string& source) const
{
    return FileUtils::getInstance()->fullPathForFilename(resolveImage(source));
}

std::string TMXMapInfo::resolveImage(const std::string& source) const
{
    const std::string file = currentFile();
    const std::size_t slash = file.find_last_of('/');
    // A source "tiles.png" named in "maps/town.tmx" becomes "maps/tiles.png". Without any slash in
    // the file's name, the source is left as it is.
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + source;
}

// A tileset without a source is added at once. One with a source is parsed from its own file, and
// the tileset found there takes the first gid given here, because only the map knows where the
// set's gids begin.
void TMXMapInfo::startTileset(const ValueMap& attributes)
{
    auto text = [&](const char* key) {
        auto it = attributes.find(key);
        return it == attributes.end() ? Value() : it->second;
    };
    const std::string source = text("source").asString();
    if (source.empty()) {
        auto* tileset = new TMXTilesetInfo();
        tileset->name = text("name").asString();
        if (!_firstGidFromTileset) {
            tileset->firstGid = _pendingFirstGid;
            _pendingFirstGid = 0;
        } else {
            tileset->firstGid = std::max(0, text("firstgid").asInt());
        }
        tileset->spacing = text("spacing").asInt();
        tileset->margin = text("margin").asInt();
        tileset->tileSize = Size(text("tilewidth").asFloat(), text("tileheight").asFloat());
        _tilesets.pushBack(tileset);
        // The list holds its own reference, so the one from new is given up here.
        tileset->release();
        return;
    }
    // Said with the layers that lose their tiles, when they are built.
    if (!isNameInGameFolders(currentFile(), source)) {
        _refusedTilesetFiles.push_back(source);
        return;
    }
    // A tileset file may name another, or even itself; without this limit the nested parsing would
    // not end.
    if (_tilesetDepth >= MAX_TILESET_DEPTH) {
        log("TMXMapInfo: tileset %s nests too deep", source.c_str());
        return;
    }
    _externalTilesetFilename = source;
    const std::string path = resolveExternalTileset(source);
    // Set before parsing, as the nested run reads both fields when it meets the tileset in the
    // file. A negative first gid is raised to 0.
    _pendingFirstGid = std::max(0, text("firstgid").asInt());
    _firstGidFromTileset = false;
    ++_tilesetDepth;
    // The names in the tileset file are read beside it.
    const std::string outer = std::exchange(_tilesetFile, path);
    parseXMLFile(path);
    // Put back whether or not the file could be read, so that names later in the outer file are
    // again resolved beside that file. A failed read is logged by parseXMLFile, and the map goes
    // on without that tileset.
    _tilesetFile = outer;
    --_tilesetDepth;
}

bool TMXMapInfo::takeLoadBytes(std::uint64_t bytes)
{
    // Within an init function this joins the load opened there, so a map's layers add up against
    // one limit.
    const LoadBudget::Use load;
    return load->take(LoadBudget::Kind::Bytes, bytes, _TMXFileName.empty() ? std::string("TMXMapInfo") : _TMXFileName);
}

// The count must not be negative, since it is made unsigned; callers test the result of tileCount
// first. A 100 x 100 layer takes 40000 bytes.
bool TMXMapInfo::mayHoldTiles(std::int64_t count)
{
    // A few bytes of compressed cells make a large layer, and a layout may
    // name one map many times.
    return takeLoadBytes(static_cast<std::uint64_t>(count) * sizeof(std::uint32_t));
}

// Names the last layer added, which is the one whose data is being read.
void TMXMapInfo::logLayerData(const char* reason, const std::string& detail) const
{
    log("TMXMapInfo: %s, layer %s: %s%s", _TMXFileName.empty() ? "the map text" : _TMXFileName.c_str(),
        _layers.empty() ? "" : _layers.back()->name.c_str(), reason, detail.c_str());
}

// cellsRead is separate from the size of gids because CSV data counts fields that it does not
// keep. For a 10 x 10 layer with 120 fields, gids holds 100 entries and cellsRead is 120, so the
// log can tell what was dropped.
void TMXMapInfo::setLastLayerTiles(std::vector<std::uint32_t> gids, std::size_t cellsRead)
{
    if (_layers.empty())
        return;
    TMXLayerInfo* layer = _layers.back();
    const std::int64_t count = tileCount(layer->layerSize);
    if (count < 0) {
        log("TMXMapInfo: layer %s is too large", layer->name.c_str());
        layer->tiles.clear();
        return;
    }

    // Short or long data is fitted to the layer: empty cells or dropped gids.
    if (static_cast<std::int64_t>(cellsRead) != count)
        logLayerData(
            "its data holds ",
            std::to_string(cellsRead) + " cells where the layer has " + std::to_string(count) +
                (static_cast<std::int64_t>(cellsRead) < count ? "; the rest stay empty" : "; the rest are dropped"));
    // One call does both fittings: it fills missing cells with gid 0 and cuts off those past the
    // layer's end.
    gids.resize(static_cast<std::size_t>(count), 0);
    layer->tiles = std::move(gids);
}

void TMXMapInfo::startData(ValueMap& attributes)
{
    const std::string encoding = attributes["encoding"].asString();
    const std::string compression = attributes["compression"].asString();
    // Each layer is read with its own encoding.
    if (encoding.empty()) {
        // Plain data has one tile element for each cell, so the list is made at full size first
        // and startElement fills it in order.
        _layerAttribs = DATA_PLAIN;
        if (!_layers.empty()) {
            std::int64_t count = tileCount(_layers.back()->layerSize);
            if (count < 0)
                log("TMXMapInfo: layer %s is too large", _layers.back()->name.c_str());
            else if (!mayHoldTiles(count))
                count = 0;
            // A layer too large, or refused by the load, gets an empty list. Its tile elements
            // then find no cell to write to and are ignored.
            _layers.back()->tiles.assign(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0);
        }
    } else if (encoding == "base64") {
        _layerAttribs = DATA_BASE64;
        // From here on textHandler gathers the element's text. Nothing is decoded before endData,
        // when the text is complete.
        _storingCharacters = true;
        if (compression == "gzip")
            _layerAttribs |= DATA_GZIP;
        else if (compression == "zlib")
            _layerAttribs |= DATA_ZLIB;
    } else if (encoding == "csv") {
        _layerAttribs = DATA_CSV;
        _storingCharacters = true;
    }
}

// Turns the gathered text into the last layer's cells. Each path that reads text also empties it,
// or the next layer's data would be appended to this one's.
void TMXMapInfo::endData()
{
    // Plain data was charged in startData. Here the charge comes before decoding, so a refused
    // layer costs no memory beyond its text.
    if ((_layerAttribs & (DATA_BASE64 | DATA_CSV)) && !_layers.empty()) {
        const std::int64_t count = tileCount(_layers.back()->layerSize);
        if (count > 0 && !mayHoldTiles(count)) {
            _storingCharacters = false;
            _layers.back()->tiles.clear();
            _currentString.clear();
            return;
        }
    }
    if (_layerAttribs & DATA_BASE64) {
        _storingCharacters = false;
        unsigned char* decoded = nullptr;
        const std::size_t length = base64Decode(reinterpret_cast<const unsigned char*>(_currentString.data()),
                                                _currentString.size(), &decoded);
        if (!decoded) {
            logLayerData("its base64 data does not decode; the layer is cleared", "");
            if (!_layers.empty())
                _layers.back()->tiles.clear();
            _currentString.clear();
            return;
        }
        // The decoded buffer is freed with std::free on each way out, including the early return
        // when inflating fails.
        std::unique_ptr<unsigned char, decltype(&std::free)> holder(decoded, &std::free);
        std::vector<unsigned char> bytes;
        if (_layerAttribs & (DATA_GZIP | DATA_ZLIB)) {
            const std::int64_t count = _layers.empty() ? 0 : tileCount(_layers.back()->layerSize);
            // The output is capped at 4 bytes for each cell, so a small piece of data cannot grow
            // past its layer: 100 x 100 cells allow 40000 bytes. Data that is too short passes
            // here and is filled up by setLastLayerTiles.
            if (count <= 0 || !inflateBounded(decoded, length, bytes, static_cast<std::size_t>(count) * 4)) {
                logLayerData(_layerAttribs & DATA_GZIP ? "its gzip data does not inflate"
                                                       : "its zlib data does not inflate",
                             count <= 0 ? " (the layer has no cells)" : " to at most its cells; the layer is cleared");
                if (!_layers.empty())
                    _layers.back()->tiles.clear();
                _currentString.clear();
                return;
            }
        } else {
            bytes.assign(decoded, decoded + length);
        }
        // One to three bytes left over at the end make no gid: 10 bytes give 2 gids.
        std::vector<std::uint32_t> gids(bytes.size() / 4);
        for (std::size_t i = 0; i < gids.size(); ++i) {
            const unsigned char* b = &bytes[i * 4];
            // The bytes are stored lowest first, whatever the machine's own order. 05 00 00 80
            // gives 0x80000005, gid 5 with the top bit set; the last byte is made unsigned before
            // the shift because that bit does not fit an int.
            gids[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        }
        const std::size_t cells = gids.size();
        setLastLayerTiles(std::move(gids), cells);
        _currentString.clear();
    } else if (_layerAttribs & DATA_CSV) {
        _storingCharacters = false;
        std::vector<std::uint32_t> gids;
        // An unusable size counts as 0 cells here, so no gid is kept while the fields are still
        // counted.
        const std::int64_t limit =
            _layers.empty() ? 0 : std::max<std::int64_t>(tileCount(_layers.back()->layerSize), 0);
        // Fields past the layer's cells are counted, not kept.
        std::size_t fields = 0;
        std::size_t lineStart = 0;
        // After the last line, lineStart is one past the size, which ends the loop. If the text
        // ends in a newline, one empty line follows and is skipped below.
        while (lineStart <= _currentString.size()) {
            std::size_t lineEnd = _currentString.find('\n', lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = _currentString.size();
            const std::string line = _currentString.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
            // The indentation before the closing tag is not a field.
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            std::size_t fieldStart = 0;
            // A comma at the end of a line adds no field, as fieldStart has then reached the
            // line's size: "1,2," holds two. An empty field between two commas does count, and
            // reads as gid 0.
            while (fieldStart < line.size()) {
                std::size_t comma = line.find(',', fieldStart);
                if (comma == std::string::npos)
                    comma = line.size();
                if (static_cast<std::int64_t>(gids.size()) < limit)
                    gids.push_back(static_cast<std::uint32_t>(
                        std::strtol(line.substr(fieldStart, comma - fieldStart).c_str(), nullptr, 10)));
                ++fields;
                fieldStart = comma + 1;
            }
        }
        setLastLayerTiles(std::move(gids), fields);
        _currentString.clear();
    } else if (_layerAttribs & DATA_PLAIN) {
        // Back to the first cell for the next layer with plain data.
        _xmlTileCursor = 0;
    }
}

void TMXMapInfo::startObject(ValueMap& attributes)
{
    if (_objectGroups.empty())
        return;
    TMXObjectGroup* group = _objectGroups.back();
    ValueMap object;
    // All four keys are set even when the element lacks them, in which case their values are
    // empty.
    for (const char* key : {"name", "type", "gid", "id"})
        object[key] = attributes[key];
    const int x = attributes["x"].asInt();
    const int y = attributes["y"].asInt();
    const int w = attributes["width"].asInt();
    const int h = attributes["height"].asInt();
    const Vec2 offset = group->getPositionOffset();
    const float s = contentScale();
    // The group's offset is in pixels like x, so both are added before dividing by the content
    // scale.
    object["x"] = Value(static_cast<float>((static_cast<double>(x) + offset.x) / s));
    // The file counts y downwards from the top, the scene upwards from the bottom, so this gives
    // the height of the object's lower edge. On a map of 10 rows of 32 pixels, y 64 and height 32
    // give 320 - 64 - 32 = 224, with no offset and a scale of 1.
    object["y"] = Value(static_cast<float>(
        (static_cast<double>(_mapSize.height) * _tileSize.height - y - offset.y - static_cast<double>(h)) / s));
    object["width"] = Value(static_cast<float>(w / s));
    object["height"] = Value(static_cast<float>(h / s));
    // Added before its child elements are read, because properties and points are attached to the
    // last object of the last group.
    group->getObjects().push_back(Value(std::move(object)));
    _parentElement = PARENT_OBJECT;
}

// Reads pairs such as "0,0 32,-16" into a list of x and y maps and stores it in the last object
// under key. The group's offset is added to each point, but y is not turned over and the content
// scale is not applied, unlike for the object's own position.
void TMXMapInfo::addPoints(const std::string& points, const char* key)
{
    if (_objectGroups.empty() || _objectGroups.back()->getObjects().empty())
        return;
    TMXObjectGroup* group = _objectGroups.back();
    Value& last = group->getObjects().back();
    if (last.getType() != Value::Type::MAP)
        return;
    const int ox = clampToInt(group->getPositionOffset().x);
    const int oy = clampToInt(group->getPositionOffset().y);
    ValueVector list;
    list.reserve(10);
    std::size_t start = 0;
    while (start < points.size()) {
        std::size_t space = points.find(' ', start);
        if (space == std::string::npos)
            space = points.size();
        const std::string pair = points.substr(start, space - start);
        start = space + 1;
        // Several spaces in a row leave empty pairs, which are not points.
        if (pair.empty())
            continue;
        const std::size_t comma = pair.find(',');
        const std::string first = pair.substr(0, comma);
        const std::string second = comma == std::string::npos ? std::string() : pair.substr(comma + 1);
        ValueMap point;
        // Added as unsigned because signed overflow is undefined; a sum that is too large wraps
        // instead.
        point["x"] =
            Value(static_cast<int>(static_cast<unsigned>(std::atoi(first.c_str())) + static_cast<unsigned>(ox)));
        point["y"] =
            Value(static_cast<int>(static_cast<unsigned>(std::atoi(second.c_str())) + static_cast<unsigned>(oy)));
        list.push_back(Value(std::move(point)));
    }
    last.asValueMap()[key] = Value(std::move(list));
}

// Stores the property with whatever element is open. For a map, layer or group, emplace keeps the
// first value of a repeated name; for an object or tile, assignment keeps the last.
void TMXMapInfo::addProperty(ValueMap& attributes)
{
    const std::string name = attributes["name"].asString();
    Value value(attributes["value"].asString());
    switch (_parentElement) {
    case PARENT_MAP: _properties.emplace(name, value); break;
    case PARENT_LAYER:
        if (!_layers.empty())
            _layers.back()->properties.emplace(name, value);
        break;
    case PARENT_OBJECTGROUP:
        if (!_objectGroups.empty())
            _objectGroups.back()->getProperties().emplace(name, value);
        break;
    case PARENT_OBJECT:
        if (!_objectGroups.empty() && !_objectGroups.back()->getObjects().empty()) {
            Value& last = _objectGroups.back()->getObjects().back();
            // An object's properties share one map with its name, position and size, so a property
            // of the same name takes the place of that entry.
            if (last.getType() == Value::Type::MAP)
                last.asValueMap()[name] = value;
        }
        break;
    case PARENT_TILE: {
        // The lookup creates the entry when the gid has none yet, and the check below then makes
        // it a map.
        Value& tile = _tileProperties[_parentGID];
        if (tile.getType() != Value::Type::MAP)
            tile = ValueMap();
        tile.asValueMap()[name] = value;
        break;
    }
    default: break;
    }
}

void TMXMapInfo::startElement(void*, const char* name, const char** atts)
{
    ValueMap attributes = attributesOf(atts);
    const std::string element = name;
    if (element == "map") {
        // A value not listed here, or a missing one, leaves the orientation as it was; the stagger
        // settings work the same way.
        const std::string orientation = attributes["orientation"].asString();
        if (orientation == "orthogonal")
            _orientation = ORIENTATION_ORTHOGONAL;
        else if (orientation == "isometric")
            _orientation = ORIENTATION_ISOMETRIC;
        else if (orientation == "hexagonal")
            _orientation = ORIENTATION_HEXAGONAL;
        else if (orientation == "staggered")
            _orientation = ORIENTATION_STAGGERED;
        const std::string axis = attributes["staggeraxis"].asString();
        if (axis == "x")
            _staggerAxis = STAGGER_AXIS_X;
        else if (axis == "y")
            _staggerAxis = STAGGER_AXIS_Y;
        const std::string index = attributes["staggerindex"].asString();
        if (index == "odd")
            _staggerIndex = STAGGER_INDEX_ODD;
        else if (index == "even")
            _staggerIndex = STAGGER_INDEX_EVEN;
        _hexSideLength = clampToInt(attributes["hexsidelength"].asFloat());
        _mapSize = Size(attributes["width"].asFloat(), attributes["height"].asFloat());
        _tileSize = Size(attributes["tilewidth"].asFloat(), attributes["tileheight"].asFloat());
        _parentElement = PARENT_MAP;
    } else if (element == "tileset") {
        startTileset(attributes);
    } else if (element == "tile") {
        // A tile element is a cell inside a layer, but describes one of the last tileset's tiles
        // elsewhere. _parentElement must therefore be PARENT_LAYER for as long as the layer is
        // open.
        if (_parentElement == PARENT_LAYER) {
            if (_layers.empty())
                return;
            TMXLayerInfo* layer = _layers.back();
            // Flip bits live above the int range.
            const auto gid =
                static_cast<std::uint32_t>(std::strtoul(attributes["gid"].asString().c_str(), nullptr, 10));
            // The cursor moves only when a cell is written, so tile elements beyond the layer's
            // size are ignored.
            if (_xmlTileCursor >= 0 && static_cast<std::size_t>(_xmlTileCursor) < layer->tiles.size())
                layer->tiles[_xmlTileCursor++] = gid;
        } else {
            if (_tilesets.empty())
                return;
            // Tile ids count from 0 within their tileset, while properties are looked up by gid:
            // id 5 in a set with first gid 33 is stored under 38.
            _parentGID = static_cast<int>(static_cast<unsigned>(_tilesets.back()->firstGid) +
                                          static_cast<unsigned>(attributes["id"].asInt()));
            _tileProperties[_parentGID] = Value(ValueMap());
            _parentElement = PARENT_TILE;
        }
    } else if (element == "layer") {
        auto* layer = new TMXLayerInfo();
        layer->name = attributes["name"].asString();
        layer->layerSize = Size(attributes["width"].asFloat(), attributes["height"].asFloat());
        // A layer is visible and fully opaque unless its attributes say otherwise. An opacity of
        // 0.5 gives 127.5, cut to 127.
        layer->visible = attributes.count("visible") ? attributes["visible"].asBool() : true;
        layer->opacity = attributes.count("opacity")
                             ? static_cast<unsigned char>(clampToInt(attributes["opacity"].asFloat() * 255.0))
                             : 255;
        layer->offset = Vec2(attributes["x"].asFloat(), attributes["y"].asFloat());
        _layers.pushBack(layer);
        layer->release();
        _parentElement = PARENT_LAYER;
    } else if (element == "objectgroup") {
        auto* group = new TMXObjectGroup();
        group->setGroupName(attributes["name"].asString());
        // The offset is given in tiles and kept in pixels: x 2 with tiles 32 wide gives 64. This
        // needs _tileSize, so the map element must have been read before its groups.
        group->setPositionOffset(
            Vec2(attributes["x"].asFloat() * _tileSize.width, attributes["y"].asFloat() * _tileSize.height));
        _objectGroups.pushBack(group);
        group->release();
        _parentElement = PARENT_OBJECTGROUP;
    } else if (element == "tileoffset") {
        if (!_tilesets.empty())
            _tilesets.back()->tileOffset =
                Vec2(static_cast<float>(attributes["x"].asDouble()), static_cast<float>(attributes["y"].asDouble()));
    } else if (element == "image") {
        if (_tilesets.empty())
            return;
        const std::string source = attributes["source"].asString();
        TMXTilesetInfo* tileset = _tilesets.back();
        // The source is kept even if the image is refused. A source together with an empty
        // imagePath is what isImageRefused looks for when the layers are built.
        tileset->imageSource = source;
        // A refused image is said with the layers that lose their tiles.
        if (isNameInGameFolders(currentFile(), source))
            tileset->imagePath = resolveImage(source);
    } else if (element == "data") {
        startData(attributes);
    } else if (element == "object") {
        startObject(attributes);
    } else if (element == "property") {
        addProperty(attributes);
    } else if (element == "polygon") {
        const std::string points = attributes["points"].asString();
        if (!points.empty())
            addPoints(points, "points");
    } else if (element == "polyline") {
        const std::string points = attributes["points"].asString();
        if (!points.empty())
            addPoints(points, "polylinePoints");
    }
}

void TMXMapInfo::endElement(void*, const char* name)
{
    const std::string element = name;
    if (element == "data") {
        endData();
    } else if (element == "map" || element == "layer" || element == "objectgroup" || element == "object") {
        // After this a property belongs to nothing and is dropped, until another element opens.
        _parentElement = PARENT_NONE;
    } else if (element == "tileset") {
        // The tileset file has been read by now, so the next tileset written in the map itself
        // takes its own firstgid again.
        _firstGidFromTileset = true;
    }
}

// The parser may hand over one element's text in several pieces, so they are appended. Text
// outside encoded data, such as indentation between elements, is ignored.
void TMXMapInfo::textHandler(void*, const char* ch, int len)
{
    if (_storingCharacters && ch && len > 0)
        _currentString.append(ch, static_cast<std::size_t>(len));
}

} // namespace ge
