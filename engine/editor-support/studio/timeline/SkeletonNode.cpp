/*
 * Ties a tree of bones together: finds them by name, switches their skins in groups, and draws the
 * tree's skins and racks in one order. Bones join and leave through the BoneNode code, which
 * maintains _subBonesMap and raises two dirty flags; refreshOrderedBones acts on these to rebuild
 * or re-sort _subOrderedAllBones. A visit walks the children, then the skins of the ordered bones,
 * and last queues the skeleton's cross and one batch command that gathers the bones' racks when it
 * runs.
 */
#include "engine/editor-support/studio/timeline/SkeletonNode.h"

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"

#include <GLES2/gl2.h>

#include <algorithm>

namespace ge::studio::timeline {

SkeletonNode::SkeletonNode() = default;

SkeletonNode* SkeletonNode::create()
{
    return initAndAutorelease(new (std::nothrow) SkeletonNode(), [](SkeletonNode* node) { return node->init(); });
}

SkeletonNode::~SkeletonNode()
{
    // Every bone that joined this skeleton forgets it, also those whose name
    // was taken and so never reached the index.
    for (BoneNode* bone : getAllSubBones())
        if (bone->_rootSkeleton == this)
            assignRootSkeleton(bone, nullptr);
}

bool SkeletonNode::init()
{
    _rackLength = 20;
    _rackWidth = 20;
    rebuildRackVertices();
    updateColor();
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(RackProgramName));
    // Being its own root lets the inherited registration treat the skeleton like a bone that
    // already belongs to one, so bones added from now on are indexed.
    _rootSkeleton = this;
    return true;
}

BoneNode* SkeletonNode::getBoneNode(const std::string& boneName)
{
    return _subBonesMap.at(boneName);
}

void SkeletonNode::forgetBone(BoneNode* bone)
{
    // Names are collected first, because erasing from the map inside the loop over it would upset
    // the iteration.
    std::vector<std::string> names;
    for (const auto& [name, indexed] : _subBonesMap)
        if (indexed == bone)
            names.push_back(name);
    for (const std::string& name : names)
        _subBonesMap.erase(name);
    if (!names.empty())
        _subBonesDirty = _subBonesOrderDirty = true;
}

void SkeletonNode::addSkinGroup(const std::string& groupName, const SkinGroup& boneSkinNameMap)
{
    // emplace does not overwrite: a second group under a stored name is dropped.
    _skinGroupMap.emplace(groupName, boneSkinNameMap);
}

void SkeletonNode::changeSkins(const SkinGroup& boneSkinNameMap)
{
    // A listed bone that has no skin of the given name ends up with all its skins hidden; bones
    // not listed keep what they show.
    for (const auto& [boneName, skinName] : boneSkinNameMap)
        if (BoneNode* bone = _subBonesMap.at(boneName))
            bone->displaySkin(skinName, true);
}

void SkeletonNode::changeSkins(const std::string& skinGroupName)
{
    auto found = _skinGroupMap.find(skinGroupName);
    if (found != _skinGroupMap.end())
        changeSkins(found->second);
}

void SkeletonNode::rebuildRackVertices()
{
    const float length = static_cast<float>(_rackLength), width = static_cast<float>(_rackWidth);
    const Vec2 a = _anchorPointInPoints;
    // A tall narrow diamond and a wide flat one, crossing at the anchor.
    _crossVertices[0] = Vec2(a.x, a.y - width / 2);
    // Each diamond is a triangle strip, so its two middle points form the edge its triangles
    // share. With length and width 20 around (0, 0), the first runs (0, -10), (2.5, 0), (-2.5, 0),
    // (0, 10).
    _crossVertices[1] = Vec2(a.x + length / 8, a.y);
    _crossVertices[2] = Vec2(a.x - length / 8, a.y);
    _crossVertices[3] = Vec2(a.x, a.y + width / 2);
    _crossVertices[4] = Vec2(a.x, a.y - width / 8);
    _crossVertices[5] = Vec2(a.x - length / 2, a.y);
    _crossVertices[6] = Vec2(a.x + length / 2, a.y);
    _crossVertices[7] = Vec2(a.x, a.y + width / 8);
    _contentSizeDirty = true;
    markTransformChanged();
}

void SkeletonNode::updateColor()
{
    for (Color4F& color : _crossColors)
        color = _rackColor;
    _contentSizeDirty = true;
    markTransformChanged();
}

void SkeletonNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    _customCommand.init(_globalZOrder, transform, flags);
    _customCommand.func = [this, transform, flags] { drawRack(transform, flags); };
    renderer->addCommand(&_customCommand, this);
    transformRack(_modelViewTransform, _crossVertices, _crossEyeVertices, kCrossVertexCount);
}

void SkeletonNode::drawRack(const Mat4& transform, std::uint32_t)
{
    drawColoredQuads(transform, _crossEyeVertices, _crossColors, kCrossVertexCount, GL_TRIANGLE_STRIP);
}

void SkeletonNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    if (!_children.empty()) {
        sortAllChildren();
        const Vector<Node*> children = _children;
        // The children go first so that the bones' _modelViewTransform is current when
        // visitBoneSkins uses it below. The skeleton's own skins are visited here too, ahead of
        // those of its bones.
        for (Node* child : children)
            child->visit(renderer, _modelViewTransform, flags);
    }
    refreshOrderedBones();
    const Vector<BoneNode*> bones = _subOrderedAllBones;
    for (BoneNode* bone : bones)
        visitBoneSkins(renderer, bone);

    if (_isRackShow) {
        draw(renderer, _modelViewTransform, flags);
        _batchBoneCommand.init(_globalZOrder, _modelViewTransform, flags);
        const Mat4 transform = _modelViewTransform;
        _batchBoneCommand.func = [this, transform] { drawBatchedRacks(transform); };
        renderer->addCommand(&_batchBoneCommand, this);
    }
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void SkeletonNode::drawBatchedRacks(const Mat4& transform)
{
    // Bones may have changed between the visit and the running of the command, so the list is
    // refreshed again. Resetting the count alone lets the arrays be reused at their size.
    refreshOrderedBones();
    _batchedVeticesCount = 0;
    for (BoneNode* bone : _subOrderedAllBones)
        appendRackToSkeletonBatch(bone);
    drawColoredQuads(transform, _batchedBoneVertices.data(), _batchedBoneColors.data(), _batchedVeticesCount,
                     GL_TRIANGLE_FAN);
}

void SkeletonNode::refreshOrderedBones()
{
    // Collecting leaves the list unsorted and does not raise the order flag, so whoever sets
    // _subBonesDirty has to set _subBonesOrderDirty as well. The sort compares z-orders across the
    // whole skeleton, not per parent.
    if (_subBonesDirty) {
        collectOrderedBones();
        _subBonesDirty = false;
    }
    if (_subBonesOrderDirty) {
        sortByZOrderKey(_subOrderedAllBones);
        _subBonesOrderDirty = false;
    }
}

void SkeletonNode::collectOrderedBones()
{
    _subOrderedAllBones.clear();
    std::vector<BoneNode*> stack;
    // A hidden bone cuts off its whole branch: below a hidden arm, a visible hand is not listed
    // either.
    for (BoneNode* bone : _childBones)
        if (bone->isVisible())
            stack.push_back(bone);
    while (!stack.empty()) {
        BoneNode* bone = stack.back();
        stack.pop_back();
        _subOrderedAllBones.pushBack(bone);
        for (BoneNode* child : bone->_childBones)
            if (child->isVisible())
                stack.push_back(child);
    }
}

Rect SkeletonNode::getBoundingBox() const
{
    Bounds bounds;
    const Rect own = getVisibleSkinsRect();
    if (!own.equals(Rect::ZERO))
        bounds.include(own);
    // Each bone's box is brought into its skeleton's space before it joins, and the union goes to
    // parent space at the end. Zero boxes are left out, as they would add a stray point to the
    // union.
    for (BoneNode* bone : getAllSubBones()) {
        const Rect box = RectApplyAffineTransform(bone->getVisibleSkinsRect(),
                                                  bone->getNodeToParentAffineTransform(bone->_rootSkeleton));
        if (!box.equals(Rect::ZERO))
            bounds.include(box);
    }
    return RectApplyAffineTransform(bounds.rect(), getNodeToParentAffineTransform());
}

} // namespace ge::studio::timeline
