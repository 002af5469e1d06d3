/*
 * Builds the nodes a bone can show and switches between them. Display data goes into a list entry,
 * the builder makes the matching node, and choosing an index sends the entry through showDisplay,
 * which makes its node, type and collider detector the current ones. refreshDisplay then moves or
 * steps the shown node and recomputes its collision outlines. Entries own their node, data and
 * detector by reference count; the manager adds one reference on the shown node but keeps plain
 * pointers to the current entry and the bone.
 */
#include "engine/editor-support/studio/armature/DisplayManager.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/ColliderDetector.h"
#include "engine/editor-support/studio/armature/Skin.h"
#include "engine/editor-support/studio/armature/data/TransformMath.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"
#include "engine/particle2d/ParticleSystemQuad.h"

#include <new>

namespace ge::studio {

namespace {

// Swaps a retained pointer. The new value is retained before the old one is released, so it
// survives even when the old object held the last other reference to it. Either side may be null.
template <class T>
void replace(T*& field, T* value)
{
    if (field == value)
        return;
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}

// A private copy of the data in a record of its own kind.
DisplayData* copyOf(const DisplayData* data)
{
    DisplayData* made = nullptr;
    switch (data->displayType) {
    case kDisplaySprite: made = SpriteDisplayData::create(); break;
    case kDisplayArmature: made = ArmatureDisplayData::create(); break;
    case kDisplayParticle: made = ParticleDisplayData::create(); break;
    default: made = DisplayData::create(); break;
    }
    if (made)
        made->copy(data);
    return made;
}

// The particle system is drawn by the armature: out of the tree, but with
// the armature as its parent pointer so its world transform follows.
void adoptParticles(Bone* bone, Node* particles)
{
    particles->removeFromParent();
    particles->cleanup();
    if (bone->getArmature())
        particles->setParent(bone->getArmature());
}

// Whether the node holds the bone: as a child, through what the bones below
// it show, or as the armature that keeps it. Showing it on the bone would
// make every walk through it (colour, update, draw) endless. The walk goes
// down what the node holds, as the colour given to the node does.
bool nestsInItself(const Node* node, const Bone* bone)
{
    if (!node || !bone || !node->holds(bone))
        return false;
    log("Bone: %s cannot show %s, which holds it", bone->getName().c_str(), node->getName().c_str());
    return true;
}

} // namespace

// --- DecorativeDisplay

DecorativeDisplay* DecorativeDisplay::create()
{
    auto* display = new (std::nothrow) DecorativeDisplay();
    if (display)
        display->autorelease();
    return display;
}

DecorativeDisplay::~DecorativeDisplay()
{
    if (_display)
        _display->release();
    if (_displayData)
        _displayData->release();
    if (_colliderDetector)
        _colliderDetector->release();
}

void DecorativeDisplay::setDisplay(Node* display)
{
    replace(_display, display);
}

void DecorativeDisplay::setDisplayData(DisplayData* data)
{
    replace(_displayData, data);
}

void DecorativeDisplay::setColliderDetector(ColliderDetector* detector)
{
    replace(_colliderDetector, detector);
}

// --- DisplayManager

DisplayManager* DisplayManager::create(Bone* bone)
{
    auto* manager = new (std::nothrow) DisplayManager();
    if (!manager)
        return nullptr;
    manager->init(bone);
    manager->autorelease();
    return manager;
}

DisplayManager::~DisplayManager()
{
    // The shown node has a reference of its own besides its entry's, so it is still valid below
    // after the entries are gone.
    _decorativeDisplays.clear();
    if (_displayNode) {
        _displayNode->removeFromParentAndCleanup(true);
        _displayNode->release();
    }
}

bool DisplayManager::init(Bone* bone)
{
    // Set before the list is built, because every node built below is given this bone.
    _bone = bone;
    buildDisplayList(bone ? bone->getBoneData() : nullptr);
    return true;
}

void DisplayManager::buildDisplayList(BoneData* boneData)
{
    _decorativeDisplays.clear();
    if (!boneData)
        return;
    for (DisplayData* data : boneData->displays) {
        DecorativeDisplay* entry = DecorativeDisplay::create();
        if (!entry)
            continue;
        // The entry shares the bone data's record here instead of copying it. It must be set
        // before buildDisplay, which reads the type and name from the entry.
        entry->setDisplayData(data);
        DisplayBuilder::buildDisplay(_bone, entry);
        _decorativeDisplays.pushBack(entry);
    }
}

DecorativeDisplay* DisplayManager::getDisplayAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _decorativeDisplays.size())
        return nullptr;
    return _decorativeDisplays.at(static_cast<std::size_t>(index));
}

// A negative index appends as well as one past the end, and the new entry lands at the end, not at
// the index asked for: with two entries, index 7 yields entry 2.
DecorativeDisplay* DisplayManager::entryForIndex(int index)
{
    if (DecorativeDisplay* entry = getDisplayAt(index))
        return entry;
    DecorativeDisplay* entry = DecorativeDisplay::create();
    if (entry)
        _decorativeDisplays.pushBack(entry);
    return entry;
}

// Shows the entry again when its content was replaced while it was current. Without the reset to
// -1, changeDisplayWithIndex would see an unchanged index and return, leaving the old node on
// show.
void DisplayManager::showAddedAt(int index)
{
    if (index == _displayIndex) {
        _displayIndex = -1;
        changeDisplayWithIndex(index, false);
    }
}

void DisplayManager::addDisplay(DisplayData* displayData, int index)
{
    if (!displayData)
        return;
    DecorativeDisplay* entry = entryForIndex(index);
    if (!entry)
        return;
    DisplayBuilder::installDisplay(_bone, entry, displayData);
    showAddedAt(index);
}

void DisplayManager::addDisplay(Node* display, int index)
{
    // Held before any step: taking a particle system out of its parent frees
    // one nothing else holds, and the entry takes it only at the end.
    const KeepAlive keep(display);
    // Tested before entryForIndex, so a refused node does not leave an empty entry at the end of
    // the list.
    if (!display || nestsInItself(display, _bone))
        return;
    DecorativeDisplay* entry = entryForIndex(index);
    if (!entry)
        return;
    DisplayData* data = nullptr;
    if (auto* skin = dynamic_cast<Skin*>(display)) {
        skin->setBone(_bone);
        auto* spriteData = SpriteDisplayData::create();
        data = spriteData;
        DisplayBuilder::prepareSkin(_bone, entry, skin->getDisplayName(), skin);
        // The rest transform comes from this entry's data, else from the
        // nearest earlier entry that has sprite data.
        const SpriteDisplayData* source = dynamic_cast<SpriteDisplayData*>(entry->getDisplayData());
        // The entry still has its previous data here, as the new record is set only at the end.
        // For an entry just appended as the fourth, the search starts at index 2 and goes down to
        // 0; for the first entry it starts at -1 and does not run.
        for (int i = static_cast<int>(_decorativeDisplays.size()) - 2; !source && i >= 0; --i)
            source =
                dynamic_cast<SpriteDisplayData*>(_decorativeDisplays.at(static_cast<std::size_t>(i))->getDisplayData());
        if (source) {
            // Copied by value because source may point at the entry's old record, which
            // setDisplayData below can free. The skin and its new record get the same rest
            // transform.
            BaseData skinData;
            skinData.copy(&source->skin);
            skin->setSkinData(skinData);
            if (spriteData)
                spriteData->skin.copy(&skinData);
        } else {
            skin->setSkinData(BaseData());
        }
    } else if (dynamic_cast<ParticleSystemQuad*>(display)) {
        data = ParticleDisplayData::create();
        if (_bone)
            adoptParticles(_bone, display);
    } else if (auto* armature = dynamic_cast<Armature*>(display)) {
        data = ArmatureDisplayData::create();
        if (data)
            data->displayName = armature->getName();
        armature->setParentBone(_bone);
    } else {
        data = DisplayData::create();
    }
    // Node and data must both be in place before showAddedAt, since showDisplay takes the node and
    // its type from the entry.
    entry->setDisplay(display);
    entry->setDisplayData(data);
    showAddedAt(index);
}

void DisplayManager::removeDisplay(int index)
{
    if (!getDisplayAt(index))
        return;
    if (index == _displayIndex) {
        // Must come before the erase: _currentDisplay is not retained, and showDisplay still reads
        // the old entry to switch its detector off.
        setCurrentDisplay(nullptr);
        _displayIndex = -1;
    }
    _decorativeDisplays.erase(static_cast<std::size_t>(index));
}

void DisplayManager::changeDisplayWithIndex(int index, bool force)
{
    // Recorded even when the index turns out unchanged or refused. The flag does not alter the
    // switch below; it is only kept for isForceChangeDisplay.
    _forceChangeDisplay = force;
    // Key frames come from files: an index past the list hides.
    if (index >= static_cast<int>(_decorativeDisplays.size()))
        index = -1;
    if (index == _displayIndex)
        return;
    if (index < 0) {
        _displayIndex = index;
        if (_displayNode) {
            _displayNode->removeFromParentAndCleanup(true);
            setCurrentDisplay(nullptr);
        }
        return;
    }
    // A refused display leaves the index as it was: asked again once the
    // display no longer holds the bone, it is shown.
    DecorativeDisplay* entry = _decorativeDisplays.at(static_cast<std::size_t>(index));
    if (nestsInItself(entry->getDisplay(), _bone))
        return;
    _displayIndex = index;
    showDisplay(entry);
}

void DisplayManager::changeDisplayWithName(const std::string& name, bool force)
{
    for (std::size_t i = 0; i < _decorativeDisplays.size(); ++i) {
        DisplayData* data = _decorativeDisplays.at(i)->getDisplayData();
        // The first entry with the name wins when several share it. An unknown name leaves the
        // shown display and the force flag as they are.
        if (data && data->displayName == name) {
            changeDisplayWithIndex(static_cast<int>(i), force);
            return;
        }
    }
}

void DisplayManager::setCurrentDisplay(DecorativeDisplay* display)
{
    // The display may have come to hold this bone since it was added: it is
    // refused and what was shown stays.
    if (!display || !nestsInItself(display->getDisplay(), _bone))
        showDisplay(display);
}

// Makes the entry current, or shows nothing when it is null. The old detector goes off before the
// new one goes on, so showing the same entry again ends with its detector active.
void DisplayManager::showDisplay(DecorativeDisplay* display)
{
    if (_currentDisplay && _currentDisplay->getColliderDetector())
        _currentDisplay->getColliderDetector()->setActive(false);
    _currentDisplay = display;
    if (display && display->getColliderDetector())
        display->getColliderDetector()->setActive(true);

    // The field is cleared first, so the manager reports no node while the old one is being
    // detached. The release pairs with the retain below; if the same entry is shown again, the
    // entry's own reference keeps the node alive.
    if (Node* old = _displayNode) {
        _displayNode = nullptr;
        if (_bone && dynamic_cast<Armature*>(old))
            _bone->setChildArmature(nullptr);
        old->removeFromParentAndCleanup(true);
        old->release();
    }

    _displayNode = display ? display->getDisplay() : nullptr;
    if (!_displayNode) {
        _displayType = kNoDisplay;
        return;
    }
    if (auto* armature = dynamic_cast<Armature*>(_displayNode)) {
        if (_bone) {
            _bone->setChildArmature(armature);
            armature->setParentBone(_bone);
        }
    } else if (auto* particles = dynamic_cast<ParticleSystemQuad*>(_displayNode)) {
        // The emitter starts afresh each time it is shown, not from where it was when hidden.
        particles->resetSystem();
    }
    // The bone's current colour and opacity are applied at once, so a node switched in midway
    // matches the bone's tint from the start.
    if (_bone) {
        _displayNode->setColor(_bone->getDisplayedColor());
        _displayNode->setOpacity(_bone->getDisplayedOpacity());
    }
    _displayNode->retain();
    // Visibility belongs to the manager, so a node switched in while the bone is hidden stays
    // hidden.
    _displayNode->setVisible(_visible);
    // The type comes from the entry's data, not from the node's class. refreshDisplay casts
    // without a check on this value, so a record of the armature kind must go with an Armature
    // node.
    _displayType = display->getDisplayData() ? display->getDisplayData()->displayType : kNoDisplay;
}

void DisplayManager::setVisible(bool visible)
{
    if (!_displayNode)
        return;
    _visible = visible;
    _displayNode->setVisible(visible);
}

// Only a visible sprite display can be hit; armatures, particles and plain nodes answer false.
bool DisplayManager::containPoint(const Vec2& point) const
{
    if (!_visible || _displayIndex < 0 || !_currentDisplay || !_currentDisplay->getDisplayData() ||
        _currentDisplay->getDisplayData()->displayType != kDisplaySprite || !_displayNode)
        return false;
    // A child with tag 0 is tested in place of the display node when there is one.
    Node* sprite = _displayNode->getChildByTag(0);
    return spriteContainsPoint(sprite ? sprite : _displayNode, point);
}

// This and the three getters below answer with zeros while nothing is shown.
Size DisplayManager::getContentSize() const
{
    return _displayNode ? _displayNode->getContentSize() : Size(0, 0);
}

Rect DisplayManager::getBoundingBox() const
{
    return _displayNode ? _displayNode->getBoundingBox() : Rect(0, 0, 0, 0);
}

Vec2 DisplayManager::getAnchorPoint() const
{
    return _displayNode ? _displayNode->getAnchorPoint() : Vec2(0, 0);
}

Vec2 DisplayManager::getAnchorPointInPoints() const
{
    return _displayNode ? _displayNode->getAnchorPointInPoints() : Vec2(0, 0);
}

// --- DisplayBuilder

void DisplayBuilder::installDisplay(Bone* bone, DecorativeDisplay* display, DisplayData* data)
{
    if (!display || !data)
        return;
    const int type = data->displayType;
    // Any other type returns before the entry is touched, so its data and node stay.
    if (type != kDisplaySprite && type != kDisplayArmature && type != kDisplayParticle)
        return;
    // Unlike buildDisplayList, the entry gets its own record, so later changes to the caller's
    // data do not reach it.
    display->setDisplayData(copyOf(data));
    buildDisplay(bone, display);
}

// Makes the node for the type in the entry's data and stores it in the entry. An entry without
// data, or with a type outside the three, keeps the node it had.
void DisplayBuilder::buildDisplay(Bone* bone, DecorativeDisplay* display)
{
    DisplayData* data = display ? display->getDisplayData() : nullptr;
    if (!data)
        return;
    switch (data->displayType) {
    case kDisplaySprite: buildSpriteDisplay(bone, display); break;
    case kDisplayArmature: display->setDisplay(Armature::create(data->displayName, bone)); break;
    case kDisplayParticle: buildParticleDisplay(bone, display); break;
    default: break;
    }
}

void DisplayBuilder::buildSpriteDisplay(Bone* bone, DecorativeDisplay* display)
{
    DisplayData* data = display->getDisplayData();
    const std::string texture = DisplayData::changeDisplayToTexture(data->displayName);
    // A name with an extension and without it name the same frame.
    Skin* skin = texture.empty() ? Skin::create() : Skin::createWithSpriteFrameName(texture + ".png");
    // Stored even when null, so a sprite that could not be made leaves the entry with no node.
    display->setDisplay(skin);
    if (!skin)
        return;
    skin->setBone(bone);
    prepareSkin(bone, display, data->displayName, skin);
    Armature* armature = bone ? bone->getArmature() : nullptr;
    if (!armature)
        return;
    const ArmatureData* armatureData = armature->getArmatureData();
    // Where the rest transform is kept depends on the data version: at 0.3 or above each sprite
    // display has its own, below that the bone's data serves. Version 0.2 therefore reads the bone
    // data and 1.0 the display's skin.
    if (armatureData && armatureData->dataVersion >= 0.3f) {
        if (auto* spriteData = dynamic_cast<SpriteDisplayData*>(data))
            skin->setSkinData(spriteData->skin);
    } else if (bone->getBoneData()) {
        skin->setSkinData(*bone->getBoneData());
    }
}

// Gives the skin the pivot of its texture data as anchor and the entry a detector for the
// texture's contours. A name with no texture data changes neither.
void DisplayBuilder::prepareSkin(Bone* bone, DecorativeDisplay* display, const std::string& displayName, Node* skin)
{
    TextureData* texture =
        ArmatureDataManager::getInstance()->getTextureData(DisplayData::changeDisplayToTexture(displayName));
    if (!texture || !skin)
        return;
    skin->setAnchorPoint(Vec2(texture->pivotX, texture->pivotY));
    if (!texture->contours.empty()) {
        // The detector is created inactive; showDisplay turns it on when this entry becomes
        // current.
        ColliderDetector* detector = ColliderDetector::create(bone);
        if (!detector)
            return;
        detector->addContours(texture->contours);
        display->setColliderDetector(detector);
    }
}

void DisplayBuilder::buildParticleDisplay(Bone* bone, DecorativeDisplay* display)
{
    // The display name is the particle file to load. If that fails, the entry is left with no
    // node.
    ParticleSystemQuad* particles = ParticleSystemQuad::create(display->getDisplayData()->displayName);
    if (particles && bone)
        adoptParticles(bone, particles);
    display->setDisplay(particles);
}

// Brings the shown node up to date with its bone. Particles and child armatures need dt on every
// call, while sprites and outlines are recomputed only when dirty, keeping their last result
// otherwise.
void DisplayBuilder::refreshDisplay(Bone* bone, float dt, bool dirty)
{
    Node* node = bone->getDisplayRenderNode();
    if (!node)
        return;
    switch (bone->getDisplayRenderNodeType()) {
    case kDisplayParticle: refreshParticleDisplay(bone, node, dt); break;
    case kDisplayArmature: {
        auto* armature = static_cast<Armature*>(node);
        // On a false answer the child armature is neither sorted nor stepped by dt, but the
        // outlines below are still handled.
        if (!armature->firstReachInUpdate())
            break;
        armature->sortAllChildren();
        armature->update(dt);
        break;
    }
    case kDisplaySprite:
        if (!dirty)
            return;
        if (auto* skin = dynamic_cast<Skin*>(node))
            skin->updateArmatureTransform();
        break;
    default: node->setAdditionalTransform(bone->getNodeToArmatureTransform()); break;
    }

    ColliderDetector* detector = bone->getColliderDetector();
    Armature* armature = bone->getArmature();
    if (!dirty || !detector || !armature)
        return;
    // Contour points are measured from the node's anchor, so the matrix keeps its rotation and
    // scale while its translation becomes the place where the anchor lands. Unrotated and unscaled
    // at (10, 20) with the anchor at (5, 5), the translation becomes (15, 25), and a contour point
    // (0, 0) falls there before the armature's own transform is applied.
    Mat4 transform = node->getNodeToParentTransform();
    const Vec2 anchor = PointApplyTransform(node->getAnchorPointInPoints(), transform);
    transform.m[12] = anchor.x;
    transform.m[13] = anchor.y;
    detector->updateTransform(TransformConcat(armature->getNodeToParentTransform(), transform));
}

void DisplayBuilder::refreshParticleDisplay(Bone* bone, Node* node, float dt)
{
    // The bone's matrix is split into parts, of which position and scale go to the node. They are
    // set before update, so this step already runs at the new place.
    BaseData placement;
    TransformMath::fromMatrix(bone->getNodeToArmatureTransform(), placement);
    node->setPosition(placement.x, placement.y);
    node->setScaleX(placement.scaleX);
    node->setScaleY(placement.scaleY);
    node->update(dt);
}

} // namespace ge::studio
