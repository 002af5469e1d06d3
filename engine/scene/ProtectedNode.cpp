/*
 * Keeps a second list of children beside the ordinary one and passes life-cycle events, colour,
 * opacity, camera masks and visits on to both. Adding or reordering a protected child sets a dirty
 * flag, and the next visit sorts the list before it walks it. Enter, exit and cleanup callbacks
 * can change the list, so those calls walk a retained copy and check that a child still belongs
 * here. Displayed colour and opacity reach the protected children whatever the cascade flags say,
 * while ordinary children get them only when the flag is set.
 */
#include "engine/scene/ProtectedNode.h"

#include <new>

#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/scene/ChildCulling.h"
#include "engine/scene/CreateNode.h"

namespace ge {

ProtectedNode* ProtectedNode::create()
{
    return initAndAutorelease(new (std::nothrow) ProtectedNode(), [&](ProtectedNode* node) { return node->init(); });
}

ProtectedNode::~ProtectedNode()
{
    removeAllProtectedChildrenWithCleanup(true);
}

template <class F>
void ProtectedNode::forEachProtected(F f)
{
    if (_protectedChildren.empty())
        return;
    const Vector<Node*> children = _protectedChildren;
    // The parent is tested just before each call. With children A and B, if A's callback removes
    // B, the copy keeps B alive but B is skipped.
    for (Node* child : children)
        if (child->getParent() == this)
            f(child);
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (child)
        addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    if (child)
        addProtectedChild(child, localZOrder, child->getTag());
}

// The two shorter overloads end here, with the child's own z-order or tag filled in. A refused
// child leaves the list and the flag untouched.
void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    // A node has one parent, and one that holds this node would close a loop.
    if (!isFreeChild(child, "ProtectedNode:addProtectedChild"))
        return;
    if (!mayHold(child, "ProtectedNode::addProtectedChild"))
        return;
    if (_protectedChildren.empty())
        _protectedChildren.reserve(4);
    // The child goes to the end of the list whatever its z-order, so without this flag the next
    // visit would draw it out of place.
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    attachStoredChild(child);
}

// Adds the protected children to the height that Node works out; without this override, a check on
// the tree's height would miss everything below them.
int ProtectedNode::tallestPart(const Node* node) const
{
    int tallest = Node::tallestPart(node);
    // Once the result is kHeld the walk stops, as the remaining children are not needed for the
    // answer.
    for (const Node* child : _protectedChildren)
        if ((tallest = taller(tallest, child->treeHeight(node))) == kHeld)
            break;
    return tallest;
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    for (Node* child : _protectedChildren)
        if (child && child->getTag() == tag)
            return child;
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    if (!child || _protectedChildren.getIndex(child) < 0)
        return;
    // The child's callbacks may take this node away, and the child with it.
    const KeepAlive keepThis(this), keepChild(child);
    unlinkChild(child, cleanup);
    // The exit callbacks may have changed the list.
    const std::ptrdiff_t index = _protectedChildren.getIndex(child);
    // The index is negative when a callback has already taken the child out. An index found before
    // the callbacks ran could by now point at another child.
    if (index >= 0)
        _protectedChildren.erase(static_cast<std::size_t>(index));
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    if (Node* child = getProtectedChildByTag(tag))
        removeProtectedChild(child, cleanup);
}

// Works on the children present at the call. With A and B in the list, if A's exit callback adds
// C, both A and B are unlinked, and C, which is not in the copy, is the one that ends up in the
// new list.
void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    const KeepAlive keep(this); // a child's callback may take this node away
    const Vector<Node*> removed = _protectedChildren;
    for (Node* child : removed)
        if (child->getParent() == this)
            unlinkChild(child, cleanup);
    // Children a callback added meanwhile stay.
    Vector<Node*> kept;
    for (Node* child : _protectedChildren)
        if (child->getParent() == this && removed.getIndex(child) < 0)
            kept.pushBack(child);
    _protectedChildren = kept;
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    if (!child)
        return;
    _reorderProtectedChildDirty = true;
    child->updateOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

// Null, or a child that is not in the protected list, is left to Node.
void ProtectedNode::reorderChild(Node* child, int localZOrder)
{
    if (!child || _protectedChildren.getIndex(child) < 0) {
        Node::reorderChild(child, localZOrder);
        return;
    }
    _reorderProtectedChildDirty = true;
    child->updateOrderOfArrival();
    // Sets the key alone: setLocalZOrder on a protected child leads back to this method, so
    // calling it here would recurse.
    child->setLocalZOrderKey(localZOrder);
}

// Between a change and the next sort the list is out of z-order, so code that depends on the order
// must call this first.
void ProtectedNode::sortAllProtectedChildren()
{
    if (!_reorderProtectedChildDirty)
        return;
    sortByZOrderAndArrival(_protectedChildren);
    _reorderProtectedChildDirty = false;
}

// An invisible node returns before its flags are processed, so neither list is sorted or visited.
// The push and pop must stay paired around the visit, or the nodes visited later would see this
// node's matrix.
void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    visitBothLists(renderer, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

// Clearing a clip that was never set creates nothing. Once the culling object exists it is kept,
// and an empty clip is handed to it.
void ProtectedNode::setChildrenClip(const std::optional<Rect>& clip)
{
    if (!_childCulling) {
        if (!clip)
            return;
        _childCulling = std::make_unique<ChildCulling>();
    }
    _childCulling->setClip(clip);
}

// Needs both lists sorted, as each is walked in two runs split at z-order zero. With ordinary
// children at -1 and 0 and protected ones at -1 and 2, the order is ordinary -1, protected -1, the
// node's draw, protected 2, ordinary 0.
void ProtectedNode::visitBothLists(Renderer* renderer, std::uint32_t flags)
{
    sortAllChildren();
    sortAllProtectedChildren();

    if (_childCulling)
        _childCulling->begin(*this, flags);
    auto visitChild = [&](Node* child) {
        // Each child gets its own copy of the flags, so a change made for one child does not carry
        // over to the next.
        std::uint32_t childFlags = flags;
        if (!_childCulling || _childCulling->admits(*child, childFlags))
            child->visit(renderer, _modelViewTransform, childFlags);
    };
    // Counts are read again after every child: a visit may change the lists.
    std::size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        // The first child at zero or above ends the run. The index stays where it is, and the last
        // loop goes on from there.
        if (!child || child->getLocalZOrder() >= 0)
            break;
        visitChild(child);
    }
    std::size_t j = 0;
    for (; j < _protectedChildren.size(); ++j) {
        Node* child = _protectedChildren.at(j);
        if (!child || child->getLocalZOrder() >= 0)
            break;
        // Protected children are visited without asking the culling, so a clip does not hide them.
        child->visit(renderer, _modelViewTransform, flags);
    }
    // The camera test covers the node's own draw alone; the children are visited either way.
    if (isVisibleToVisitingCamera())
        draw(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size(); ++j)
        if (Node* child = _protectedChildren.at(j))
            child->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i)
        if (Node* child = _children.at(i))
            visitChild(child);
    if (_childCulling)
        _childCulling->end();
}

void ProtectedNode::doCleanup()
{
    Node::doCleanup();
    forEachProtected([](Node* child) { child->cleanup(); });
}

void ProtectedNode::onEnter()
{
    Node::onEnter();
    forEachProtected([](Node* child) { enterChild(child); });
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    forEachProtected([](Node* child) { child->onEnterTransitionDidFinish(); });
}

void ProtectedNode::onExit()
{
    Node::onExit();
    // A child still entering leaves once it has entered.
    forEachProtected([](Node* child) {
        if (child->isRunning())
            child->onExit();
    });
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    forEachProtected([](Node* child) { child->onExitTransitionDidStart(); });
}

// Scales the node's own opacity by the parent's and drops the fraction: 200 under a parent at 128
// gives 200 * 128 / 255 = 100.39, stored as 100. If the depth guard refuses, this node and those
// below it keep their old values.
void ProtectedNode::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    const DepthGuard depth("opacity cascade");
    if (!depth)
        return;
    _displayedOpacity = static_cast<std::uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (Node* child : _children)
            child->updateDisplayedOpacity(_displayedOpacity);
    // Outside the cascade test on purpose of the walk: protected children follow this node's
    // opacity even when ordinary children do not.
    for (Node* child : _protectedChildren)
        child->updateDisplayedOpacity(_displayedOpacity);
}

// Works like the opacity, one channel at a time. A parent channel of 255 leaves the node's own
// value as it is, and one of 0 gives 0.
void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    const DepthGuard depth("colour cascade");
    if (!depth)
        return;
    _displayedColor.r = static_cast<std::uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<std::uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<std::uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled)
        for (Node* child : _children)
            child->updateDisplayedColor(_displayedColor);
    for (Node* child : _protectedChildren)
        child->updateDisplayedColor(_displayedColor);
}

// Passing 255 as the parent's opacity makes a child's product equal its own opacity, which undoes
// what this node had contributed.
void ProtectedNode::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    for (Node* child : _children)
        child->updateDisplayedOpacity(255);
    for (Node* child : _protectedChildren)
        child->updateDisplayedOpacity(255);
}

void ProtectedNode::disableCascadeColor()
{
    for (Node* child : _children)
        child->updateDisplayedColor(Color3B::WHITE);
    for (Node* child : _protectedChildren)
        child->updateDisplayedColor(Color3B::WHITE);
}

// The protected children get the mask only when the caller asks for children, and then their whole
// subtrees get it too.
void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (applyChildren)
        for (Node* child : _protectedChildren)
            child->setCameraMask(mask, true);
}

} // namespace ge
