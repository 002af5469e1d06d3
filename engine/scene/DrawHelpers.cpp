#include "engine/scene/DrawHelpers.h"

#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

namespace ge {
namespace draw {

void useProgram(GLProgram* program, const Mat4* modelView)
{
    if (!program)
        return;
    program->use();
    if (modelView)
        program->setUniformsForBuiltins(*modelView);
    else
        program->setUniformsForBuiltins();
}

void countDrawn(std::int64_t batches, std::int64_t vertices)
{
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(batches);
        renderer->addDrawnVertices(vertices);
    }
}

void visitChildrenAndSelf(Node* node, Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    const bool seen = node->isVisibleToVisitingCamera();
    auto& children = node->getChildren();
    if (children.empty()) {
        if (seen)
            node->draw(renderer, transform, flags);
        return;
    }
    node->sortAllChildren();
    // The count is read again after every child: a visit may change the list.
    std::size_t i = 0;
    for (; i < children.size(); ++i) {
        Node* child = children.at(i);
        if (!child || child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, transform, flags);
    }
    if (seen)
        node->draw(renderer, transform, flags);
    for (; i < children.size(); ++i)
        if (Node* child = children.at(i))
            child->visit(renderer, transform, flags);
}

} // namespace draw
} // namespace ge
