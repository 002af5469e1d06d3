/*
 * A component that carries one node, such as a sprite, tile map or particle system, and puts it
 * under its owner. The node is either given by the caller or made from a file named in a scene's
 * component entry. It is held with a reference of its own and added to the owner as soon as the
 * component is added or entered, unless it already has a parent.
 */
#include "engine/editor-support/studio/ComRender.h"

#include "engine/editor-support/studio/ComponentSourceData.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text-particles-maps/ParticleSystemQuad.h"
#include "engine/text-particles-maps/TMXTiledMap.h"

namespace ge::studio {

const char* const ComRender::ComponentName = "GEComRender";

namespace {

// Ties the type name to createInstance while static objects are set up. This name is the factory's
// and differs from ComponentName, which is the default name of an instance.
const ObjectFactory::TypeEntry registration("ComRender", &ComRender::createInstance);

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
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
    return initAndAutorelease(new (std::nothrow) ComRender(), [node, name](ComRender* c) {
        // The node is set before init runs. A null name keeps the default from the constructor.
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
    // Gives back the reference that setNode took through assignRetained.
    if (_render)
        _render->release();
}

void ComRender::setNode(Node* node)
{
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
    // Both this and onAdd try to attach, and the parent test makes the second attempt harmless.
    attachToOwner();
}

void ComRender::onAdd()
{
    attachToOwner();
}

bool ComRender::readEditorData(void* data)
{
    ComponentEntry entry;
    if (!readComponentEntry(static_cast<ComponentSourceData*>(data), 4, &entry))
        return false;
    const bool hasPath = entry.hasPath && !entry.path.empty();
    const bool hasPlist = entry.hasPlistFile && !entry.plistFile.empty();
    // An entry needs a class name, file data and at least one path that is not empty.
    if (!entry.hasClassName || !entry.hasFileData || (!hasPath && !hasPlist))
        return false;
    _name = entry.hasName ? entry.name : entry.className;

    const std::string filePath = hasPath ? fullPathOfSceneResource(entry.path) : std::string();
    const std::string plistPath = hasPlist ? fullPathOfSceneResource(entry.plistFile) : std::string();
    // Only a path that was given has to resolve, so an entry with just a plist is not refused for
    // lacking an image path.
    if ((hasPath && filePath.empty()) || (hasPlist && plistPath.empty()))
        return false;
    // The new node is made before the old one is let go, so a failed read leaves the present node
    // in place.
    Node* node = createFromFile(entry, filePath, plistPath);
    if (!node)
        return false;
    setNode(node);
    return true;
}

Node* ComRender::createFromFile(const ComponentEntry& entry, const std::string& filePath, const std::string& plistPath)
{
    const std::string& kind = entry.className;
    // Type 1 takes a frame from a sprite sheet and type 0 loads a file directly. Other types, and
    // kinds that don't match, give null, which readEditorData reports as false.
    if (entry.resourceType == 1) {
        const std::size_t plist = plistPath.find(".plist");
        if (kind != "GESprite" || plist == std::string::npos)
            return nullptr;
        // The sheet's image is expected beside its plist under the same name: "ui/icons.plist"
        // leads to "ui/icons.png". The frames must be in the cache before the sprite is looked up
        // by frame name.
        const std::string imagePath = plistPath.substr(0, plist) + ".png";
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, imagePath);
        return Sprite::createWithSpriteFrameName(filePath);
    }
    if (entry.resourceType != 0)
        return nullptr;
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
    if (kind == "GEArmature" || kind == "GUIComponent") {
        // Armatures and studio layouts have no node kind in this engine yet.
        log("ComRender: %s components are not supported yet; %s skipped", kind.c_str(), filePath.c_str());
        return nullptr;
    }
    return nullptr;
}

} // namespace ge::studio
