#include "engine/scene/ClippingRectangleNode.h"

#include <GLES2/gl2.h>
#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"

namespace ge {

ClippingRectangleNode* ClippingRectangleNode::create()
{
    return createNode<ClippingRectangleNode>([](ClippingRectangleNode* n) { return n->init(); });
}

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& clippingRegion)
{
    return createNode<ClippingRectangleNode>([&](ClippingRectangleNode* n) {
        if (!n->init())
            return false;
        n->setClippingRegion(clippingRegion);
        return true;
    });
}

void ClippingRectangleNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmd, this);
    Node::visit(renderer, parentTransform, parentFlags);
    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmd, this);
}

void ClippingRectangleNode::onBeforeVisitScissor()
{
    // The flag is read once per pair, so that a change between the two steps
    // cannot leave the scissor on or the outer box lost.
    _active = _clippingEnabled;
    if (!_active)
        return;
    _outerEnabled = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    glGetIntegerv(GL_SCISSOR_BOX, _outerBox);
    glEnable(GL_SCISSOR_TEST);

    float scaleX = _scaleX, scaleY = _scaleY;
    for (const Node* p = getParent(); p; p = p->getParent()) {
        scaleX *= p->getScaleX();
        scaleY *= p->getScaleY();
    }
    const Vec2 origin = convertToWorldSpace(_clippingRegion.origin);
    const float width = std::max(0.0f, _clippingRegion.size.width * scaleX);
    const float height = std::max(0.0f, _clippingRegion.size.height * scaleY);
    if (GLView* view = Director::getInstance()->getOpenGLView())
        view->setScissorInPoints(origin.x, origin.y, width, height);
    else
        glScissor(static_cast<GLint>(origin.x), static_cast<GLint>(origin.y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height));
    if (!_outerEnabled)
        return;
    // Nested inside another scissor: keep only what both boxes cover.
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLint x0 = std::max(box[0], _outerBox[0]), y0 = std::max(box[1], _outerBox[1]);
    const GLint x1 = std::min(box[0] + box[2], _outerBox[0] + _outerBox[2]);
    const GLint y1 = std::min(box[1] + box[3], _outerBox[1] + _outerBox[3]);
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void ClippingRectangleNode::onAfterVisitScissor()
{
    if (!_active)
        return;
    _active = false;
    if (_outerEnabled)
        glScissor(_outerBox[0], _outerBox[1], _outerBox[2], _outerBox[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}

} // namespace ge
