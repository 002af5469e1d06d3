/*
 * Builds the node of a tile map from a TMX file or from XML text. Either create function runs its
 * init, which parses the source into a TMXMapInfo and hands it to buildWithMapInfo. That copies
 * the map-wide data and adds a child for each visible layer that finds a tileset. The lookups then
 * read the copies and the children, not the map info.
 */
#include "engine/text-particles-maps/TMXTiledMap.h"

#include "engine/foundation/StringUtils.h"
#include "engine/text-particles-maps/TMXLayer.h"
#include "engine/text-particles-maps/TMXXMLParser.h"

#include <algorithm>

namespace ge {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map && map->initWithTMXFile(tmxFile)) {
        // The caller gets an autoreleased map and must retain it or add it to a parent to keep it.
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map && map->initWithXML(tmxString, resourcePath)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap::~TMXTiledMap() = default;

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile)
{
    _tmxFile = tmxFile;
    // buildWithMapInfo only ever grows the content size, so it has to start from zero.
    setContentSize(Size::ZERO);
    TMXMapInfo* info = TMXMapInfo::create(tmxFile);
    if (!info)
        return false;
    buildWithMapInfo(info);
    return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    _tmxFile = tmxString;
    setContentSize(Size::ZERO);
    TMXMapInfo* info = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (!info)
        return false;
    buildWithMapInfo(info);
    return true;
}

TMXTilesetInfo* TMXTiledMap::tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    const Size size = layerInfo->layerSize;
    // Negative sides count as 0, and the product is taken in 64 bits: 100000 by 100000 cells would
    // not fit in 32.
    const std::int64_t count =
        static_cast<std::int64_t>(std::max(0.0f, size.width)) * static_cast<std::int64_t>(std::max(0.0f, size.height));
    // Keeps the loop below inside the tile list: a 10 by 10 layer needs at least 100 entries, and
    // entries beyond that are ignored.
    if (layerInfo->tiles.empty() || count > static_cast<std::int64_t>(layerInfo->tiles.size()))
        return nullptr;
    Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    // Going backwards finds the highest first gid only if the tilesets are listed in ascending
    // order. With first gids 1 and 101, a layer holding gids 5 and 120 gets the second set, and
    // one holding only 5 and 7 gets the first.
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        if (!tileset)
            continue;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t gid = layerInfo->tiles[static_cast<std::size_t>(i)];
            // Gid 0 is an empty cell. The mask removes the flip bits, without which a mirrored
            // tile would compare as a huge gid and match the last tileset.
            if (gid != 0 && (gid & GID_MASK) >= static_cast<std::uint32_t>(tileset->firstGid))
                return tileset;
        }
    }
    return nullptr;
}

void TMXTiledMap::buildWithMapInfo(TMXMapInfo* mapInfo)
{
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();
    int index = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
        if (!layerInfo || !layerInfo->visible)
            continue;
        TMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
        TMXLayer* layer = tileset ? TMXLayer::create(tileset, layerInfo, mapInfo) : nullptr;
        if (layer) {
            // The tiles pass to the new layer, so the info gives up ownership; if no layer was
            // made, the info keeps it.
            layerInfo->ownsTiles = false;
            layer->setupTiles();
            Node::addChild(layer, index, index);
            const Size& current = getContentSize();
            const Size& layerSize = layer->getContentSize();
            setContentSize(Size(std::max(current.width, layerSize.width), std::max(current.height, layerSize.height)));
        }
        // Visible layers count even when no child was made for them, so the others keep their z
        // order and tag. If the second of three has no tiles, the children get 0 and 2 and the
        // count is 3.
        ++index;
    }
    _layerCount = index;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const
{
    // Children of other kinds may hang under the map as well, so the cast picks out the layers.
    for (Node* child : _children)
        if (auto* layer = dynamic_cast<TMXLayer*>(child))
            if (layer->getLayerName() == layerName)
                return layer;
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& groupName) const
{
    for (TMXObjectGroup* group : _objectGroups)
        if (group && group->getGroupName() == groupName)
            return group;
    return nullptr;
}

Value TMXTiledMap::getProperty(const std::string& propertyName) const
{
    auto it = _properties.find(propertyName);
    return it == _properties.end() ? Value() : it->second;
}

Value TMXTiledMap::getPropertiesForGID(int gid) const
{
    auto it = _tileProperties.find(gid);
    return it == _tileProperties.end() ? Value() : it->second;
}

std::string TMXTiledMap::getDescription() const
{
    return StringUtils::format("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

} // namespace ge
