#include "engine/editor-support/studio/node-readers/GameMapReader.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/text/Label.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <cstdio>

namespace ge::studio {

namespace {

namespace fb = flatbuffers;

const ObjectFactory::TypeEntry registration("GameMapReader", &GameMapReader::createInstance);

bool layerHasTileOf(const TMXLayerInfo& layer, const Vector<TMXTilesetInfo*>& tilesets)
{
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        const TMXTilesetInfo* tileset = *it;
        if (!tileset)
            continue;
        // The parser keeps exactly width x height gids; the scan stays in
        // the array whatever the layer claims.
        for (const std::uint32_t gid : layer.tiles)
            if (gid != 0 && (gid & GID_MASK) >= static_cast<std::uint32_t>(tileset->firstGid))
                return true;
    }
    return false;
}

// True when every visible layer holds a tile of some tileset; otherwise the
// name of the first layer that does not.
bool checkLayers(TMXMapInfo* info, std::string& failing)
{
    if (!info || info->getLayers().empty())
        return false;
    for (TMXLayerInfo* layer : info->getLayers()) {
        if (!layer || !layer->visible)
            continue;
        if (info->getTilesets().empty() || !layerHasTileOf(*layer, info->getTilesets())) {
            failing = layer->name;
            return false;
        }
    }
    return true;
}

// The map file is read when the node is made; maps are always plain files.
const Field<Node> MapFields[] = {
    {nodeRow(FieldKind::Resource, "FileData")
         .table(csb::GameMapOptions::VT_FILEDATA)
         .resourceRule(ResourceTypeRule::Ignored)
         .flags(WrittenOnly),
     nullptr},
};

} // namespace

GameMapReader::GameMapReader() : FieldNodeReader(MapFields, nodeOptionsAt(csb::GameMapOptions::VT_NODEOPTIONS)) {}

Node* GameMapReader::createNodeWithFlatBuffers(const fb::Table* table)
{
    const auto* options = verifiedOptions<csb::GameMapOptions>(table);
    if (!options)
        return nullptr;
    const csb::ResourceData* file = options->fileData();
    const std::string path = pathOf(file);
    if (!file || file->resourceType() != 0 || !isUsableFile(path)) {
        Node* node = Node::create();
        setPropsWithFlatBuffers(node, table);
        return node;
    }
    std::string failing;
    if (checkLayers(TMXMapInfo::create(path), failing)) {
        TMXTiledMap* map = TMXTiledMap::create(path);
        if (map) {
            const Size size = map->getContentSize();
            setPropsWithFlatBuffers(map, table);
            map->setContentSize(size);
        }
        return map;
    }
    // A map file that does not parse fails the check like a map without
    // layers.
    Node* node = Node::create();
    setPropsWithFlatBuffers(node, table);
    Label* label = Label::create();
    char text[512];
    std::snprintf(text, sizeof text, "Some error of gid are in TMX Layer '%s'", failing.c_str());
    label->setString(text);
    node->setScale(1.0f);
    node->addChild(label);
    return node;
}

} // namespace ge::studio
