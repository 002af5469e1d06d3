/*
 * Confines the drawing of a node's children to the shape its stencil node draws, or to the outside
 * of it when inverted, with one stencil buffer bit per nesting level. Visiting only queues
 * commands, in the order begin layer, stencil, use layer, children, end layer, and GL state
 * changes when they run. Nesting is therefore counted twice, once while visiting and once while
 * rendering. The stencil is not among the children, so lifecycle events and the camera mask are
 * passed on to it separately.
 */
#include "engine/scene/ClippingNode.h"

#include <GLES2/gl2.h>
#include <cmath>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

int s_layer = -1; // render time: the stencil layer of the clip being drawn
int s_visitDepth = 0; // visit time: clipping nodes whose subtree is being visited

void mirrorDepthWrite(bool enabled)
{
    // The depth mask is set by direct GL calls here, so the default state block is told as well,
    // to keep its record in step with GL.
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault())
        block->setDepthWrite(enabled);
}

void setProgramInTree(Node* node, GLProgram* program)
{
    // The visit repeats this each time an alpha threshold applies, so nodes added to the stencil
    // later get the program too.
    node->setGLProgram(program);
    for (Node* child : node->getChildren())
        setProgramInTree(child, program);
}

} // namespace

// ---------------------------------------------------------------- StencilStateManager

int StencilStateManager::getCurrentLayer()
{
    return s_layer;
}

int StencilStateManager::maxLayers()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // Without a GL view there is no context to ask, so a usual depth of eight bits is assumed.
    if (!renderer || !renderer->isGLViewAttached())
        return 8;
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
}

void StencilStateManager::beginStencilLayer()
{
    // Counted even when the layer is then skipped, because endStencilLayer counts down in both
    // cases.
    ++s_layer;
    _skipped = s_layer >= maxLayers();
    if (_skipped)
        return;
    _layerBit = 1u << (s_layer % 32);
    // The layer's own bit and all lower ones: layer 2 has bit 4 and mask 4 | 3 = 7.
    _maskUpToLayer = static_cast<std::int32_t>(_layerBit | (_layerBit - 1));

    // The state found here may be an enclosing clip's test. Each manager keeps its own copy, so
    // ending an inner clip puts the outer one back in force for what is drawn next.
    _savedStencilEnabled = glIsEnabled(GL_STENCIL_TEST) != GL_FALSE;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _savedWriteMask = static_cast<std::uint32_t>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _savedFunc = static_cast<std::uint32_t>(value);
    glGetIntegerv(GL_STENCIL_REF, &value);
    _savedRef = value;
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _savedValueMask = static_cast<std::uint32_t>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _savedFail = static_cast<std::uint32_t>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _savedDepthFail = static_cast<std::uint32_t>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _savedDepthPass = static_cast<std::uint32_t>(value);

    glEnable(GL_STENCIL_TEST);
    // Only this layer's bit can be written, so neither the clearing nor the stencil's draws
    // disturb the outer layers.
    glStencilMask(_layerBit);

    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    // Put back by useStencilLayer and not at the end, since the children need it.
    _savedDepthWriteMask = depthWrite != GL_FALSE;
    glDepthMask(GL_FALSE);
    mirrorDepthWrite(false);

    // Clear this layer's bit everywhere (set it everywhere when inverted)...
    glStencilFunc(GL_NEVER, _layerBit, _layerBit);
    // Under GL_NEVER every fragment fails the stencil test, so the first operation is the one that
    // acts and no colour is written. GL_REPLACE stores the reference value, which is this layer's
    // bit.
    glStencilOp(_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    clearLayerWithFullScreenQuad();
    // ...then the stencil's own draws write it (or clear it) and draw no colour.
    glStencilFunc(GL_NEVER, _layerBit, _layerBit);
    glStencilOp(_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void StencilStateManager::clearLayerWithFullScreenQuad()
{
    Director* director = Director::getInstance();
    // With both matrices the identity, the corners at -1 and 1 are clip coordinates and the quad
    // covers the whole viewport, wherever the node stands.
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);

    static const GLfloat vertices[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    // If the program is missing the quad is left out, but the matrix stacks are still popped
    // below.
    if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPosition_uColor")) {
        draw::useProgram(program, nullptr);
        program->setUniformLocationWith4f(program->getUniformLocation("u_color"), 1, 1, 1, 1);
        GL::bindVAO(0);
        // The vertices lie in client memory. With a buffer bound, GL would take their address for
        // an offset into that buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::enableVertexAttribs(draw::kAttribPosition);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        draw::countDrawn(1, 4);
    }

    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void StencilStateManager::useStencilLayer()
{
    if (_skipped)
        return;
    glDepthMask(_savedDepthWriteMask ? GL_TRUE : GL_FALSE);
    mirrorDepthWrite(_savedDepthWriteMask);
    // A pixel passes only where this layer's bit and every outer layer's bit are set.
    glStencilFunc(GL_EQUAL, _maskUpToLayer, static_cast<GLuint>(_maskUpToLayer));
    // The children are tested but change no bits, so the shape holds for all of them. In a clip at
    // layer 1 the mask is 3: a pixel holding 3 passes, while one holding 2 lies outside the outer
    // shape and fails.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilStateManager::endStencilLayer()
{
    if (!_skipped) {
        // The layer's bits stay in the buffer; the next clip to use the layer overwrites them
        // before drawing its stencil.
        glStencilFunc(_savedFunc, _savedRef, _savedValueMask);
        glStencilOp(_savedFail, _savedDepthFail, _savedDepthPass);
        glStencilMask(_savedWriteMask);
        if (!_savedStencilEnabled)
            glDisable(GL_STENCIL_TEST);
    }
    // Must match the count in beginStencilLayer, or every later clip would work on the wrong bit.
    --s_layer;
}

// ---------------------------------------------------------------- ClippingNode

ClippingNode* ClippingNode::create()
{
    return createNode<ClippingNode>([](ClippingNode* n) { return n->init(); });
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    return createNode<ClippingNode>([&](ClippingNode* n) { return n->init(stencil); });
}

ClippingNode::ClippingNode() = default;

ClippingNode::~ClippingNode()
{
    // Others may hold the stencil beyond this node's life; its actions end here all the same.
    if (_stencil)
        _stencil->stopAllActions();
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    // A stencil that setStencil refuses does not make init fail: the node is then created without
    // one.
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (stencil == _stencil)
        return;
    // A refused stencil leaves the present one in place. Null needs no check and removes the
    // stencil.
    if (stencil && !mayHold(stencil, "ClippingNode::setStencil"))
        return;
    // The stencils' callbacks may set another one, or let go of this node.
    const KeepAlive keepThis(this), keepOld(_stencil.get()), keepNew(stencil);
    // The old stencil gets its exit events while it is still the current one, and only if it had
    // entered.
    if (_stencil && _stencil->isRunning()) {
        _stencil->onExitTransitionDidStart();
        _stencil->onExit();
    }
    _stencil = stencil;
    if (!_stencil)
        return;
    // The new stencil catches up with the events this node has already had, so both are at the
    // same stage.
    if (_running) {
        _stencil->onEnter();
        if (_isTransitionFinished)
            _stencil->onEnterTransitionDidFinish();
    }
}

int ClippingNode::tallestPart(const Node* node) const
{
    // The stencil is drawn where the children are.
    return taller(Node::tallestPart(node), _stencil ? _stencil->treeHeight(node) : 0);
}

template <class Call>
void ClippingNode::forStencil(Call call)
{
    // The flag stops a call that comes back to this node from within its own stencil, which would
    // otherwise go round without end. visit tests the same flag.
    if (!_stencil || _inStencil)
        return;
    // The stencil's handlers may replace it or let go of this node.
    const KeepAlive keep(this);
    // A reference of its own, so the stencil outlives the call even if a handler replaces it.
    const Retained<Node> stencil = _stencil;
    _inStencil = true;
    call(stencil.get());
    _inStencil = false;
}

bool ClippingNode::handledByScript(int code)
{
    // On true the callers return at once, and this call brings the event neither to the base class
    // nor to the stencil.
    return _scriptType == kScriptEngineTwoWay && ScriptEngineRegistry::sendNodeEventUnlessFromScript(this, code);
}

void ClippingNode::onEnter()
{
    if (handledByScript(kNodeOnEnter))
        return;
    Node::onEnter();
    // A stencil set by this node's own enter handler (which runs once the node
    // is running) has been entered by setStencil already.
    forStencil([](Node* stencil) {
        if (!stencil->isRunning())
            stencil->onEnter();
    });
}

void ClippingNode::onEnterTransitionDidFinish()
{
    if (handledByScript(kNodeOnEnterTransitionDidFinish))
        return;
    Node::onEnterTransitionDidFinish();
    forStencil([](Node* stencil) { stencil->onEnterTransitionDidFinish(); });
}

void ClippingNode::onExitTransitionDidStart()
{
    if (handledByScript(kNodeOnExitTransitionDidStart))
        return;
    // Leaving runs in the reverse order of entering: the stencil goes first, then the node and its
    // children.
    forStencil([](Node* stencil) { stencil->onExitTransitionDidStart(); });
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (handledByScript(kNodeOnExit))
        return;
    forStencil([](Node* stencil) { stencil->onExit(); });
    Node::onExit();
}

void ClippingNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    // The stencil must be drawn by the same cameras as the children. In a pass that skipped it,
    // the layer would stay empty and the children would be cut away entirely.
    forStencil([&](Node* stencil) { stencil->setCameraMask(mask, applyChildren); });
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    // Reached again from inside its own stencil: its commands are already
    // being queued, and queued twice the group would hold itself.
    if (!_visible || !hasContent() || _inStencil)
        return;
    // Every nesting level needs a stencil bit of its own; past the last one
    // the children are drawn unclipped rather than clipped wrongly.
    const int layers = StencilStateManager::maxLayers();
    // The depth equals the number of clips around this one, and so the layer it would use. With 8
    // bits, depths 0 to 7 are clipped and depth 8 is not; no layer commands are queued for it, so
    // the count at render time is not affected.
    if (s_visitDepth >= layers) {
        if (!_warnedUnclipped)
            log("ClippingNode: nested %d deep, beyond the frame buffer's %d stencil bits; drawing unclipped",
                s_visitDepth + 1, layers);
        _warnedUnclipped = true;
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // What is queued until popGroup goes into this group's own queue, so the layer's steps run
    // together, without draws of unrelated nodes between them.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand, this);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    // The commands are members because the renderer is given their addresses and runs them after
    // this method has returned. Their functions use the manager as it is then.
    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [this] { _manager.beginStencilLayer(); };
    renderer->addCommand(&_beforeVisitCmd, this);

    const float threshold = _manager.getAlphaThreshold();
    // Below 1, the stencil is drawn with an alpha-testing program, so that its image and not just
    // its rectangle can shape the clip. At 1 its nodes keep their own programs.
    if (_stencil && threshold < 1) {
        if (GLProgram* program =
                GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMV")) {
            const GLint location =
                glGetUniformLocation(program->getProgram(), GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE);
            // A uniform is set on the program in use, so this comes before the threshold is handed
            // over.
            program->use();
            program->setUniformLocationWith1f(location, threshold);
            setProgramInTree(_stencil, program);
        }
    }
    // Without a stencil nothing is drawn into the layer: the children show
    // nowhere, or everywhere when inverted.
    ++s_visitDepth;
    // The count is raised around the stencil as well as the children, since a clipping node inside
    // the stencil also needs a bit of its own.
    forStencil([&](Node* stencil) { stencil->visit(renderer, _modelViewTransform, flags); });

    _afterDrawStencilCmd.init(_globalZOrder);
    // Queued between the stencil and the children: from here on, draws are tested against the
    // layer and no longer written into it.
    _afterDrawStencilCmd.func = [this] { _manager.useStencilLayer(); };
    renderer->addCommand(&_afterDrawStencilCmd, this);

    draw::visitChildrenAndSelf(this, renderer, _modelViewTransform, flags);
    --s_visitDepth;

    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [this] { _manager.endStencilLayer(); };
    renderer->addCommand(&_afterVisitCmd, this);
    // Closed only after the end command is queued, so that the state is restored inside the group.
    renderer->popGroup();
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

} // namespace ge
