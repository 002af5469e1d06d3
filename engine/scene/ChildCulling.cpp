#include "engine/scene/ChildCulling.h"

#include "engine/foundation/AffineTransform.h"
#include "engine/scene/Node.h"

namespace ge {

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
        const Size& size = child.getContentSize();
        if (size.width > 0 && size.height > 0 && !_shown.intersectsRect(child.getBoundingBox())) {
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
