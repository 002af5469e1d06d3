/*
 * Draws a node by its own draw call, with its model-view matrix on the stack meanwhile, and does
 * not visit the children itself.
 */
#include "engine/editor-support/studio/armature/SelfDrawnNode.h"

#include "engine/foundation/Director.h"

namespace ge::studio {

void SelfDrawnNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const bool seen = isVisibleToVisitingCamera();
    // Comes before the camera return, so it runs for unseen nodes too.
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags, seen);
    if (!seen)
        return;
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    sortAllChildren();
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

} // namespace ge::studio
