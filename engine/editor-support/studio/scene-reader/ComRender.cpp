/*
 * Holds the node that shows a scene object, and can make that node from an entry of a studio
 * scene. readEditorData checks the entry, resolves its paths and lets createFromFile choose a
 * loader from the class text and resource type; setNode then stores the result with a reference.
 * Making and attaching are separate steps: the node goes under the owner in onAdd or onEnter. The
 * loop check stands in both setNode and onAdd because node and owner can arrive in either order.
 */
#include "engine/editor-support/studio/scene-reader/ComRender.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/components/ComponentSourceData.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/foundation/FileUtils.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/widgets/Widget.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ge::studio {

const char* const ComRender::ComponentName = "GEComRender";

namespace {

const ObjectFactory::TypeEntry registration("ComRender", &ComRender::createInstance);

// Case-sensitive, and the part may stand anywhere in the text. That allows a test for ".pvr.gez",
// which lowerExtension would cut down to ".gez".
bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The file path's text from its last dot, lower-cased ("" without a dot).
std::string lowerExtension(const std::string& path)
{
    // "ui/Hero.ExportJson" gives ".exportjson". In "a.b/hero" the last dot belongs to the folder,
    // so the result is ".b/hero", which matches no extension tested here.
    const std::size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The member of a binary object node with the name, or null.
const stExpBinNode* binaryMember(const stExpBinNode* object, const StudioBinLoader& loader, const char* name)
{
    // A null object, or one without a child array, leaves members null and the loop condition ends
    // the search at once, so callers can pass on a failed lookup.
    const stExpBinNode* members = object ? object->getChildArray(&loader) : nullptr;
    for (int i = 0; members && i < object->getChildNum(); ++i)
        if (const char* memberName = members[i].getName(&loader); memberName && std::strcmp(memberName, name) == 0)
            return &members[i];
    return nullptr;
}

// The name of the first armature an export holds; false when the file does
// not read as one.
bool firstArmatureName(const std::string& filePath, const std::string& extension, std::string* name)
{
    if (extension == ".json" || extension == ".exportjson") {
        const std::string text = FileUtils::getInstance()->getStringFromFile(filePath);
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
        if (document.HasParseError()) {
            log("read json file[%s] error!\n", filePath.c_str());
            return false;
        }
        // rapidjson asserts when HasMember is called on a value that is not an object, or when an
        // element is taken past an array's end, so the shape is tested before it is read.
        if (!document.IsObject() || !document.HasMember("armature_data"))
            return false;
        const rapidjson::Value& armatures = document["armature_data"];
        if (!armatures.IsArray() || armatures.Empty() || !armatures[0].IsObject() || !armatures[0].HasMember("name") ||
            !armatures[0]["name"].IsString())
            return false;
        *name = armatures[0]["name"].GetString();
        return true;
    }
    // The binary form of the same export.
    const Data bytes = FileUtils::getInstance()->getDataFromFile(filePath);
    StudioBinLoader loader;
    if (bytes.isNull() || !loader.loadBinaryBuffer(reinterpret_cast<const char*>(bytes.getBytes()),
                                                   static_cast<std::size_t>(bytes.getSize())))
        return false;
    const stExpBinNode* root = loader.getRootNode();
    if (!root || root->getType(&loader) != kBinaryObject)
        return false;
    const stExpBinNode* armatures = binaryMember(root, loader, "armature_data");
    const stExpBinNode* first = armatures && armatures->getChildNum() > 0 ? armatures->getChildArray(&loader) : nullptr;
    const stExpBinNode* members = first ? first->getChildArray(&loader) : nullptr;
    for (int i = 0; members && i < first->getChildNum(); ++i) {
        const char* memberName = members[i].getName(&loader);
        const char* value = members[i].getValue(&loader);
        if (memberName && std::strcmp(memberName, "name") == 0 && value && *value) {
            *name = value;
            return true;
        }
    }
    return false;
}

} // namespace

ComRender::ComRender()
{
    _name = ComponentName;
}

ComRender* ComRender::create()
{
    return initAndAutorelease(new (std::nothrow) ComRender(), [](ComRender* c) { return c->init(); });
}

ComRender* ComRender::create(Node* node, const char* name)
{
    // A fresh component has no owner, so setNode cannot run its loop check here; onAdd makes up
    // for that. A null name keeps ComponentName from the constructor.
    return initAndAutorelease(new (std::nothrow) ComRender(), [node, name](ComRender* c) {
        c->setNode(node);
        if (name)
            c->_name = name;
        return c->init();
    });
}

Ref* ComRender::createInstance()
{
    return create();
}

ComRender::~ComRender()
{
    if (_render)
        _render->release();
}

// The owner holds the component: a render node that holds the owner (the
// owner itself, or a node above it) would close a loop that nothing frees.
void ComRender::setNode(Node* node)
{
    // A refused node leaves the present one in place. Null passes the check and clears the member,
    // which is how the scene reader takes the node out of its component.
    if (node && _owner && node->holds(_owner)) {
        logOnce("ComRender: a render node that holds the component's owner is refused");
        return;
    }
    assignRetained(_render, node);
}

void ComRender::attachToOwner()
{
    // A node already placed (by the scene reader, say) stays where it is.
    if (_owner && _render && !_render->getParent())
        _owner->addChild(_render);
}

void ComRender::onEnter()
{
    // Catches a node set after the component joined its owner, since setNode itself attaches
    // nothing.
    attachToOwner();
}

void ComRender::onAdd()
{
    // Must run before attachToOwner: a node that holds the owner may be parentless, being the top
    // of the tree, and would then be added beneath itself.
    if (_render && _owner && _render->holds(_owner)) {
        logOnce("ComRender: a render node that holds the component's new owner is let go");
        assignRetained(_render, static_cast<Node*>(nullptr));
    }
    attachToOwner();
}

bool ComRender::readEditorData(void* data)
{
    ComponentEntry entry;
    if (!readComponentEntry(static_cast<ComponentSourceData*>(data), 4, &entry))
        return false;
    const bool hasPath = entry.hasPath && !entry.path.empty();
    const bool hasPlist = entry.hasPlistFile && !entry.plistFile.empty();
    if (!entry.hasClassName || !entry.hasFileData || (!hasPath && !hasPlist))
        return false;
    _name = entry.hasName ? entry.name : entry.className;

    const std::string filePath = hasPath ? fullPathOfSceneResource(entry.path) : std::string();
    const std::string plistPath = hasPlist ? fullPathOfSceneResource(entry.plistFile) : std::string();
    // A path the entry gives has to resolve: with both given, one failure rejects the entry even
    // if the other was found.
    if ((hasPath && filePath.empty()) || (hasPlist && plistPath.empty()))
        return false;
    Node* node = createFromFile(entry, filePath, plistPath);
    if (!node)
        return false;
    setNode(node);
    std::string movement;
    // The starting movement matters for armatures alone. A missing or empty action name starts
    // nothing, and the read still succeeds.
    if (auto* armature = dynamic_cast<Armature*>(node);
        armature && armature->getAnimation() &&
        readComponentText(*static_cast<ComponentSourceData*>(data), "selectedactionname", 6, &movement) &&
        !movement.empty())
        armature->getAnimation()->play(movement, -1, -1);
    return true;
}

Node* ComRender::createFromFile(const ComponentEntry& entry, const std::string& filePath, const std::string& plistPath)
{
    const std::string& kind = entry.className;
    if (entry.resourceType == 1) {
        // Resource type 1 is a sprite from a frame sheet. Without a plist path the string is
        // empty, find gives npos and the result is null.
        const std::size_t plist = plistPath.find(".plist");
        if (kind != "GESprite" || plist == std::string::npos)
            return nullptr;
        // The image is expected beside the plist under the same name: "ui/hero.plist" gives
        // "ui/hero.png".
        const std::string imagePath = plistPath.substr(0, plist) + ".png";
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, imagePath);
        return Sprite::createWithSpriteFrameName(filePath);
    }
    if (entry.resourceType != 0)
        return nullptr;
    // For type 0 the class text picks the loader and the path must fit it; an entry with a plist
    // alone arrives with an empty filePath and gets null.
    if (kind == "GESprite")
        return contains(filePath, ".png") || contains(filePath, ".pvr.gez") ? Sprite::create(filePath) : nullptr;
    if (kind == "GETMXTiledMap")
        return contains(filePath, ".tmx") ? TMXTiledMap::create(filePath) : nullptr;
    if (kind == "GEParticleSystemQuad") {
        ParticleSystemQuad* particles = contains(filePath, ".plist") ? ParticleSystemQuad::create(filePath) : nullptr;
        if (particles)
            particles->setPosition(0, 0);
        return particles;
    }
    const std::string extension = lowerExtension(filePath);
    if (kind == "GEArmature") {
        std::string name;
        // The extension is tested first because firstArmatureName treats whatever is not JSON as
        // binary.
        if ((extension != ".json" && extension != ".exportjson" && extension != ".csb") ||
            !firstArmatureName(filePath, extension, &name))
            return nullptr;
        // Armature::create goes by name and not by path, so the file's data must be registered
        // first and the name read from the file beforehand.
        ArmatureDataManager::getInstance()->addArmatureFileInfo(filePath);
        return Armature::create(name);
    }
    if (kind == "GUIComponent") {
        if (extension == ".json" || extension == ".exportjson")
            return GUIReader::getInstance()->widgetFromJsonFile(filePath);
        if (extension == ".csb")
            return GUIReader::getInstance()->widgetFromBinaryFile(filePath);
    }
    return nullptr;
}

} // namespace ge::studio
