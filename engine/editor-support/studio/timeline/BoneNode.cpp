/*
 * Sorts accepted children of a bone into child bones and skins, and keeps the owning skeleton's
 * name index and dirty flags in step as bones join, leave, are renamed, hidden or reordered.
 * Adding and removing pass through trackAddedChild and untrackRemovedChild, which maintain
 * _childBones, _boneSkins and _rootSkeleton. Drawing takes two paths: a bone without a skeleton
 * visits its children and queues its own rack, while a bone in a skeleton leaves its skins and
 * rack to visitBoneSkins and appendRackToSkeletonBatch, which the skeleton calls on itself.
 */
#include "engine/editor-support/studio/timeline/BoneNode.h"

#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

namespace ge::studio::timeline {

namespace {

bool isZeroRect(const Rect& rect)
{
    return rect.equals(Rect::ZERO);
}

} // namespace

const char* const BoneNode::RackProgramName = "ShaderPositionColor_noMVP";

BoneNode::BoneNode() = default;

BoneNode* BoneNode::create()
{
    return initAndAutorelease(new (std::nothrow) BoneNode(), [](BoneNode* bone) { return bone->init(); });
}

BoneNode* BoneNode::create(int length)
{
    BoneNode* bone = create();
    if (bone)
        bone->setDebugDrawLength(static_cast<float>(length));
    return bone;
}

BoneNode::~BoneNode() = default;

bool BoneNode::init()
{
    _rackLength = 50;
    _rackWidth = 20;
    rebuildRackVertices();
    updateColor();
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(RackProgramName));
    return true;
}

// ------------------------------------------------------------ child hooks

void BoneNode::addChild(Node* child, int localZOrder, int tag)
{
    // Tracking must come before Node::addChild, which gives the child a parent: trackAddedChild
    // refuses a child that already has one, so in the other order no child would be listed.
    trackAddedChild(child);
    Node::addChild(child, localZOrder, tag);
}

void BoneNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    trackAddedChild(child);
    Node::addChild(child, localZOrder, name);
}

void BoneNode::doRemoveChild(Node* child, bool cleanup)
{
    // Only a child of this bone may be untracked; without the test, a bone belonging elsewhere
    // could be cut from its skeleton's index here.
    if (!child || !_children.contains(child))
        return;
    untrackRemovedChild(child);
    Node::doRemoveChild(child, cleanup);
}

void BoneNode::doRemoveAllChildren(bool cleanup)
{
    // The lists and the skeleton's index would otherwise keep what is gone.
    const Vector<Node*> children = _children;
    for (Node* child : children)
        untrackRemovedChild(child);
    Node::doRemoveAllChildren(cleanup);
}

void BoneNode::trackAddedChild(Node* child)
{
    // The node refuses some children (itself, an ancestor, one with a parent);
    // those must not be listed either.
    if (!child || child == this || child->getParent())
        return;
    for (const Node* above = _parent; above; above = above->getParent())
        if (above == child)
            return;
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        registerChildBone(bone);
    else
        registerSkin(child);
}

void BoneNode::untrackRemovedChild(Node* child)
{
    if (!child)
        return;
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        unregisterChildBone(bone);
    else
        unregisterSkin(child);
}

// Lists the bone and, when this bone belongs to a skeleton, enters it and the bones below it
// there. A nested skeleton, or a bone that already has a skeleton, keeps its own and only makes
// this one rebuild its order. Outside a skeleton just the list changes; the subtree is entered
// later, when its top bone joins.
void BoneNode::registerChildBone(BoneNode* bone)
{
    _childBones.pushBack(bone);
    if (!_rootSkeleton)
        return;
    if (dynamic_cast<SkeletonNode*>(bone) || bone->_rootSkeleton) {
        _rootSkeleton->_subBonesDirty = _rootSkeleton->_subBonesOrderDirty = true;
        return;
    }
    Vector<BoneNode*> joining = bone->getAllSubBones();
    joining.pushBack(bone);
    for (BoneNode* joiner : joining) {
        joiner->_rootSkeleton = _rootSkeleton;
        // The first bone to take a name keeps it. If two joining bones are called "arm", both
        // point to the skeleton, but getBoneNode("arm") finds the earlier one.
        if (!_rootSkeleton->_subBonesMap.at(joiner->getName())) {
            _rootSkeleton->_subBonesMap.insert(joiner->getName(), joiner);
            _rootSkeleton->_subBonesDirty = _rootSkeleton->_subBonesOrderDirty = true;
        }
    }
}

// Undoes registerChildBone for the bone and everything below it: each loses its skeleton pointer
// and its index entry. A nested skeleton leaves whole, with its own bones still attached to it.
void BoneNode::unregisterChildBone(BoneNode* bone)
{
    if (_rootSkeleton) {
        if (dynamic_cast<SkeletonNode*>(bone)) {
            _rootSkeleton->_subBonesDirty = _rootSkeleton->_subBonesOrderDirty = true;
        } else {
            Vector<BoneNode*> leaving = bone->getAllSubBones();
            leaving.pushBack(bone);
            for (BoneNode* leaver : leaving) {
                SkeletonNode* skeleton = leaver->_rootSkeleton;
                if (!skeleton)
                    continue;
                leaver->_rootSkeleton = nullptr;
                skeleton->forgetBone(leaver);
            }
        }
    }
    _childBones.eraseObject(bone);
}

void BoneNode::registerSkin(Node* skin)
{
    _boneSkins.pushBack(skin);
    // A skin takes over the bone's blend function on joining, so skins added after setBlendFunc
    // match those present when it was called.
    if (auto* blending = dynamic_cast<BlendProtocol*>(skin)) {
        const BlendFunc& own = blending->getBlendFunc();
        if (own.src != _blendFunc.src || own.dst != _blendFunc.dst)
            blending->setBlendFunc(_blendFunc);
    }
}

void BoneNode::unregisterSkin(Node* skin)
{
    _boneSkins.eraseObject(skin);
}

// One flag covers three lists: _children and the two kept here. All are sorted because
// visitBoneSkins walks _boneSkins alone and has to meet the skins in z-order.
void BoneNode::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    sortByZOrderKey(_childBones);
    sortByZOrderKey(_boneSkins);
    Node::sortAllChildren();
}

// ------------------------------------------------------------------ bones

Vector<BoneNode*> BoneNode::getAllSubBones() const
{
    Vector<BoneNode*> result;
    std::vector<BoneNode*> stack(_childBones.begin(), _childBones.end());
    // Taking from the end of the stack gives the order: for children A and B, with A1 under A, the
    // result is B, A, A1. Hidden bones are included; the bone itself is not, so callers that need
    // it append it.
    while (!stack.empty()) {
        BoneNode* bone = stack.back();
        stack.pop_back();
        result.pushBack(bone);
        stack.insert(stack.end(), bone->_childBones.begin(), bone->_childBones.end());
    }
    return result;
}

Vector<Node*> BoneNode::getAllSubSkins() const
{
    Vector<Node*> skins;
    for (BoneNode* bone : getAllSubBones())
        skins.pushBack(bone->_boneSkins);
    return skins;
}

// ------------------------------------------------------------------ skins

void BoneNode::addSkin(Node* skin, bool display)
{
    addSkin(skin, display, false);
}

void BoneNode::addSkin(Node* skin, bool display, bool hideOthers)
{
    if (!skin)
        return;
    if (hideOthers) {
        for (Node* other : _boneSkins)
            other->setVisible(false);
    }
    addChild(skin);
    skin->setVisible(display);
}

void BoneNode::displaySkin(Node* skin, bool hideOthers)
{
    for (Node* own : _boneSkins) {
        if (own == skin)
            own->setVisible(true);
        else if (hideOthers)
            own->setVisible(false);
    }
}

void BoneNode::displaySkin(const std::string& skinName, bool hideOthers)
{
    // Names need not be unique: all skins with this name are shown together. With hideOthers, a
    // name that matches none leaves the bone without a visible skin.
    for (Node* own : _boneSkins) {
        if (own->getName() == skinName)
            own->setVisible(true);
        else if (hideOthers)
            own->setVisible(false);
    }
}

Vector<Node*> BoneNode::getVisibleSkins() const
{
    Vector<Node*> visible;
    for (Node* skin : _boneSkins)
        if (skin->isVisible())
            visible.pushBack(skin);
    return visible;
}

void BoneNode::setBlendFunc(const BlendFunc& blendFunc)
{
    if (blendFunc.src == _blendFunc.src && blendFunc.dst == _blendFunc.dst)
        return;
    _blendFunc = blendFunc;
    for (Node* skin : _boneSkins)
        if (auto* blending = dynamic_cast<BlendProtocol*>(skin))
            blending->setBlendFunc(blendFunc);
}

// ------------------------------------------------------------------- rack

void BoneNode::setDebugDrawLength(float length)
{
    _rackLength = wholeNumber(length, _rackLength);
    rebuildRackVertices();
}

void BoneNode::setDebugDrawWidth(float width)
{
    _rackWidth = wholeNumber(width, _rackWidth);
    rebuildRackVertices();
}

void BoneNode::setDebugDrawColor(const Color4F& color)
{
    _rackColor = color;
    updateColor();
}

// Lays out a kite that starts at the anchor and points along x. With length 50, width 20 and the
// anchor at (0, 0) the corners are (5, -10), (0, 0), (5, 10) and (50, 0). Their order matters: the
// triangle fan in drawRack cuts the kite into 0-1-2 and 0-2-3.
void BoneNode::rebuildRackVertices()
{
    const float length = static_cast<float>(_rackLength), width = static_cast<float>(_rackWidth);
    const Vec2 anchor = _anchorPointInPoints;
    _squareVertices[0] = Vec2(anchor.x + length * 0.1f, anchor.y - width * 0.5f);
    _squareVertices[1] = anchor;
    _squareVertices[2] = Vec2(anchor.x + length * 0.1f, anchor.y + width * 0.5f);
    _squareVertices[3] = Vec2(anchor.x + length, anchor.y);
    _contentSizeDirty = true;
    markTransformChanged();
}

void BoneNode::updateColor()
{
    for (Color4F& color : _squareColors)
        color = _rackColor;
    _contentSizeDirty = true;
    markTransformChanged();
}

// The first rectangle replaces the bounds instead of joining them. Otherwise the initial (0, 0)
// corners would count as a point, and a single box from (10, 10) to (20, 20) would grow to reach
// the origin.
void BoneNode::Bounds::include(const Rect& rect)
{
    const Vec2 low(rect.getMinX(), rect.getMinY()), high(rect.getMaxX(), rect.getMaxY());
    if (!started) {
        min = low;
        max = high;
        started = true;
        return;
    }
    min = Vec2(std::min(min.x, low.x), std::min(min.y, low.y));
    max = Vec2(std::max(max.x, high.x), std::max(max.y, high.y));
}

Rect BoneNode::Bounds::rect() const
{
    return started ? Rect(min.x, min.y, max.x - min.x, max.y - min.y) : Rect::ZERO;
}

// A rack shown by both the bone and its skeleton seeds the bounds, and visible skins widen them: a
// 50 by 20 rack and a skin from (10, -5) to (30, 40) give a rectangle at (0, -5) of size 50 by 45.
// Without a visible skin of non-zero box the answer is the zero rectangle.
Rect BoneNode::getVisibleSkinsRect() const
{
    Bounds bounds;
    if (_isRackShow && _rootSkeleton && _rootSkeleton->_isRackShow) {
        bounds.started = true;
        bounds.min = Vec2(0, 0);
        bounds.max = Vec2(static_cast<float>(_rackLength), static_cast<float>(_rackWidth));
    }
    Rect result = Rect::ZERO;
    for (Node* skin : _boneSkins) {
        const Rect box = skin->getBoundingBox();
        if (!skin->isVisible() || isZeroRect(box))
            continue;
        bounds.include(box);
        result = bounds.rect();
    }
    return result;
}

Rect BoneNode::getBoundingBox() const
{
    return RectApplyAffineTransform(getVisibleSkinsRect(), getNodeToParentAffineTransform());
}

// ---------------------------------------------------- skeleton notifications

void BoneNode::setLocalZOrder(int localZOrder)
{
    Node::setLocalZOrder(localZOrder);
    // Order alone is marked: a new z-order moves the bone within the skeleton's list but does not
    // change which bones are in it.
    if (_rootSkeleton)
        _rootSkeleton->_subBonesOrderDirty = true;
}

void BoneNode::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    Node::setVisible(visible);
    // Both flags are needed: collectOrderedBones leaves out a hidden bone with everything below
    // it, so the list itself has to be rebuilt.
    if (_rootSkeleton)
        _rootSkeleton->_subBonesDirty = _rootSkeleton->_subBonesOrderDirty = true;
}

void BoneNode::setName(const std::string& name)
{
    const std::string oldName = getName();
    Node::setName(name);
    if (!_rootSkeleton || oldName == name)
        return;
    auto& index = _rootSkeleton->_subBonesMap;
    BoneNode* indexed = index.at(oldName);
    // The entry under the old name moves to the new one unless that name is taken. The retain
    // keeps the bone alive between erase and insert, in case the map held the last reference.
    if (indexed && !index.at(name)) {
        indexed->retain();
        index.erase(oldName);
        index.insert(name, indexed);
        indexed->release();
    }
}

void BoneNode::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    rebuildRackVertices();
}

void BoneNode::setContentSize(const Size& contentSize)
{
    Node::setContentSize(contentSize);
    // The rack is built around the anchor in points, which depends on the content size, so it has
    // to move along.
    rebuildRackVertices();
}

// ------------------------------------------------------- colour and opacity

void BoneNode::updateDisplayedOpacity(std::uint8_t)
{
    const DepthGuard depth("opacity cascade");
    if (!depth)
        return;
    if (!_cascadeOpacityEnabled)
        return;
    // Skins get the bone's own _displayedOpacity rather than the argument; child bones are not
    // reached from here.
    for (Node* skin : _boneSkins)
        skin->updateDisplayedOpacity(_displayedOpacity);
}

void BoneNode::updateDisplayedColor(const Color3B&)
{
    const DepthGuard depth("colour cascade");
    if (!depth)
        return;
    if (!_cascadeColorEnabled)
        return;
    for (Node* skin : _boneSkins)
        skin->updateDisplayedColor(_displayedColor);
}

void BoneNode::disableCascadeOpacity()
{
    for (Node* skin : _boneSkins)
        skin->updateDisplayedOpacity(255);
}

void BoneNode::disableCascadeColor()
{
    for (Node* skin : _boneSkins)
        skin->updateDisplayedColor(Color3B(255, 255, 255));
}

// ---------------------------------------------------------------- drawing

void BoneNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The skeleton batches the racks of its bones, so a bone queues its own only when it stands
    // alone.
    const bool showRack = isVisibleToVisitingCamera() && _isRackShow && !_rootSkeleton;
    // Inside a skeleton the skeleton visits the skins itself.
    auto visitChild = [&](Node* child) {
        if (!_rootSkeleton || !_boneSkins.contains(child))
            child->visit(renderer, _modelViewTransform, flags);
    };
    if (!_children.empty()) {
        sortAllChildren();
        const Vector<Node*> children = _children;
        std::size_t i = 0;
        // Children with a negative z-order go under the rack, those from 0 up over it. The loop
        // runs on a copy, because a child's visit may change _children.
        for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
            visitChild(children.at(i));
        if (showRack)
            draw(renderer, _modelViewTransform, flags);
        for (; i < children.size(); ++i)
            visitChild(children.at(i));
    } else if (showRack) {
        draw(renderer, _modelViewTransform, flags);
    }
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void BoneNode::transformRack(const Mat4& modelView, const Vec2* vertices, Vec3* out, int count) const
{
    // The points are flat, so they take the node's z and w = 1, and the result is divided by w. A
    // model-view that only moves by (100, 30) turns (5, -10) into (105, 20).
    for (int i = 0; i < count; ++i) {
        Vec4 eye(vertices[i].x, vertices[i].y, _positionZ, 1.0f);
        modelView.transformVector(&eye);
        out[i] = Vec3(eye.x / eye.w, eye.y / eye.w, eye.z / eye.w);
    }
}

void BoneNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // The command is a member, so it outlives this call. drawRack reads _noMVPVertices when func
    // runs, not when the command is queued, so they have to be filled before this call ends.
    _customCommand.init(_globalZOrder, transform, flags);
    _customCommand.func = [this, transform, flags] { drawRack(transform, flags); };
    renderer->addCommand(&_customCommand, this);
    transformRack(_modelViewTransform, _squareVertices, _noMVPVertices, kRackVertexCount);
}

void BoneNode::drawColoredQuads(const Mat4& transform, const Vec3* vertices, const Color4F* colors, int count,
                                unsigned int mode) const
{
    draw::useProgram(getGLProgramState()->getGLProgram(), &transform);
    GL::enableVertexAttribs(draw::kAttribPosition | draw::kAttribColor);
    // With no buffer bound, the attribute pointers below are taken as addresses in client memory,
    // where both arrays live.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, colors);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    // Each group of four is its own fan or strip, so neighbouring racks are not joined. A
    // remainder is not drawn: count 10 draws from 0 and 4 and leaves out the last two.
    for (int first = 0; first + 4 <= count; first += 4)
        glDrawArrays(mode, first, 4);
    draw::countDrawn(1, count);
}

void BoneNode::drawRack(const Mat4& transform, std::uint32_t)
{
    drawColoredQuads(transform, _noMVPVertices, _squareColors, kRackVertexCount, GL_TRIANGLE_FAN);
}

void BoneNode::appendRackToSkeletonBatch(BoneNode* bone)
{
    if (!bone->isVisibleToVisitingCamera() || !_rootSkeleton)
        return;
    SkeletonNode* skeleton = _rootSkeleton;
    auto& vertices = skeleton->_batchedBoneVertices;
    auto& colors = skeleton->_batchedBoneColors;
    const std::size_t count = static_cast<std::size_t>(skeleton->_batchedVeticesCount);
    // Both arrays grow together, so testing one is enough. The first rack grows them from 0 to 100
    // entries; with racks of four the next growth comes at count 96, since 96 + 8 exceeds 100, and
    // makes it 196.
    if (count + 8 > vertices.size()) {
        vertices.resize(count + 100);
        colors.resize(count + 100);
    }
    bone->transformRack(bone->_modelViewTransform, bone->_squareVertices, &vertices[count], kRackVertexCount);
    std::copy(bone->_squareColors, bone->_squareColors + kRackVertexCount, colors.begin() + count);
    skeleton->_batchedVeticesCount += kRackVertexCount;
}

void BoneNode::visitBoneSkins(Renderer* renderer, BoneNode* bone)
{
    if (!bone->isVisible())
        return;
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, bone->_modelViewTransform);
    if (!bone->_boneSkins.empty()) {
        bone->sortAllChildren();
        const Vector<Node*> skins = bone->_boneSkins;
        // These visits happen outside the bone's own visit, so TransformDirtyFlag is passed every
        // time instead of the flags that visit worked out.
        for (Node* skin : skins)
            skin->visit(renderer, bone->_modelViewTransform, TransformDirtyFlag);
    }
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

} // namespace ge::studio::timeline
