#pragma once
// The root of a studio skeleton: indexes its bones by name, switches skins
// by named groups, and draws the skins of all its bones in one order set by
// their z-orders alone, with the racks of all bones in one command.
#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/foundation/Map.h"

#include <map>
#include <string>
#include <vector>

namespace ge::studio::timeline {

class SkeletonNode : public BoneNode {
public:
    static SkeletonNode* create();
    ~SkeletonNode() override;

    BoneNode* getBoneNode(const std::string& boneName);
    const Map<std::string, BoneNode*>& getAllSubBonesMap() const { return _subBonesMap; }

    // Bone name to skin name.
    using SkinGroup = std::map<std::string, std::string>;
    void addSkinGroup(const std::string& groupName, const SkinGroup& boneSkinNameMap);
    void changeSkins(const SkinGroup& boneSkinNameMap);
    void changeSkins(const std::string& skinGroupName);

    Rect getBoundingBox() const override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

protected:
    SkeletonNode();
    bool init() override;
    void updateColor() override;
    void rebuildRackVertices() override;
    void drawRack(const Mat4& transform, std::uint32_t flags) override;

    void drawBatchedRacks(const Mat4& transform);
    // Drops the index entries of a leaving bone: the one under its name, and
    // one a rename onto a taken name left under an older name.
    void forgetBone(BoneNode* bone);
    void refreshOrderedBones();
    void collectOrderedBones();

    static constexpr int kCrossVertexCount = 8;

    Map<std::string, BoneNode*> _subBonesMap;
    Vec2 _crossVertices[kCrossVertexCount];
    Color4F _crossColors[kCrossVertexCount];
    Vec3 _crossEyeVertices[kCrossVertexCount];
    std::map<std::string, SkinGroup> _skinGroupMap;
    Vector<BoneNode*> _subOrderedAllBones;
    bool _subBonesDirty = true;
    bool _subBonesOrderDirty = true;
    std::vector<Vec3> _batchedBoneVertices;
    std::vector<Color4F> _batchedBoneColors;
    int _batchedVeticesCount = 0;
    CustomCommand _batchBoneCommand;

    friend class BoneNode;
};

} // namespace ge::studio::timeline
