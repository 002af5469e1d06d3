/*
 * Chooses the tileset a layer is drawn with, words the log messages for layers that are left out,
 * and answers lookups on a loaded map. takeMapInfo fills the fields from the parsed map; lookups
 * by name or gid read those fields and have nothing to find before it has run. The choice of
 * tileset and the messages about layers work straight from the parsed data instead.
 */
#include "engine/tilemap/TMXMapData.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ge {

// Tries the tilesets from last to first and takes the first one that some gid of the layer
// reaches, which relies on the list being in order of firstGid. With first gids 1 and 101, a layer
// holding 5 and 120 gets the second, and one holding 5 and 80 gets the first. Null when the layer
// has no tiles, fewer than its size calls for, or only empty cells.
TMXTilesetInfo* TMXMapData::tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    if (!layerInfo || !mapInfo)
        return nullptr;
    const Size size = layerInfo->layerSize;
    // A negative side counts as 0 and a fractional one is cut, so 10.5 by 4 makes 40 cells.
    const std::int64_t count =
        static_cast<std::int64_t>(std::max(0.0f, size.width)) * static_cast<std::int64_t>(std::max(0.0f, size.height));
    if (layerInfo->tiles.empty() || count > static_cast<std::int64_t>(layerInfo->tiles.size()))
        return nullptr;
    Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        if (!tileset)
            continue;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t gid = layerInfo->tiles[static_cast<std::size_t>(i)];
            // The flip flags are masked off first, or a flipped tile would look like a very high
            // gid and match too late a tileset.
            if (gid != 0 && (gid & GID_MASK) >= static_cast<std::uint32_t>(tileset->firstGid))
                return tileset;
        }
    }
    return nullptr;
}

void TMXMapData::logLayerWithoutTileset(const TMXLayerInfo& layerInfo, TMXMapInfo& mapInfo)
{
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max(), highest = 0;
    for (const std::uint32_t gid : layerInfo.tiles)
        if (gid & GID_MASK) {
            lowest = std::min(lowest, gid & GID_MASK);
            highest = std::max(highest, gid & GID_MASK);
        }
    // No cell holds a tile, so nothing is lost and nothing is logged.
    if (highest == 0)
        return;
    // The largest int stays in place when the map has no tileset, and the message tests for it.
    int first = std::numeric_limits<int>::max();
    for (const TMXTilesetInfo* tileset : mapInfo.getTilesets())
        if (tileset)
            first = std::min(first, tileset->firstGid);
    const std::string& file = mapInfo.getTMXFileName();
    std::string refused;
    for (const std::string& source : mapInfo.getRefusedTilesetFiles())
        refused += (refused.empty() ? "" : ", ") + source;
    // The text built with to_string is a temporary that lives until the end of this statement, so
    // its c_str is still valid while log reads it.
    log("TMXTiledMap: %s, layer %s: its gids (%u to %u) match no tileset (%s); the layer is left out%s%s%s",
        file.empty() ? "the map text" : file.c_str(), layerInfo.name.c_str(), lowest, highest,
        first == std::numeric_limits<int>::max() ? "the map has none"
                                                 : ("the first starts at gid " + std::to_string(first)).c_str(),
        refused.empty() ? "" : " (not read, as outside the game's folders: tileset file ", refused.c_str(),
        refused.empty() ? "" : ")");
}

// Gathers layers by tileset name and image, so that two layers using the same refused image share
// one entry and one message.
void TMXMapData::RefusedImages::add(const TMXTilesetInfo& tileset, const std::string& layer)
{
    for (RefusedImage& each : images)
        if (each.tileset == tileset.name && each.image == tileset.imageSource) {
            each.layers.push_back(layer);
            return;
        }
    images.push_back({tileset.name, tileset.imageSource, {layer}});
}

void TMXMapData::logRefusedImages(const RefusedImages& refused, const TMXMapInfo& mapInfo)
{
    const std::string& file = mapInfo.getTMXFileName();
    for (const RefusedImage& refusedImage : refused.images) {
        const std::vector<std::string>& layers = refusedImage.layers;
        std::string named;
        for (const std::string& layer : layers)
            named += (named.empty() ? "'" : ", '") + layer + "'";
        // The wording follows the number of layers: one "loses its tiles and is left out", several
        // "lose their tiles and are left out".
        const bool one = layers.size() == 1;
        log("TMXTiledMap: %s: tileset '%s' names its image %s, which lies outside the game's folders (its search "
            "paths); it is not read, so %s %s %s and %s left out",
            file.empty() ? "the map text" : file.c_str(), refusedImage.tileset.c_str(), refusedImage.image.c_str(),
            one ? "layer" : "layers", named.c_str(), one ? "loses its tiles" : "lose their tiles", one ? "is" : "are");
    }
}

// mapInfo must not be null.
void TMXMapData::takeMapInfo(TMXMapInfo* mapInfo)
{
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();
    _mapFile = mapInfo->getTMXFileName();
}

std::string TMXMapData::mapForMessages() const
{
    return _mapFile.empty() ? "the map text" : _mapFile;
}

// When several groups share a name the first one wins. A miss is logged along with a way to list
// the names that do exist, and gives null.
TMXObjectGroup* TMXMapData::getObjectGroup(const std::string& groupName) const
{
    for (TMXObjectGroup* group : _objectGroups)
        if (group && group->getGroupName() == groupName)
            return group;
    sayNoneNamed("TMXTiledMap:getObjectGroup", "object group", groupName, [this] {
        std::vector<std::string> names;
        for (TMXObjectGroup* group : _objectGroups)
            if (group)
                names.push_back(group->getGroupName());
        return names;
    });
    return nullptr;
}

Value TMXMapData::getProperty(const std::string& propertyName) const
{
    return tmxPropertyNamed(_properties, propertyName, "TMXTiledMap:getProperty", mapForMessages());
}

// The gid is looked up as given, with no flags masked off. A tile without properties gives an
// empty Value.
Value TMXMapData::getPropertiesForGID(int gid) const
{
    auto it = _tileProperties.find(gid);
    return it == _tileProperties.end() ? Value() : it->second;
}

} // namespace ge
