#include "engine/scene/ChildCulling.h"

#include "engine/foundation/AffineTransform.h"
#include "engine/scene/Node.h"
#include "engine/scene/ProtectedNode.h"

namespace ge {

namespace {

// Rows nest their parts a few levels deep; a subtree deeper than this is
// taken to reach anywhere (and visited) rather than walked every frame.
constexpr int kReachDepth = 16;

// Widens `bounds` (in the parent's space of `node`) by what the node and its
// visible descendants cover: their boxes, for those with a size. False when
// the subtree is too deep to tell.
bool widenByReach(const Node& node, int depth, std::optional<Rect>& bounds)
{
    const Size& size = node.getContentSize();
    if (size.width > 0 && size.height > 0) {
        const Rect box = node.getBoundingBox();
        bounds = bounds ? bounds->unionWithRect(box) : box;
    }
    const auto* withProtected = dynamic_cast<const ProtectedNode*>(&node);
    if (node.getChildren().empty() && (!withProtected || withProtected->getProtectedChildren().empty()))
        return true;
    if (depth >= kReachDepth)
        return false;
    std::optional<Rect> inner; // in the node's own space
    const auto widenByList = [&](const Vector<Node*>& list) {
        for (const Node* child : list)
            if (child && child->isVisible() && !widenByReach(*child, depth + 1, inner))
                return false;
        return true;
    };
    if (!widenByList(node.getChildren()) || (withProtected && !widenByList(withProtected->getProtectedChildren())))
        return false;
    if (inner) {
        const Rect box = RectApplyAffineTransform(*inner, node.getNodeToParentAffineTransform());
        bounds = bounds ? bounds->unionWithRect(box) : box;
    }
    return true;
}

} // namespace

void ChildCulling::begin(const Node& container, std::uint32_t flags)
{
    if (_clip)
        _shown = RectApplyAffineTransform(*_clip, container.getParentToNodeAffineTransform());
    _movedThisVisit = (flags & Node::DirtyMask) != 0;
    _leftOutThisVisit = false;
}

bool ChildCulling::admits(const Node& child, std::uint32_t& flags)
{
    if (_clip) {
        // A row's parts may reach out of it (badges, glows, shadows): the row
        // is left out only when all of it lies outside.
        const Size& size = child.getContentSize();
        std::optional<Rect> reach;
        if (size.width > 0 && size.height > 0 && widenByReach(child, 0, reach) && reach &&
            !_shown.intersectsRect(*reach)) {
            _leftOutThisVisit = true;
            return false;
        }
    }
    if (_childMissedMoves)
        flags |= Node::DirtyMask;
    return true;
}

void ChildCulling::end()
{
    _childMissedMoves = _leftOutThisVisit && (_childMissedMoves || _movedThisVisit);
}

} // namespace ge
