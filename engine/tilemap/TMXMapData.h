#pragma once
// What both TMX map nodes (the classic one and the fast one) keep of a parsed
// map besides their layers: sizes, orientation, object groups and properties,
// and the lookups on them.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/Node.h"
#include "engine/tilemap/TMXTiles.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ge {

class TMXMapData {
public:
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    Value getProperty(const std::string& propertyName) const;
    Value getPropertiesForGID(int gid) const;

    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    int getMapOrientation() const { return _mapOrientation; }
    void setMapOrientation(int orientation) { _mapOrientation = orientation; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    // The tileset a layer draws from: the one with the highest first gid that
    // any of its tiles reaches; null for a layer without tiles.
    static TMXTilesetInfo* tilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

protected:
    // Takes the map's sizes, object groups and properties, then adds to map a
    // layer of the map's own kind for every visible layer that has a
    // tileset, its index (among the visible ones) as z and tag, and grows
    // map's content size to hold them. Returns the number of visible layers,
    // or -1 (nothing taken) for a map whose sizes no layer can be drawn with.
    template <class Layer>
    int buildLayers(Node* map, TMXMapInfo* mapInfo)
    {
        if (!tmxMapSizesUsable(*mapInfo))
            return -1;
        takeMapInfo(mapInfo);
        int index = 0;
        RefusedImages refused;
        for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
            if (!layerInfo || !layerInfo->visible)
                continue;
            TMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
            if (!tileset)
                logLayerWithoutTileset(*layerInfo, *mapInfo);
            else if (isImageRefused(*tileset))
                refused.add(*tileset, layerInfo->name);
            Layer* layer = tileset && !isImageRefused(*tileset) ? Layer::create(tileset, layerInfo, mapInfo) : nullptr;
            if (layer) {
                layerInfo->ownsTiles = false;
                layer->setupTiles();
                map->addChild(layer, index, index);
                const Size& current = map->getContentSize();
                const Size& layerSize = layer->getContentSize();
                map->setContentSize(
                    Size(std::max(current.width, layerSize.width), std::max(current.height, layerSize.height)));
            }
            ++index;
        }
        logRefusedImages(refused, *mapInfo);
        return index;
    }
    void takeMapInfo(TMXMapInfo* mapInfo);
    // Logs a layer left out for tiles that no tileset holds (an empty layer
    // is left out quietly).
    static void logLayerWithoutTileset(const TMXLayerInfo& layerInfo, TMXMapInfo& mapInfo);
    // A tileset whose image lies outside the game's folders: its layers are
    // left out, and one line for each such tileset names them.
    static bool isImageRefused(const TMXTilesetInfo& tileset)
    {
        return tileset.imagePath.empty() && !tileset.imageSource.empty();
    }
    struct RefusedImage {
        std::string tileset;
        std::string image;
        std::vector<std::string> layers;
    };
    struct RefusedImages {
        std::vector<RefusedImage> images;
        void add(const TMXTilesetInfo& tileset, const std::string& layer);
    };
    static void logRefusedImages(const RefusedImages& refused, const TMXMapInfo& mapInfo);

    // The first child of the map's own kind of layer with that name; a name
    // no layer has is said once, with the names there are.
    template <class Layer>
    Layer* layerNamed(const Vector<Node*>& children, const std::string& layerName) const
    {
        for (Node* child : children)
            if (auto* layer = dynamic_cast<Layer*>(child))
                if (layer->getLayerName() == layerName)
                    return layer;
        sayNoneNamed("TMXTiledMap:getLayer", "layer", layerName, [&] {
            std::vector<std::string> names;
            for (Node* child : children)
                if (auto* layer = dynamic_cast<Layer*>(child))
                    names.push_back(layer->getLayerName());
            return names;
        });
        return nullptr;
    }
    // logTMXNoneNamed for a layer or object group of this map.
    template <class Names>
    void sayNoneNamed(const char* call, const char* kind, const std::string& name, Names&& names) const
    {
        logTMXNoneNamed(call, mapForMessages(), kind, name, std::forward<Names>(names), "nil is returned");
    }
    std::string mapForMessages() const;

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
    std::string _mapFile; // as the map was named, for messages; empty for map text
};

} // namespace ge
