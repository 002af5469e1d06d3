#pragma once
// Moves each child by its own ratio of the node's absolute position, so that
// background layers scroll at different speeds. Only children added with a
// ratio and an offset take part; the plain addChild forms add nothing.
#include <cstdint>

#include "engine/scene/Node.h"

namespace ge {

// The parallax record of one child.
class PointObject : public Ref {
public:
    static PointObject* create(const Vec2& ratio, const Vec2& offset);

    const Vec2& getRatio() const { return _ratio; }
    void setRatio(const Vec2& ratio) { _ratio = ratio; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    Node* getChild() const { return _child; }
    void setChild(Node* child) { _child = child; }

private:
    Vec2 _ratio;
    Vec2 _offset;
    Node* _child = nullptr; // not retained: the tree keeps it
};

class ParallaxNode : public Node {
public:
    static ParallaxNode* create();

    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    void addChild(Node* child, int localZOrder, int tag) override {}
    void addChild(Node* child, int localZOrder, const std::string& name) override {}
    using Node::addChild;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

    const Vector<PointObject*>& getParallaxArray() const { return _parallaxArray; }

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;

private:
    Vec2 absolutePosition() const;
    static Vec2 childPosition(const PointObject* point, const Vec2& absolute);

    Vec2 _lastPosition{-100, -100};
    Vector<PointObject*> _parallaxArray;
};

} // namespace ge
