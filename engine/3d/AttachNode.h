#pragma once
// A node that follows one bone of its parent 3D sprite: whatever hangs under
// it moves with the bone.
#include "engine/3d/Skeleton3D.h"
#include "engine/foundation/Retained.h"
#include "engine/scene/Node.h"

namespace ge {

class AttachNode : public Node {
public:
    static AttachNode* create(Bone3D* attachBone);
    AttachNode() = default;
    ~AttachNode() override;

    Mat4 getWorldToNodeTransform() const override;
    Mat4 getNodeToWorldTransform() const override;
    const Mat4& getNodeToParentTransform() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

private:
    // Retained: a node taken out of its sprite, or one outliving the sprite's
    // skeleton, still reads a live bone.
    Retained<Bone3D> _attachBone;
    mutable Mat4 _transformToParent;
};

} // namespace ge
