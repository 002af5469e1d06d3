#pragma once
// What the node-kind readers share: the singleton shape every reader has, and
// the file reference ("FileData") most option tables carry.
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/foundation/Ref.h"

#include <new>
#include <string>

namespace tinyxml2 {
class XMLElement;
}
namespace ge {
class SpriteFrame;
}

namespace ge::studio {

// A reader lives from first use to the end of the process.
template <class Self>
class SingletonReader : public Ref, public NodeReaderProtocol {
public:
    static Self* getInstance()
    {
        static Self* instance = new (std::nothrow) Self();
        return instance;
    }
    static Ref* createInstance() { return getInstance(); }
};

struct ResourceRef {
    std::string path;
    std::string plist;
    int type = 0;
};

// How a converter reads the "Type" of a file reference.
enum class ResourceTypeRule {
    Serializer, // the layout serializer's rule; sheet frames note their sheet
    Ignored, // always a file of its own
    Model, // "Normal" 1, "Default" 0, anything else keeps the value
};

// "Path", "Plist" and "Type" of a file reference element.
ResourceRef readResource(const tinyxml2::XMLElement* element, ResourceTypeRule rule, ResourceRef start = {});
// The first child element of that name as a file reference; the default one
// when there is none (the last of several wins).
ResourceRef readResourceChild(const tinyxml2::XMLElement* parent, const char* name, ResourceTypeRule rule);
flatbuffers::Offset<csb::ResourceData> writeResource(flatbuffers::FlatBufferBuilder& builder, const ResourceRef& ref);

std::string pathOf(const csb::ResourceData* data);
// A file a layout names is used only when it lies inside the resource search
// paths and exists there; a refused name is logged.
bool isUsableFile(const std::string& path);
// One log line for a file or frame a layout names that is not there (once
// for each name, however many entries name it).
void reportMissing(const char* kind, const std::string& name);
// A frame of the loaded sheets; a missing one is reported.
SpriteFrame* findSpriteFrame(const std::string& name);

// The common node options of a kind's table, applied by the node reader.
void applyNodeOptions(Node* node, const csb::WidgetOptions* options);

} // namespace ge::studio
