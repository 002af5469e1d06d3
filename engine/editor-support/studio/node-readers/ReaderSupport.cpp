/*
 * Helpers the node readers share on both sides of a conversion. For writing, they gather a file
 * reference from XML and store it as a table; for loading, they turn stored names into usable
 * files or sprite frames. A name that cannot be used gives false or null, and the caller decides
 * how to go on without it.
 */
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"

#include <tinyxml2.h>

namespace ge::studio {

ResourceRef readResource(const tinyxml2::XMLElement* element, ResourceTypeRule rule, ResourceRef ref)
{
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        if (xml::named(a, "Path")) {
            ref.path = a->Value();
        } else if (xml::named(a, "Plist")) {
            ref.plist = a->Value();
        } else if (xml::named(a, "Type")) {
            const std::string type = a->Value();
            // Under the Ignored rule neither branch runs, so the type passed in stays.
            if (rule == ResourceTypeRule::Serializer)
                ref.type = LayoutXmlSerializer::getInstance()->resourceTypeOf(a->Value());
            else if (rule == ResourceTypeRule::Model && (type == "Normal" || type == "Default"))
                ref.type = type == "Normal" ? 1 : 0;
        }
    }
    // Waits until the loop ends because "Type" may stand before "Plist" in the element, and the
    // sheet's name would still be missing.
    if (rule == ResourceTypeRule::Serializer && ref.type == 1)
        LayoutXmlSerializer::getInstance()->addTexture(ref.plist);
    return ref;
}

ResourceRef readResourceChild(const tinyxml2::XMLElement* parent, const char* name, ResourceTypeRule rule)
{
    ResourceRef ref;
    // Each result is the start of the next read, so values carry over: a first child with a plist
    // and a second with only a path give the second path with the first plist.
    for (const tinyxml2::XMLElement* child = parent->FirstChildElement(name); child;
         child = child->NextSiblingElement(name))
        ref = readResource(child, rule, ref);
    return ref;
}

flatbuffers::Offset<csb::ResourceData> writeResource(flatbuffers::FlatBufferBuilder& builder, const ResourceRef& ref)
{
    // Both strings must exist before the table is begun, since FlatBuffers forbids creating a
    // string inside an open table.
    auto path = builder.CreateString(ref.path);
    auto plist = builder.CreateString(ref.plist);
    return csb::CreateResourceData(builder, path, plist, ref.type);
}

std::string pathOf(const csb::ResourceData* data)
{
    return data && data->path() ? data->path()->str() : std::string();
}

bool isUsableFile(const std::string& path)
{
    // An empty name is refused without a log line; pathOf gives one for an absent reference.
    if (path.empty())
        return false;
    // Tested before the lookup, so a name outside the resource folders is never searched for.
    if (!isContainedResourceName(path)) {
        log("Layout names a file outside the resource folders: %s", path.c_str());
        return false;
    }
    if (FileUtils::getInstance()->isFileExist(path))
        return true;
    reportMissing("file", path);
    return false;
}

void reportMissing(const char* kind, const std::string& name)
{
    logOnce("Layout names a %s that is not found: %s", kind, name.c_str());
}

SpriteFrame* findSpriteFrame(const std::string& name)
{
    SpriteFrame* frame = name.empty() ? nullptr : SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame && !name.empty())
        reportMissing("sprite frame", name);
    return frame;
}

void applyNodeOptions(Node* node, const csb::WidgetOptions* options)
{
    NodeReader::getInstance()->setPropsWithFlatBuffers(node, reinterpret_cast<const flatbuffers::Table*>(options));
}

} // namespace ge::studio
