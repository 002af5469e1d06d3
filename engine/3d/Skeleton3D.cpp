/*
 * Holds a tree of bones and turns the blend states written into it into local and world matrices.
 * A skeleton is built recursively from node data, its bones starting in their rest pose. For a
 * draw, updateBoneMatrix marks each root's tree dirty and then walks it: a dirty bone folds its
 * blend states into its local matrix, clears them and multiplies by its parent's world matrix. A
 * bone without new states keeps its previous local matrix.
 */
#include "engine/3d/Skeleton3D.h"

#include "engine/3d/Bundle3DData.h"
#include "engine/foundation/Log.h"

#include <new>

namespace ge {

// ---------------------------------------------------------------- Bone3D

Bone3D* Bone3D::create(const std::string& id)
{
    auto* bone = new (std::nothrow) Bone3D();
    if (!bone)
        return nullptr;
    bone->_name = id;
    bone->autorelease();
    return bone;
}

Bone3D::~Bone3D() = default;

void Bone3D::addChild(Bone3D* bone)
{
    if (!bone || _children.contains(bone))
        return;
    if (bone->_parent) {
        log("Bone3D: bone '%s' already hangs under '%s'; not added to '%s'", bone->_name.c_str(),
            bone->_parent->_name.c_str(), _name.c_str());
        return;
    }
    // The tree is within kMaxDepth, so the walk up is too.
    int depth = 0;
    for (Bone3D* above = this; above; above = above->_parent, ++depth) {
        if (above == bone) {
            log("Bone3D: adding bone '%s' under '%s' would close a cycle; refused", bone->_name.c_str(), _name.c_str());
            return;
        }
    }
    // depth now counts the bones from this one up to its root, which is the level the new bone
    // would take. At depth 127 a bone of height 1 reaches level 128 and is accepted; one of height
    // 2 would reach 129 and is refused.
    if (depth + bone->_height > kMaxDepth) {
        log("Bone3D: adding bone '%s' under '%s' would hang bones deeper than %d; refused", bone->_name.c_str(),
            _name.c_str(), kMaxDepth);
        return;
    }
    _children.pushBack(bone);
    bone->_parent = this;
    // Heights are raised up the chain only while they grow. An ancestor already tall enough ends
    // the walk, because those above it are taller still.
    int height = bone->_height + 1;
    for (Bone3D* above = this; above && above->_height < height; above = above->_parent, ++height)
        above->_height = height;
}

// States are matched by tag, so a second write with the same tag overwrites the first instead of
// adding weight. updateLocalTransform empties the list, so a state counts for one evaluation only.
void Bone3D::setBlendState(const float* translation, const float* rotation, const float* scale, void* tag, float weight)
{
    BlendState* state = nullptr;
    for (BlendState& existing : _blendStates)
        if (existing.tag == tag)
            state = &existing;
    if (!state) {
        _blendStates.emplace_back();
        state = &_blendStates.back();
        state->tag = tag;
    }
    if (translation)
        state->localTranslate.set(translation[0], translation[1], translation[2]);
    if (rotation)
        state->localRot.set(rotation[0], rotation[1], rotation[2], rotation[3]);
    if (scale)
        state->localScale.set(scale[0], scale[1], scale[2]);
    state->weight = weight;
}

// Recursing into the parent brings its matrix up to date first, so bones can be asked in any
// order. Blend states written while the flag is clear wait until setWorldDirty sets it again.
const Mat4& Bone3D::getWorldTransform()
{
    if (_worldDirty) {
        updateLocalTransform();
        if (_parent)
            Mat4::multiply(_parent->getWorldTransform(), _local, &_world);
        else
            _world = _local;
        _worldDirty = false;
    }
    return _world;
}

void Bone3D::updateWorldTransforms()
{
    getWorldTransform();
    for (Bone3D* child : _children)
        child->updateWorldTransforms();
}

// Goes through the whole subtree because a bone trusts its own flag alone: a child left clean
// would keep a world matrix built on its parent's old one.
void Bone3D::setWorldDirty(bool dirty)
{
    _worldDirty = dirty;
    for (Bone3D* child : _children)
        child->setWorldDirty(dirty);
}

void Bone3D::resetToRestPose()
{
    _local = _oriPose;
    for (Bone3D* child : _children)
        child->resetToRestPose();
}

void Bone3D::updateLocalTransform()
{
    if (_blendStates.empty())
        return;
    Vec3 translation(0.0f, 0.0f, 0.0f);
    Vec3 scale(0.0f, 0.0f, 0.0f);
    Quaternion quat(0.0f, 0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (const BlendState& state : _blendStates)
        total += state.weight;
    if (total != 0.0f) {
        if (_blendStates.size() == 1) {
            translation = _blendStates[0].localTranslate;
            scale = _blendStates[0].localScale;
            quat = _blendStates[0].localRot;
        } else {
            // Weights count relative to their sum, so 1 and 3 act as 0.25 and 0.75. A lone state
            // is used whole, whatever its non-zero weight.
            const float inverse = 1.0f / total;
            const Quaternion& first = _blendStates[0].localRot;
            for (const BlendState& state : _blendStates) {
                float w = state.weight * inverse;
                translation += state.localTranslate * w;
                scale.x += state.localScale.x * w;
                scale.y += state.localScale.y * w;
                scale.z += state.localScale.z * w;
                const bool started = quat.x != 0.0f || quat.y != 0.0f || quat.z != 0.0f || quat.w != 0.0f;
                // Keep every rotation in the first one's hemisphere.
                if (started && first.x * quat.x + first.y * quat.y + first.z * quat.z + first.w * quat.w < 0.0f)
                    w = -w;
                quat = Quaternion(quat.x + state.localRot.x * w, quat.y + state.localRot.y * w,
                                  quat.z + state.localRot.z * w, quat.w + state.localRot.w * w);
            }
            quat.normalize();
        }
    }
    Mat4 rotation;
    Mat4::createTranslation(translation, &_local);
    Mat4::createRotation(quat, &rotation);
    _local.multiply(rotation);
    _local.scale(scale);
    _blendStates.clear();
}

// ---------------------------------------------------------------- Skeleton3D

Skeleton3D* Skeleton3D::create(const std::vector<NodeData*>& skeletonData)
{
    auto* skeleton = new (std::nothrow) Skeleton3D();
    if (!skeleton)
        return nullptr;
    for (const NodeData* node : skeletonData) {
        if (!node)
            continue;
        Bone3D* root = skeleton->buildBone(*node);
        // buildBone fills in only _oriPose; this copies it to _local down the tree, where bones
        // without blend states read it.
        root->resetToRestPose();
        skeleton->_rootBones.pushBack(root);
    }
    skeleton->autorelease();
    return skeleton;
}

Skeleton3D::~Skeleton3D()
{
    removeAllBones();
}

Bone3D* Skeleton3D::buildBone(const NodeData& node)
{
    Bone3D* bone = Bone3D::create(node.id);
    for (const NodeData* child : node.children) {
        if (!child)
            continue;
        bone->addChild(buildBone(*child));
    }
    // Pushed after the recursion, so children get lower indices than their parent. emplace keeps
    // the first bone of a name, so a descendant wins over an ancestor with the same name.
    _bones.pushBack(bone);
    _bonesByName.emplace(bone->getName(), bone);
    bone->_oriPose = node.transform;
    return bone;
}

// Registers the bone for lookup by index and name only; updateBoneMatrix reaches it only if it
// hangs under a root.
void Skeleton3D::addBone(Bone3D* bone)
{
    if (!bone)
        return;
    _bones.pushBack(bone);
    _bonesByName.emplace(bone->getName(), bone);
}

Bone3D* Skeleton3D::getBoneByIndex(unsigned int index) const
{
    return index < _bones.size() ? _bones.at(index) : nullptr;
}

Bone3D* Skeleton3D::getBoneByName(const std::string& id) const
{
    const auto found = _bonesByName.find(id);
    return found == _bonesByName.end() ? nullptr : found->second;
}

int Skeleton3D::getBoneIndex(Bone3D* bone) const
{
    return static_cast<int>(_bones.getIndex(bone));
}

Bone3D* Skeleton3D::getRootBone(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < _rootBones.size() ? _rootBones.at(index) : nullptr;
}

void Skeleton3D::removeAllBones()
{
    // The map goes first: its pointers are raw, and the lists below may hold the last references.
    _bonesByName.clear();
    _bones.clear();
    _rootBones.clear();
}

void Skeleton3D::updateBoneMatrix()
{
    for (Bone3D* root : _rootBones) {
        root->setWorldDirty(true);
        root->updateWorldTransforms();
    }
}

} // namespace ge
