#pragma once
// A node with a second list of children, the protected ones, that the
// ordinary child operations do not see (widgets keep their own parts there).
// Both lists are visited together in z-order: ordinary below zero, protected
// below zero, the node, protected at zero or above, ordinary at zero or above.
#include <memory>
#include <optional>

#include "engine/scene/ChildCulling.h"
#include "engine/scene/Node.h"

namespace ge {

class ProtectedNode : public Node {
public:
    static ProtectedNode* create();
    ~ProtectedNode() override;

    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag);
    // Like the ordinary removal, these hold this node and the child for the
    // call, and are not virtual so that no subclass can lose the hold.
    void removeProtectedChild(Node* child, bool cleanup = true);
    void removeProtectedChildByTag(int tag, bool cleanup = true);
    void removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }
    void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    // A protected child that changes its z-order (setLocalZOrder) lands here:
    // it moves among the protected children.
    void reorderChild(Node* child, int localZOrder) override;
    virtual void sortAllProtectedChildren();
    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }
    // Leaves out of frames the ordinary children wholly outside `clip`, a
    // rectangle in the parent's space; none visits every child. Scroll views
    // set their view on their containers while they clip.
    void setChildrenClip(const std::optional<Rect>& clip);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

protected:
    ProtectedNode() = default;

    int tallestPart(const Node* node) const override;

    // Both child lists and the node's own draw, in z-order, under the
    // model-view matrix already computed for this visit.
    void visitBothLists(Renderer* renderer, std::uint32_t flags);

    void doCleanup() override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
    std::unique_ptr<ChildCulling> _childCulling; // made when a clip is first set

private:
    // Calls f on a retained copy of the protected children still attached here.
    template <class F>
    void forEachProtected(F f);
};

} // namespace ge
