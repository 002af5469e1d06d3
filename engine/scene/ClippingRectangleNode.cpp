/*
 * Brackets a subtree's render commands with two callbacks that set and restore the GL scissor.
 * visit only queues work: the begin command, then whatever Node::visit adds, then the end command;
 * the GL calls run later, when the renderer executes them. The end step relies on what the begin
 * step left in _outerEnabled, _outerBox and _active, so the two must run as a pair.
 */
#include "engine/scene/ClippingRectangleNode.h"

#include <GLES2/gl2.h>
#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/foundation/PixelBox.h"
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

    // The size is scaled by the product of the scales up the parent chain: scale 2 under a parent
    // of scale 3 turns a width of 10 into 60.
    float scaleX = _scaleX, scaleY = _scaleY;
    for (const Node* p = getParent(); p; p = p->getParent()) {
        scaleX *= p->getScaleX();
        scaleY *= p->getScaleY();
    }
    const Vec2 origin = convertToWorldSpace(_clippingRegion.origin);
    // glScissor raises GL_INVALID_VALUE for a negative width or height, so the size stops at zero.
    const float width = std::max(0.0f, _clippingRegion.size.width * scaleX);
    const float height = std::max(0.0f, _clippingRegion.size.height * scaleY);
    GLint box[4];
    if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setScissorInPoints(origin.x, origin.y, width, height);
    } else {
        pixelBox(origin.x, origin.y, width, height, box);
        glScissor(box[0], box[1], box[2], box[3]);
    }
    if (!_outerEnabled)
        return;
    // Nested inside another scissor: keep only what both boxes cover.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Both boxes are in pixels, as GL reports them: 0, 0, 100, 100 and 50, 50, 100, 100 leave 50,
    // 50, 50, 50.
    GLint both[4];
    intersectPixelBoxes(box, _outerBox, both);
    glScissor(both[0], both[1], both[2], both[3]);
}

void ClippingRectangleNode::onAfterVisitScissor()
{
    if (!_active)
        return;
    _active = false;
    // Without an outer scissor only the test goes off; the box values stay, and GL ignores them
    // while the test is disabled.
    if (_outerEnabled)
        glScissor(_outerBox[0], _outerBox[1], _outerBox[2], _outerBox[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}

} // namespace ge
