#include "engine/3d/AttachNode.h"

#include "engine/3d/Skeleton3D.h"

#include <new>

namespace ge {

AttachNode* AttachNode::create(Bone3D* attachBone)
{
    auto* node = new (std::nothrow) AttachNode();
    if (!node)
        return nullptr;
    node->_attachBone = attachBone;
    node->autorelease();
    return node;
}

AttachNode::~AttachNode() = default;

Mat4 AttachNode::getWorldToNodeTransform() const
{
    const Mat4& own = Node::getNodeToParentTransform();
    Mat4 bone = _attachBone ? _attachBone->getWorldTransform() : Mat4::IDENTITY;
    Mat4 result = bone * own;
    if (_parent)
        result = _parent->getWorldToNodeTransform() * result;
    return result;
}

Mat4 AttachNode::getNodeToWorldTransform() const
{
    return Node::getNodeToWorldTransform();
}

const Mat4& AttachNode::getNodeToParentTransform() const
{
    const Mat4& own = Node::getNodeToParentTransform();
    _transformToParent = _attachBone ? _attachBone->getWorldTransform() * own : own;
    return _transformToParent;
}

void AttachNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t /*parentFlags*/)
{
    // The bone may move without this node changing: recompute every visit.
    Node::visit(renderer, parentTransform, DirtyMask);
}

} // namespace ge
