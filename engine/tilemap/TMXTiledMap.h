#pragma once
// The scene node of a TMX map: one layer child per visible layer, the map's
// object groups and properties.
#include "engine/tilemap/TMXMapData.h"
#include "engine/tilemap/TMXXMLParser.h"
#include "engine/scene/Node.h"

#include <string>

namespace ge {

class TMXLayer;
class TMXLayerInfo;
class TMXMapInfo;
class TMXObjectGroup;
class TMXTilesetInfo;

class TMXTiledMap : public Node, public TMXMapData {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);
    ~TMXTiledMap() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;

    int getLayerNum() const { return _layerCount; }
    const std::string& getResourceFile() const { return _tmxFile; }

    std::string getDescription() const override;

protected:
    TMXTiledMap() = default;
    bool buildWithMapInfo(TMXMapInfo* mapInfo);

    std::string _tmxFile;
    int _layerCount = 0;
};

} // namespace ge
