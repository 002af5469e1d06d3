/*
 * Builds the scene node of a TMX map, either from a file or from map text. A create function
 * allocates the node and runs its init function, which parses into a TMXMapInfo and hands that to
 * buildWithMapInfo; the layer children are added there through the shared buildLayers template. If
 * any step fails, the node is deleted and null is returned.
 */
#include "engine/tilemap/TMXTiledMap.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/LoaderFile.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <algorithm>

namespace ge {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    if (!checkLoaderFile("TMXTiledMap", tmxFile))
        return nullptr;
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map && map->initWithTMXFile(tmxFile)) {
        map->autorelease();
        return map;
    }
    logUnparsedFile("TMXTiledMap", tmxFile);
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
    // The tilesets' images and the layers count against the map's load too.
    LoadBudget::Use load;
    _tmxFile = tmxFile;
    setContentSize(Size::ZERO);
    TMXMapInfo* info = TMXMapInfo::create(tmxFile);
    return info && buildWithMapInfo(info);
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    LoadBudget::Use load;
    // There is no file name here, so the map text itself is kept and getResourceFile returns it.
    _tmxFile = tmxString;
    setContentSize(Size::ZERO);
    TMXMapInfo* info = TMXMapInfo::createWithXML(tmxString, resourcePath);
    return info && buildWithMapInfo(info);
}

bool TMXTiledMap::buildWithMapInfo(TMXMapInfo* mapInfo)
{
    // A count of -1 means sizes no layer can be drawn with. It is stored as 0, so the sign is
    // tested on count itself: a map with 0 visible layers still succeeds.
    const int count = buildLayers<TMXLayer>(this, mapInfo);
    _layerCount = std::max(count, 0);
    return count >= 0;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const
{
    return layerNamed<TMXLayer>(_children, layerName);
}

std::string TMXTiledMap::getDescription() const
{
    return StringUtils::format("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

} // namespace ge
