/*
 * Reads a component's scene entry into one ComponentEntry, whether it comes from JSON or from
 * binary nodes, so the components need not know the format. JSON fields are found by key, binary
 * ones by position among the node's children. The has flags record which fields were present, and
 * callers check them before using the texts. File names then go through fullPathOfSceneResource.
 */
#include "engine/editor-support/studio/components/ComponentSourceData.h"

#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"

#include <rapidjson/document.h>

#include <cstdlib>

namespace ge::studio {

namespace {

// The member at a position of a binary object node, or null.
const stExpBinNode* memberAt(const stExpBinNode* object, StudioBinLoader* loader, int position)
{
    // The position is checked first, since getChildArray vouches only for getChildNum() records.
    if (!object || position < 0 || position >= object->getChildNum())
        return nullptr;
    const stExpBinNode* members = object->getChildArray(loader);
    return members ? &members[position] : nullptr;
}

// Gives scalars as text, as binary entries do: 7 becomes "7", 1.5 becomes "1.500000" and true
// becomes "1". Other kinds return false and leave the text untouched.
bool jsonText(const rapidjson::Value& object, const char* key, std::string* text)
{
    const rapidjson::Value& value = JsonValueHelper::getInstance()->getSubValue(object, key);
    if (value.IsString())
        *text = value.GetString();
    else if (value.IsInt64())
        *text = std::to_string(value.GetInt64());
    else if (value.IsNumber())
        *text = std::to_string(value.GetDouble());
    else if (value.IsBool())
        *text = value.GetBool() ? "1" : "0";
    else
        return false;
    return true;
}

void readJsonEntry(const rapidjson::Value& json, ComponentEntry* entry)
{
    entry->hasClassName = jsonText(json, "classname", &entry->className);
    entry->hasName = jsonText(json, "name", &entry->name);
    JsonValueHelper* helper = JsonValueHelper::getInstance();
    const rapidjson::Value& file = helper->getSubValue(json, "fileData");
    if (!file.IsObject())
        return;
    entry->hasFileData = true;
    entry->hasPath = jsonText(file, "path", &entry->path);
    entry->hasPlistFile = jsonText(file, "plistFile", &entry->plistFile);
    // A missing type reads as -1, which fails the components' test for 0.
    entry->resourceType = helper->getIntValue(file, "resourceType", -1);
}

void readBinaryEntry(const stExpBinNode* node, StudioBinLoader* loader, int fileDataPosition, ComponentEntry* entry)
{
    if (const stExpBinNode* member = memberAt(node, loader, 1)) {
        entry->hasClassName = true;
        entry->className = member->getValue(loader);
    }
    if (const stExpBinNode* member = memberAt(node, loader, 2)) {
        entry->hasName = true;
        entry->name = member->getValue(loader);
    }
    const stExpBinNode* file = memberAt(node, loader, fileDataPosition);
    // File data whose children do not fit the buffer is treated as absent.
    if (!file || !file->getChildArray(loader))
        return;
    entry->hasFileData = true;
    if (const stExpBinNode* path = memberAt(file, loader, 0)) {
        entry->hasPath = true;
        entry->path = path->getValue(loader);
    }
    if (const stExpBinNode* plist = memberAt(file, loader, 1)) {
        entry->hasPlistFile = true;
        entry->plistFile = plist->getValue(loader);
    }
    if (const stExpBinNode* type = memberAt(file, loader, 2))
        entry->resourceType = std::atoi(type->getValue(loader));
}

} // namespace

bool readComponentEntry(const ComponentSourceData* data, int fileDataPosition, ComponentEntry* entry)
{
    *entry = ComponentEntry();
    // True only means that a source was there to read; which fields it held is told by the flags.
    if (!data)
        return false;
    // JSON wins when both sources are given.
    if (data->json) {
        readJsonEntry(*data->json, entry);
        return true;
    }
    if (!data->node || !data->loader)
        return false;
    entry->binary = true;
    readBinaryEntry(data->node, data->loader, fileDataPosition, entry);
    return true;
}

bool readComponentText(const ComponentSourceData& data, const char* key, int position, std::string* text)
{
    // The key serves JSON and the position serves binary, so callers must pass a matching pair.
    if (data.json)
        return jsonText(*data.json, key, text);
    const stExpBinNode* member = data.loader ? memberAt(data.node, data.loader, position) : nullptr;
    if (!member)
        return false;
    *text = member->getValue(data.loader);
    return true;
}

std::string fullPathOfSceneResource(const std::string& name)
{
    // Checked before the lookup, so a name that leaves the resource folders never reaches
    // FileUtils; the empty result makes the caller refuse the entry.
    if (!isContainedResourceName(name)) {
        log("studio scene: the file name \"%s\" leaves the resource folders", name.c_str());
        return std::string();
    }
    return FileUtils::getInstance()->fullPathForFilename(name);
}

} // namespace ge::studio
