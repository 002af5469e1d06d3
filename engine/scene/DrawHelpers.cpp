/*
 * Gives drawing nodes their common GL steps and the order in which a node and its children are
 * visited. useProgram comes before a draw call and countDrawn after it; clientTexturedStrip does
 * its own counting but selects no program and enables no attribute arrays, so its caller does both
 * first.
 */
#include "engine/scene/DrawHelpers.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"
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

void clientTexturedStrip(const void* positions, int positionSize, const void* texCoords, const void* colors,
                         std::uint32_t vertexCount)
{
    // With a buffer bound, GL would read the three pointers below as byte offsets into it, not as
    // client memory.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, positionSize, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    // GL_TRUE maps each colour byte from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertexCount));
    countDrawn(1, vertexCount);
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
    // The split below stops at the first child whose z-order is not negative, so it needs the list
    // sorted.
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
    // Continues at the index where the first loop stopped, so no child before it is visited again.
    for (; i < children.size(); ++i)
        if (Node* child = children.at(i))
            child->visit(renderer, transform, flags);
}

} // namespace draw
} // namespace ge
