/*
 * Repositions the children added with a ratio and an offset whenever the node's summed position
 * changes. addChild records such a child and places it at once; visit() then moves the recorded
 * children before Node::visit handles them. The removal overrides drop the records first, because
 * a record holds only a plain pointer to its child.
 */
#include "engine/scene/ParallaxNode.h"

#include "engine/scene/CreateNode.h"

namespace ge {

PointObject* PointObject::create(const Vec2& ratio, const Vec2& offset)
{
    return createNode<PointObject>([&](PointObject* p) {
        p->_ratio = ratio;
        p->_offset = offset;
        return true;
    });
}

ParallaxNode* ParallaxNode::create()
{
    return createNode<ParallaxNode>([](ParallaxNode*) { return true; });
}

// Adds up the plain positions along the parent chain; the scale and rotation of the ancestors do
// not count.
Vec2 ParallaxNode::absolutePosition() const
{
    Vec2 position = _position;
    for (const Node* parent = getParent(); parent; parent = parent->getParent())
        position = position + parent->getPosition();
    return position;
}

Vec2 ParallaxNode::childPosition(const PointObject* point, const Vec2& p)
{
    // Subtracting p cancels the node's own movement. With p.x 100, ratio 0.5 and offset 10 the
    // child gets 50 - 100 + 10 = -40, which is 60 once the 100 is added back.
    return Vec2(p.x * point->getRatio().x - p.x + point->getOffset().x,
                p.y * point->getRatio().y - p.y + point->getOffset().y);
}

void ParallaxNode::addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset)
{
    if (!child)
        return;
    PointObject* point = PointObject::create(ratio, offset);
    if (!point)
        return;
    // Recorded and moved only once it is ours: a refused node (it has another
    // parent) is left as it was, and no record outlives it.
    Node::addChild(child, localZOrder, child->getName());
    if (child->getParent() != this)
        return;
    point->setChild(child);
    _parallaxArray.pushBack(point);
    const Vec2 p = childPosition(point, absolutePosition());
    child->setPosition(p.x, p.y);
}

void ParallaxNode::doRemoveChild(Node* child, bool cleanup)
{
    for (std::size_t i = 0; i < _parallaxArray.size(); ++i)
        if (_parallaxArray.at(i)->getChild() == child) {
            _parallaxArray.erase(i);
            break;
        }
    Node::doRemoveChild(child, cleanup);
}

void ParallaxNode::doRemoveAllChildren(bool cleanup)
{
    _parallaxArray.clear();
    Node::doRemoveAllChildren(cleanup);
}

void ParallaxNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    const Vec2 p = absolutePosition();
    // A ratio or offset changed on a record takes effect here only with the next move.
    if (!p.equals(_lastPosition)) {
        for (PointObject* point : _parallaxArray) {
            const Vec2 position = childPosition(point, p);
            point->getChild()->setPosition(position.x, position.y);
        }
        _lastPosition = p;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace ge
