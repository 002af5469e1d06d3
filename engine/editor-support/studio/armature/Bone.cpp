/*
 * Turns the pose in _tweenData into a bone's matrix and passes the result on to its display and
 * child bones. update() rebuilds _worldInfo from the pose, the rest data, the node's own
 * properties and the parent, derives _worldTransform from it, and then walks down the bone tree. A
 * parent therefore has to be updated before its children, which read its placement and its dirty
 * flag. Colour and opacity take a separate path: the node cascades end in updateColor(), which
 * scales them by the pose and hands them to the display. init() has to succeed before the other
 * methods are used, since most of them reach straight into the objects it makes.
 */
#include "engine/editor-support/studio/armature/Bone.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/DisplayManager.h"
#include "engine/editor-support/studio/armature/data/TransformMath.h"
#include "engine/editor-support/studio/armature/Tween.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ge::studio {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

template <class T>
void dropOwned(T*& field)
{
    if (field)
        field->release();
    field = nullptr;
}

// Takes over the reference the new object was created with, so nothing is retained here; a null
// leaves the field empty.
template <class T>
void replaceOwned(T*& field, T* made)
{
    dropOwned(field);
    field = made;
}

// Clamping keeps a pose value outside 0 to 255 from overflowing the byte. A displayed 200 with a
// tween of 128 gives 25600 / 255, cut down to 100.
std::uint8_t scaled(int displayed, int tween)
{
    return static_cast<std::uint8_t>(displayed * std::clamp(tween, 0, 255) / 255);
}

} // namespace

Bone* Bone::create()
{
    return create("");
}

Bone* Bone::create(const std::string& name)
{
    auto* bone = new (std::nothrow) Bone();
    if (bone && bone->init(name)) {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

Bone::~Bone()
{
    // Child bones may be held elsewhere and live on, so they must not keep a pointer to this one.
    for (Bone* child : _childBones)
        child->_parentBone = nullptr;
    _childBones.clear();
    dropOwned(_tweenData);
    dropOwned(_tween);
    dropOwned(_displayManager);
    dropOwned(_worldInfo);
    dropOwned(_boneData);
    dropOwned(_childArmature);
}

bool Bone::init(const std::string& name)
{
    _name = name;
    replaceOwned(_tweenData, new (std::nothrow) FrameData());
    if (!_tweenData)
        return false;
    auto* tween = new (std::nothrow) Tween();
    // Stored in its field before its own init runs, so that if this fails the destructor still
    // releases it.
    replaceOwned(_tween, tween);
    if (!tween || !tween->init(this))
        return false;
    auto* manager = new (std::nothrow) DisplayManager();
    replaceOwned(_displayManager, manager);
    if (!manager || !manager->init(this))
        return false;
    replaceOwned(_worldInfo, new (std::nothrow) BaseData());
    replaceOwned(_boneData, new (std::nothrow) BoneData());
    return _worldInfo && _boneData;
}

// Null is ignored. Passing the data already held still reads the name and z-order again and
// rebuilds the display list.
void Bone::setBoneData(BoneData* boneData)
{
    if (!boneData)
        return;
    if (boneData != _boneData) {
        boneData->retain();
        dropOwned(_boneData);
        _boneData = boneData;
    }
    _name = boneData->name;
    setLocalZOrderKey(boneData->zOrder);
    _displayManager->buildDisplayList(boneData);
}

void Bone::setArmature(Armature* armature)
{
    _armature = armature;
    if (armature) {
        _tween->setAnimation(armature->getAnimation());
        // Without armature data the version is 0, which turns off the rest-relative handling in
        // update() and updateZOrder().
        _dataVersion = armature->getArmatureData() ? armature->getArmatureData()->dataVersion : 0.0f;
        _outerParentBone = armature->getParentBone();
    } else {
        // A bone that outlives its armature must not reach its player.
        _tween->setAnimation(nullptr);
        _outerParentBone.reset();
    }
}

void Bone::setChildArmature(Armature* armature)
{
    if (armature == _childArmature)
        return;
    // The old armature is told while this bone still holds its reference; after the release below
    // it may be gone.
    if (!armature && _childArmature)
        _childArmature->setParentBone(nullptr);
    if (armature)
        armature->retain();
    dropOwned(_childArmature);
    _childArmature = armature;
}

void Bone::update(float delta)
{
    // A frame callback may take this bone out of its armature mid-update.
    const KeepAlive self(this);
    // The weak handle is read once, so the whole update works with the same outer bone or with
    // none.
    Bone* const outerParentBone = _outerParentBone;
    if (_parentBone)
        _boneTransformDirty = _boneTransformDirty || _parentBone->isTransformDirty();
    if (outerParentBone && !_boneTransformDirty)
        _boneTransformDirty = outerParentBone->isTransformDirty();

    if (_boneTransformDirty) {
        // Starting afresh from the pose keeps the additions and products below from piling up from
        // one update to the next.
        _worldInfo->copy(_tweenData);
        if (_dataVersion >= 0.3f && _boneData) {
            // Frames are relative to the rest transform from this version on.
            TransformMath::addTo(*_worldInfo, *_boneData);
            // Frame and rest scale both count from 1, so their sum is one too large: 1.2 and 1.5
            // add up to 2.7, and 1.7 remains.
            _worldInfo->scaleX -= 1;
            _worldInfo->scaleY -= 1;
        }
        _worldInfo->x += _position.x;
        _worldInfo->y += _position.y;
        _worldInfo->scaleX *= _scaleX;
        _worldInfo->scaleY *= _scaleY;
        // The node's rotation skews are in degrees and the pose's skews in radians. The Y rotation
        // is subtracted while the X rotation is added, so the two run in opposite senses.
        _worldInfo->skewX = _worldInfo->skewX + _skewX + _rotationSkewX * kDegreesToRadians;
        _worldInfo->skewY = _worldInfo->skewY + _skewY - _rotationSkewY * kDegreesToRadians;
        // The bone's own parent wins; the outer bone places only those bones that have no parent
        // in this armature.
        if (_parentBone)
            applyParentWorldInfo(_parentBone);
        else if (outerParentBone)
            applyParentWorldInfo(outerParentBone);
        TransformMath::toMatrix(*_worldInfo, _worldTransform);
        if (outerParentBone && _armature)
            _worldTransform = TransformConcat(_worldTransform, _armature->getNodeToParentTransform());
    }

    // Runs on every update, even for a bone that did not move; the flag tells it whether the bone
    // or the whole armature has moved.
    DisplayBuilder::refreshDisplay(this, delta,
                                   _boneTransformDirty || (_armature && _armature->getArmatureTransformDirty()));
    // By index: a callback may change the list.
    for (std::size_t i = 0; i < _childBones.size(); ++i)
        _childBones.at(i)->update(delta);
    // Cleared last because the children updated above read this flag through _parentBone. Cleared
    // earlier, a child whose own pose had not changed would keep its old matrix while its parent
    // moved.
    _boneTransformDirty = false;
}

// Turns the offset by the parent's matrix and adds the parent's position; scales multiply and
// skews add. With a parent at (100, 50) turned 90 degrees (p[0] = 0, p[1] = 1, p[4] = -1, p[5] =
// 0), an offset of (10, 0) lands at (100, 60).
void Bone::applyParentWorldInfo(const Bone* parent)
{
    const float* p = parent->_worldTransform.m;
    const BaseData* q = parent->_worldInfo;
    // Both coordinates are saved first, since the new y needs the old x after it has been
    // overwritten.
    const float x = _worldInfo->x;
    const float y = _worldInfo->y;
    _worldInfo->x = x * p[0] + y * p[4] + q->x;
    _worldInfo->y = x * p[1] + y * p[5] + q->y;
    _worldInfo->scaleX *= q->scaleX;
    _worldInfo->scaleY *= q->scaleY;
    _worldInfo->skewX += q->skewX;
    _worldInfo->skewY += q->skewY;
}

Mat4 Bone::getNodeToWorldTransform() const
{
    // The bone's own matrix first, then its armature's placement.
    return _armature ? TransformConcat(_armature->getNodeToWorldTransform(), _worldTransform) : _worldTransform;
}

void Bone::updateColor()
{
    Node* display = _displayManager ? _displayManager->getDisplayRenderNode() : nullptr;
    // A display several bones show is handed one cascade's value once: the
    // first bone's, and its tree is not walked again for the others.
    if (!display || (_carried == Carried::Color && !firstInCascade(Cascade::Color, display)) ||
        (_carried == Carried::Opacity && !firstInCascade(Cascade::Opacity, display)))
        return;
    const Color3B& shown = getDisplayedColor();
    const Color3B color(scaled(shown.r, _tweenData->red), scaled(shown.g, _tweenData->green),
                        scaled(shown.b, _tweenData->blue));
    const std::uint8_t opacity = scaled(getDisplayedOpacity(), _tweenData->alpha);
    // Outside a cascade _carried is Both, and colour and opacity are then written without
    // comparing.
    if (_carried != Carried::Opacity || display->getColor() != color)
        display->setColor(color);
    if (_carried != Carried::Color || display->getOpacity() != opacity)
        display->setOpacity(opacity);
}

void Bone::updateDisplayedColor(const Color3B& parentColor)
{
    // The earlier value is put back rather than reset to Both, so a cascade that re-enters this
    // bone leaves the outer one's state intact.
    const Carried outer = std::exchange(_carried, Carried::Color);
    Node::updateDisplayedColor(parentColor);
    _carried = outer;
}

void Bone::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    const Carried outer = std::exchange(_carried, Carried::Opacity);
    Node::updateDisplayedOpacity(parentOpacity);
    _carried = outer;
}

int Bone::tallestPart(const Node* node) const
{
    const int tallest = Node::tallestPart(node);
    const Node* display = _displayManager ? _displayManager->getDisplayRenderNode() : nullptr;
    // A kHeld result from the node walk is returned as it is, without going into the display.
    return display && tallest != kHeld ? taller(tallest, display->treeHeight(node)) : tallest;
}

void Bone::setLocalZOrder(int localZOrder)
{
    if (localZOrder != _localZOrder)
        Node::setLocalZOrder(localZOrder);
}

// From version 0.3 on, the frame's order is an offset from the rest order: 2 on a rest of 5 gives
// 7. Older data uses the 2 alone.
void Bone::updateZOrder()
{
    if (_dataVersion >= 0.3f && _boneData)
        setLocalZOrder(_tweenData->zOrder + _boneData->zOrder);
    else
        setLocalZOrder(_tweenData->zOrder);
}

ColliderDetector* Bone::getColliderDetector() const
{
    DecorativeDisplay* current = _displayManager->getCurrentDisplay();
    return current ? current->getColliderDetector() : nullptr;
}

void Bone::setBlendFunc(const BlendFunc& blendFunc)
{
    // Setting the same function again leaves the dirty flag as it was.
    if (blendFunc != _blendFunc) {
        _blendFunc = blendFunc;
        _blendDirty = true;
    }
}

void Bone::addChildBone(Bone* child)
{
    if (!child || _childBones.contains(child))
        return;
    // A bone under itself would make every walk of the tree endless.
    for (const Bone* up = this; up; up = up->_parentBone)
        if (up == child) {
            log("Bone: %s cannot go under its own descendant %s", child->getName().c_str(), _name.c_str());
            return;
        }
    if (_childBones.empty())
        _childBones.reserve(4);
    _childBones.pushBack(child);
    child->_parentBone = this;
}

// Without recursion the removed bone keeps its own children and leaves as a whole subtree; with
// it, every bone below is detached from its parent as well.
void Bone::removeChildBone(Bone* child, bool recursion)
{
    if (!child || !_childBones.contains(child))
        return;
    if (recursion) {
        // Iterates over a copy, because each recursive call erases an entry from the child's own
        // list.
        const Vector<Bone*> grandChildren = child->_childBones;
        for (Bone* grandChild : grandChildren)
            child->removeChildBone(grandChild, true);
    }
    // The child is finished with before the erase, which may drop its last reference.
    child->_parentBone = nullptr;
    child->_displayManager->setCurrentDisplay(nullptr);
    _childBones.eraseObject(child);
}

// Leaves only the bone tree, and does nothing for a bone without a parent bone; the node's place
// under the armature is not touched here.
void Bone::removeFromParent(bool recursion)
{
    if (_parentBone)
        _parentBone->removeChildBone(this, recursion);
}

Node* Bone::getDisplayRenderNode() const
{
    return _displayManager->getDisplayRenderNode();
}

int Bone::getDisplayRenderNodeType() const
{
    return _displayManager->getDisplayRenderNodeType();
}

void Bone::addDisplay(DisplayData* displayData, int index)
{
    _displayManager->addDisplay(displayData, index);
}

void Bone::addDisplay(Node* display, int index)
{
    _displayManager->addDisplay(display, index);
}

void Bone::removeDisplay(int index)
{
    _displayManager->removeDisplay(index);
}

void Bone::changeDisplayWithIndex(int index, bool force)
{
    _displayManager->changeDisplayWithIndex(index, force);
}

void Bone::changeDisplayWithName(const std::string& name, bool force)
{
    _displayManager->changeDisplayWithName(name, force);
}

} // namespace ge::studio
