#pragma once
// The scene-file entry a studio component reads itself from: a JSON object,
// or a node of a binary scene with the loader that holds it. The members the
// components share (class, name, file data) are read here for both roads.
#include <rapidjson/fwd.h>

#include <string>

namespace ge::studio {

class StudioBinLoader;
struct stExpBinNode;

struct ComponentSourceData {
    const rapidjson::Value* json = nullptr;
    stExpBinNode* node = nullptr;
    StudioBinLoader* loader = nullptr;
};

// The shared members of one component entry; a binary member is present when
// the entry has that many members, a JSON one when it is there and not null.
struct ComponentEntry {
    bool binary = false;
    bool hasClassName = false;
    std::string className;
    bool hasName = false;
    std::string name;
    bool hasFileData = false;
    bool hasPath = false;
    std::string path;
    bool hasPlistFile = false;
    std::string plistFile;
    int resourceType = -1;
};

// False when the record holds neither road. fileDataPosition is the binary
// member position of the file data (its JSON key is always "fileData").
bool readComponentEntry(const ComponentSourceData* data, int fileDataPosition, ComponentEntry* entry);

// One more member of the entry: the JSON member as text (numbers in decimal)
// or the binary member at the position; false when absent.
bool readComponentText(const ComponentSourceData& data, const char* key, int position, std::string* text);

// The full path of a file named by a scene file, or "" (logged) for a name
// that would leave the resource folders (absolute, or climbing with "..").
std::string fullPathOfSceneResource(const std::string& name);

} // namespace ge::studio
