#pragma once
// The bones of one skinned 3D sprite. Animations write one blend state per
// animation into a bone during the frame; the sprite's draw turns them into
// local and world transforms once, parents before children.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class NodeData;

class Bone3D : public Ref {
public:
    // One writer's sample for this bone; at most one per tag.
    struct BlendState {
        Vec3 localTranslate;
        Quaternion localRot;
        Vec3 localScale{1.0f, 1.0f, 1.0f};
        float weight = 1.0f;
        void* tag = nullptr;
    };

    // Bones hang at most this many levels below their root: the model
    // loaders' bound on nesting, kept for chains that scripts build too.
    static constexpr int kMaxDepth = 128;

    static Bone3D* create(const std::string& id);
    ~Bone3D() override;

    const std::string& getName() const { return _name; }
    Bone3D* getParent() const { return _parent; }
    const Mat4& getRestPose() const { return _oriPose; }
    std::size_t getChildBoneCount() const { return _children.size(); }
    Bone3D* getChildBoneByIndex(std::size_t index) const { return _children.at(index); }
    const Vector<Bone3D*>& getChildBones() const { return _children; }

    // Appends (retained) and becomes the bone's parent. Refused with a log
    // line when the bone already has another parent, is this bone or one of
    // its ancestors, or would hang its deepest bone more than kMaxDepth below
    // the root: the bone walks recurse and must meet a shallow tree. Costs at
    // most kMaxDepth steps.
    void addChild(Bone3D* bone);
    // Levels of bones below this one.
    int getHeight() const { return _height; }
    // Null components keep the state's present (or default) value.
    void setBlendState(const float* translation, const float* rotation, const float* scale, void* tag, float weight);
    const Mat4& getWorldTransform();
    void updateWorldTransforms();
    void setWorldDirty(bool dirty);
    void resetToRestPose();
    void updateLocalTransform();

private:
    friend class Skeleton3D;
    Bone3D() = default;

    std::string _name;
    Mat4 _oriPose;
    WeakHandle<Bone3D> _parent;
    Vector<Bone3D*> _children;
    int _height = 0;
    bool _worldDirty = true;
    Mat4 _world;
    Mat4 _local;
    std::vector<BlendState> _blendStates;
};

class Skeleton3D : public Ref {
public:
    // Always a skeleton; no bones for an empty list. Null entries are skipped.
    static Skeleton3D* create(const std::vector<NodeData*>& skeletonData);
    Skeleton3D() = default;
    ~Skeleton3D() override;

    void addBone(Bone3D* bone);
    std::size_t getBoneCount() const { return _bones.size(); }
    std::size_t getRootCount() const { return _rootBones.size(); }
    // Null when the index, taken as unsigned, is not below the count.
    Bone3D* getBoneByIndex(unsigned int index) const;
    Bone3D* getBoneByName(const std::string& id) const;
    int getBoneIndex(Bone3D* bone) const;
    // Null outside the root list.
    Bone3D* getRootBone(int index) const;
    void removeAllBones();
    void updateBoneMatrix();

private:
    Bone3D* buildBone(const NodeData& node);

    Vector<Bone3D*> _bones; // every bone follows its descendants
    Vector<Bone3D*> _rootBones;
    // The first bone of each name, for lookups that skins and animations make
    // per bone; raw: _bones holds them.
    std::unordered_map<std::string, Bone3D*> _bonesByName;
};

} // namespace ge
