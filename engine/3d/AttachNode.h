#pragma once
// A node that follows one bone of its parent 3D sprite: whatever hangs under
// it moves with the bone.
#include "engine/scene/Node.h"

namespace ge {

class Bone3D;

class AttachNode : public Node {
public:
    static AttachNode* create(Bone3D* attachBone);
    AttachNode() = default;

    Mat4 getWorldToNodeTransform() const override;
    Mat4 getNodeToWorldTransform() const override;
    const Mat4& getNodeToParentTransform() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

private:
    Bone3D* _attachBone = nullptr; // owned by the sprite's skeleton
    mutable Mat4 _transformToParent;
};

} // namespace ge
