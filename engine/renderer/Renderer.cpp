#include "engine/renderer/Renderer.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/PixelBox.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/BatchCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/PrimitiveCommand.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

namespace ge {

namespace {

constexpr int kInitialBatchCapacity = 500;

// The vertex records of the bound array buffer, from `start` bytes in.
void setVertexLayout(std::size_t start = 0)
{
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(start + offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(start + offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(start + offsetof(V3F_C4B_T2F, texCoords)));
}

constexpr std::uint32_t kLayoutAttributes = 1u << GLProgram::VERTEX_ATTRIB_POSITION |
                                            1u << GLProgram::VERTEX_ATTRIB_COLOR |
                                            1u << GLProgram::VERTEX_ATTRIB_TEX_COORD;

// Four floats as one register where the target has them.
typedef float Lanes __attribute__((vector_size(16)));

// Indices moved by the base.
inline void moveIndices(const unsigned short* __restrict in, int count, unsigned short base,
                        unsigned short* __restrict out)
{
#pragma GCC unroll 6
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<unsigned short>(base + in[i]);
}

constexpr std::size_t kInitialQuadStore = 4096;

} // namespace

struct Renderer::CullState {
    const Camera* camera = nullptr;
    std::uint32_t serial = 0;
    bool culls = false; // the pass is the default camera's
    Mat4 viewProjection;
    Size winSize;
    Rect visibleRect;
};

Renderer::Renderer()
    : _clearColor(0.0f, 0.0f, 0.0f, 1.0f),
      _verts(new V3F_C4B_T2F[VBO_SIZE]),
      _indices(new unsigned short[INDEX_VBO_SIZE]),
      _triBatchesToDraw(kInitialBatchCapacity),
      _cull(new CullState())
{
    _commandGroupStack.push(0);
    _renderGroups.emplace_back();
    updateCurrentQueue();
    _groupCommandManager = new (std::nothrow) GroupCommandManager();
}

Renderer::~Renderer()
{
    releaseOwners();
    // Not a Ref, and the director's end takes it: a script's handle is told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(Renderer).name());
    _renderGroups.clear();
    if (_groupCommandManager)
        _groupCommandManager->release();
    if (_buffersVBO[0])
        glDeleteBuffers(2, _buffersVBO);
    if (_quadBuffers[0])
        glDeleteBuffers(2, _quadBuffers);
    for (std::uint32_t* vao : {&_buffersVAO, &_quadVAO})
        if (*vao) {
            GL::ext().deleteVertexArrays(1, vao);
            GL::bindVAO(0);
        }
}

void Renderer::attachGLView()
{
    createBuffers();
    _glViewAssigned = true;
}

void Renderer::createBuffers()
{
    if (GL::useVAO()) {
        GL::ext().genVertexArrays(1, &_buffersVAO);
        GL::bindVAO(_buffersVAO);
        glGenBuffers(2, _buffersVBO);
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, _verts.get(), GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        setVertexLayout();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * INDEX_VBO_SIZE, _indices.get(), GL_STATIC_DRAW);
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glGenBuffers(2, _buffersVBO);
    }

    // Quad runs: the store's vertices are sent per run; the indices of every
    // run are the same and sent once.
    std::unique_ptr<unsigned short[]> quadIndices(new unsigned short[QuadRunCommand::kMaxQuads * 6]);
    fillQuadIndices(quadIndices.get(), QuadRunCommand::kMaxQuads);
    glGenBuffers(2, _quadBuffers);
    if (GL::useVAO()) {
        GL::ext().genVertexArrays(1, &_quadVAO);
        GL::bindVAO(_quadVAO);
    }
    glBindBuffer(GL_ARRAY_BUFFER, _quadBuffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * QuadRunCommand::kMaxQuads * 6, quadIndices.get(),
                 GL_STATIC_DRAW);
    if (_quadVAO) {
        for (GLuint attribute :
             {GLProgram::VERTEX_ATTRIB_POSITION, GLProgram::VERTEX_ATTRIB_COLOR, GLProgram::VERTEX_ATTRIB_TEX_COORD})
            glEnableVertexAttribArray(attribute);
        setVertexLayout();
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::addCommand(RenderCommand* command, Ref* owner)
{
    if (command && _currentQueue) {
        holdOwner(owner);
        _currentQueue->add(command);
        _openRun = nullptr;
    }
}

void Renderer::holdOwner(Ref* owner)
{
    // A node queues its commands one after another: one hold serves them all.
    // One in its destructor has no reference to hold.
    if (owner && owner->getReferenceCount() > 0 && (_heldOwners.empty() || _heldOwners.back() != owner))
        _heldOwners.emplace_back(owner);
}

void Renderer::releaseOwners()
{
    // Out of the member first: a destructor this runs may queue again, and
    // what it queues is held for the next frame.
    std::vector<Retained<Ref>> held = std::move(_heldOwners);
    held.clear();
    if (_heldOwners.empty())
        _heldOwners = std::move(held); // keeps the capacity
}

void Renderer::updateCurrentQueue()
{
    // Quads queued next go to another queue, or come after a group: a new run.
    _openRun = nullptr;
    // Queues live in a deque: growing it leaves this pointer valid.
    const int id = _commandGroupStack.top();
    _currentQueue = id >= 0 && id < static_cast<int>(_renderGroups.size()) ? &_renderGroups[id] : nullptr;
}

void Renderer::addCommand(RenderCommand* command, Ref* owner, int renderQueue)
{
    if (!command || renderQueue < 0 || renderQueue >= static_cast<int>(_renderGroups.size()))
        return;
    holdOwner(owner);
    _renderGroups[renderQueue].add(command);
    _openRun = nullptr;
}

void Renderer::pushGroup(int renderQueueID)
{
    _commandGroupStack.push(renderQueueID);
    updateCurrentQueue();
}

void Renderer::popGroup()
{
    // The main queue always stays at the bottom.
    if (_commandGroupStack.size() > 1)
        _commandGroupStack.pop();
    updateCurrentQueue();
}

int Renderer::createRenderQueue()
{
    _renderGroups.emplace_back();
    updateCurrentQueue();
    return static_cast<int>(_renderGroups.size()) - 1;
}

void Renderer::render()
{
    // Quads a command queues while the queues are drawn open runs of their own.
    _openRun = nullptr;
    if (_glViewAssigned) {
        bool drawing = false;
        for (auto& queue : _renderGroups) {
            queue.sortByOrder();
            drawing = drawing || !queue.empty();
        }
        if (drawing)
            beforeDrawingOutsideQueues();
        visitRenderQueue(_renderGroups[0]);
    }
    clean();
}

void Renderer::clean()
{
    for (auto& queue : _renderGroups)
        queue.clear();
    _batchCount = 0;
    _filledVertex = 0;
    _filledIndex = 0;
    _lastBatchedMeshCommand = nullptr;
    _quadStoreSize = 0;
    _quadStoreSent = 0;
    for (std::size_t i = 0; i < _quadRunsUsed; ++i)
        _quadRuns[i]->finish();
    _quadRunsUsed = 0;
    _openRun = nullptr;
    releaseOwners();
}

QuadRunCommand* Renderer::openQuadRun(const QuadMaterial& material, float globalOrder, const Mat4& mv)
{
    if (_quadRunsUsed == _quadRuns.size())
        _quadRuns.push_back(std::make_unique<QuadRunCommand>());
    QuadRunCommand* run = _quadRuns[_quadRunsUsed++].get();
    run->begin(material, globalOrder, mv, _quadStoreSize);
    _currentQueue->add(run);
    _openRun = run;
    return run;
}

void Renderer::growQuadStore()
{
    const std::size_t capacity = std::max(kInitialQuadStore, _quadStoreCapacity * 2);
    std::unique_ptr<V3F_C4B_T2F_Quad[]> store(new V3F_C4B_T2F_Quad[capacity]);
    if (_quadStoreSize)
        std::memcpy(store.get(), _quadStore.get(), sizeof(V3F_C4B_T2F_Quad) * _quadStoreSize);
    _quadStore = std::move(store);
    _quadStoreCapacity = capacity;
}

void Renderer::drawQuadRun(const QuadRunCommand& run)
{
    if (run.count == 0)
        return;
    // Runs drawn one after another keep the store's arrays bound.
    if (!_quadArraysBound) {
        GL::bindVAO(_quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _quadBuffers[0]);
        if (!_quadVAO) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffers[1]);
            GL::enableVertexAttribs(kLayoutAttributes);
        }
        _quadArraysBound = true;
    }
    // The store goes to GL once for all the runs it holds; again only if
    // quads came after (a command drawn before may queue more).
    if (run.first + static_cast<std::size_t>(run.count) > _quadStoreSent) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * _quadStoreSize),
                     _quadStore.get(), GL_DYNAMIC_DRAW);
        _quadStoreSent = _quadStoreSize;
    }
    // The fixed indices count from the run's first quad.
    setVertexLayout(sizeof(V3F_C4B_T2F_Quad) * run.first);
    run.useMaterial();
    const GLsizei indices = run.count * 6;
    glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, nullptr);
    ++GL::callCounts().drawCalls;
    ++_drawnBatches;
    _drawnVertices += indices;
}

void Renderer::unbindQuadArrays()
{
    if (!_quadArraysBound)
        return;
    if (_quadVAO)
        GL::bindVAO(0);
    else
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _quadArraysBound = false;
}

void Renderer::clear()
{
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    const bool whole = !glIsEnabled(GL_SCISSOR_TEST);
    // A waiting clear of another frame buffer, or of this one when this
    // clear is cut by the scissor, still has pixels to clear.
    if (_depthClear.waiting && (!whole || _depthClear.frameBuffer != frameBuffer))
        beforeDrawingOutsideQueues();
    _depthClear.waiting = false;
    glDepthMask(GL_TRUE);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    // The stencil with the depth: a packed depth and stencil buffer is then
    // filled whole, not masked pixel by pixel. What a frame leaves in the
    // stencil is no one's: a clipping node clears its own bits before use.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault())
        block->setDepthWrite(false);
    _depthUntouched = whole;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &_untouchedDepth);
    _untouchedFrameBuffer = frameBuffer;
}

namespace {

// The viewport cut by the scissor box when the test is on: the pixels a
// quad over the viewport would cover.
void viewportBox(GLint box[4])
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    GLint scissorBox[4] = {0, 0, 0, 0};
    if (glIsEnabled(GL_SCISSOR_TEST))
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    else
        std::copy(view, view + 4, scissorBox);
    intersectPixelBoxes(view, scissorBox, box);
}

// Whether the box is the whole of the view's own frame buffer. Cleared
// without the scissor, such a box lets a driver fold the clear into the
// frame's clear when nothing was drawn between them.
bool wholeView(const GLint box[4])
{
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    const GLView* view = Director::getInstance()->getOpenGLView();
    if (frameBuffer != 0 || !view || box[0] != 0 || box[1] != 0)
        return false;
    const Size size = view->getFrameSize() * static_cast<float>(view->getRetinaFactor());
    return box[2] == static_cast<GLint>(size.width) && box[3] == static_cast<GLint>(size.height);
}

// Clears the buffers inside a box of the bound frame buffer, leaving the
// scissor, the depth write mask and the clear values as they were.
void clearBox(GLbitfield buffers, const GLint box[4], float depth, const Color4F* color)
{
    GLint scissorBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColor[4] = {0, 0, 0, 0}, clearDepth = 1.0f;
    GLboolean depthWrite = GL_TRUE;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);

    if (wholeView(box)) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
    }
    glDepthMask(GL_TRUE);
    glClearDepthf(depth);
    if (color)
        glClearColor(color->r, color->g, color->b, color->a);
    glClear(buffers);

    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glClearDepthf(clearDepth);
    glDepthMask(depthWrite);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

} // namespace

void Renderer::clearViewport(float depth, const Color4F* color)
{
    GLint box[4], frameBuffer = 0;
    viewportBox(box);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    // A clear still waiting over the same box is replaced; over another, done first.
    const bool sameBox =
        _depthClear.waiting && frameBuffer == _depthClear.frameBuffer && std::equal(box, box + 4, _depthClear.box);
    if (sameBox)
        _depthClear.waiting = false;
    else if (_depthClear.waiting)
        beforeDrawingOutsideQueues();
    if (color) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        clearBox(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, box, depth, color);
        _depthUntouched = false;
        return;
    }
    if (!sameBox && _depthUntouched && frameBuffer == _untouchedFrameBuffer && depth == _untouchedDepth)
        return;
    // Once done, the clear leaves another depth in the box.
    _depthUntouched = false;
    _depthClear.waiting = true;
    _depthClear.depth = depth;
    std::copy(box, box + 4, _depthClear.box);
    _depthClear.frameBuffer = frameBuffer;
}

void Renderer::clearViewportColor(const Color4F& color)
{
    GLint box[4];
    viewportBox(box);
    GLfloat depth = 1.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    clearBox(GL_COLOR_BUFFER_BIT, box, depth, &color);
}

void Renderer::beforeDrawingOutsideQueues()
{
    _depthUntouched = false;
    if (!_depthClear.waiting)
        return;
    _depthClear.waiting = false;
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    if (frameBuffer != _depthClear.frameBuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_depthClear.frameBuffer));
    clearBox(GL_DEPTH_BUFFER_BIT, _depthClear.box, _depthClear.depth, nullptr);
    if (frameBuffer != _depthClear.frameBuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
}

void Renderer::setDepthTest(bool enable)
{
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (block) {
            block->setDepthTest(true);
            block->setDepthFunction(GL_LEQUAL);
        }
    } else {
        glDisable(GL_DEPTH_TEST);
        if (block)
            block->setDepthTest(false);
    }
    _isDepthTestFor2D = enable;
}

void Renderer::setupListState(bool depthTest, bool depthWrite, bool blend, bool cullFace)
{
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    if (blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    if (cullFace)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault()) {
        block->setDepthTest(depthTest);
        block->setDepthWrite(depthWrite);
        block->setBlend(blend);
        block->setCullFace(cullFace);
    }
}

void Renderer::visitRenderQueue(RenderQueue& queue)
{
    queue.saveGLState();
    static const struct {
        RenderQueue::QueueGroup group;
        int kind; // 0: 2D, 1: opaque 3D, 2: transparent 3D
    } kLists[] = {
        {RenderQueue::GLOBALZ_NEG, 0},  {RenderQueue::OPAQUE_3D, 1},   {RenderQueue::TRANSPARENT_3D, 2},
        {RenderQueue::GLOBALZ_ZERO, 0}, {RenderQueue::GLOBALZ_POS, 0},
    };
    for (const auto& list : kLists) {
        const auto& commands = queue.getSubQueue(list.group);
        if (commands.empty())
            continue;
        switch (list.kind) {
        case 0: setupListState(_isDepthTestFor2D, _isDepthTestFor2D, true, false); break;
        case 1: setupListState(true, true, false, true); break;
        default: setupListState(true, false, true, true); break;
        }
        // Index by position: a custom command may queue nothing but must not
        // invalidate the iteration either way.
        for (std::size_t i = 0; i < commands.size(); ++i)
            processRenderCommand(commands[i]);
        flush();
    }
    queue.restoreGLState();
}

void Renderer::processRenderCommand(RenderCommand* command)
{
    // Whatever else draws binds arrays of its own, and must not change the store's.
    if (command->getType() != RenderCommand::Type::QUAD_RUN_COMMAND)
        unbindQuadArrays();
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES_COMMAND: {
        auto* cmd = static_cast<TrianglesCommand*>(command);
        if (cmd->getVertexCount() > VBO_SIZE || cmd->getIndexCount() > INDEX_VBO_SIZE) {
            log("Renderer: a triangles command of %d vertices and %d indices exceeds the shared buffers "
                "(%d and %d); it is not drawn",
                cmd->getVertexCount(), cmd->getIndexCount(), VBO_SIZE, INDEX_VBO_SIZE);
            return;
        }
        endMeshBatch();
        if (_filledVertex + cmd->getVertexCount() > VBO_SIZE || _filledIndex + cmd->getIndexCount() > INDEX_VBO_SIZE)
            drawBatchedTriangles();
        queueTriangles(cmd);
        break;
    }
    case RenderCommand::Type::QUAD_RUN_COMMAND:
        flush();
        drawQuadRun(*static_cast<QuadRunCommand*>(command));
        break;
    case RenderCommand::Type::MESH_COMMAND: {
        drawBatchedTriangles();
        auto* cmd = static_cast<MeshCommand*>(command);
        if (!cmd->isSkipBatching() && _lastBatchedMeshCommand &&
            _lastBatchedMeshCommand->getMaterialID() == cmd->getMaterialID()) {
            cmd->batchDraw();
            break;
        }
        endMeshBatch();
        if (cmd->isSkipBatching()) {
            cmd->execute();
        } else {
            cmd->preBatchDraw();
            cmd->batchDraw();
            _lastBatchedMeshCommand = cmd;
        }
        break;
    }
    case RenderCommand::Type::GROUP_COMMAND: {
        flush();
        const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
        if (id >= 0 && id < static_cast<int>(_renderGroups.size()))
            visitRenderQueue(_renderGroups[id]);
        break;
    }
    case RenderCommand::Type::CUSTOM_COMMAND:
        flush();
        static_cast<CustomCommand*>(command)->execute();
        break;
    case RenderCommand::Type::BATCH_COMMAND:
        flush();
        static_cast<BatchCommand*>(command)->execute();
        break;
    case RenderCommand::Type::PRIMITIVE_COMMAND:
        flush();
        static_cast<PrimitiveCommand*>(command)->execute();
        break;
    default: break;
    }
}

void Renderer::flush()
{
    drawBatchedTriangles();
    endMeshBatch();
    unbindQuadArrays();
}

void Renderer::endMeshBatch()
{
    if (_lastBatchedMeshCommand) {
        _lastBatchedMeshCommand->postBatchDraw();
        _lastBatchedMeshCommand = nullptr;
    }
}

void Renderer::queueTriangles(TrianglesCommand* cmd)
{
    // Geometry goes into the shared arrays as the command arrives, moved by
    // its model-view matrix in the same pass, so each command is read once.
    const int vertexCount = cmd->getVertexCount();
    const int indexCount = cmd->getIndexCount();
    V3F_C4B_T2F* out = &_verts[_filledVertex];
    unsigned short* outIndices = &_indices[_filledIndex];
    const auto base = static_cast<unsigned short>(_filledVertex);
    // Quads (sprites, letters) are most commands: their fixed counts unroll.
    if (vertexCount == 4 && indexCount == 6) {
        moveVertices(cmd->getVertices(), 4, cmd->getModelView().m, out);
        moveIndices(cmd->getIndices(), 6, base, outIndices);
    } else {
        moveVertices(cmd->getVertices(), vertexCount, cmd->getModelView().m, out);
        moveIndices(cmd->getIndices(), indexCount, base, outIndices);
    }
    _filledVertex += vertexCount;
    _filledIndex += indexCount;

    // Consecutive commands of one material (that do not skip batching) share a draw call.
    const bool firstCommand = _batchCount == 0;
    if (!cmd->isSkipBatching() && (_prevMaterialID == cmd->getMaterialID() || firstCommand)) {
        if (firstCommand) {
            _triBatchesToDraw[0] = TriangleBatch();
            _batchCount = 1;
        }
        TriangleBatch& current = _triBatchesToDraw[_batchCount - 1];
        current.indicesToDraw += indexCount;
        current.cmd = cmd;
    } else {
        std::uint32_t offset = 0;
        if (!firstCommand) {
            const TriangleBatch& previous = _triBatchesToDraw[_batchCount - 1];
            offset = previous.offset + previous.indicesToDraw;
        }
        if (_batchCount >= static_cast<int>(_triBatchesToDraw.size()))
            _triBatchesToDraw.resize(static_cast<std::size_t>(_triBatchesToDraw.size() * 1.4) + 1);
        _triBatchesToDraw[_batchCount++] = TriangleBatch{cmd, static_cast<std::uint32_t>(indexCount), offset};
    }
    _prevMaterialID = cmd->isSkipBatching() ? -1 : static_cast<std::int64_t>(cmd->getMaterialID());
}

void Renderer::drawBatchedTriangles()
{
    if (_batchCount == 0)
        return;
    const int batchesTotal = _batchCount;

    if (GL::useMapBuffer()) {
        GL::bindVAO(_buffersVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * _filledVertex, nullptr, GL_STATIC_DRAW);
        void* buffer = GL::ext().mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
        if (buffer)
            std::memcpy(buffer, _verts.get(), sizeof(V3F_C4B_T2F) * _filledVertex);
        GL::ext().unmapBuffer(GL_ARRAY_BUFFER);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * _filledVertex, _verts.get(), GL_DYNAMIC_DRAW);
        GL::enableVertexAttribs(kLayoutAttributes);
        setVertexLayout();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * _filledIndex, _indices.get(), GL_STATIC_DRAW);

    for (int i = 0; i < batchesTotal; ++i) {
        const TriangleBatch& batch = _triBatchesToDraw[i];
        batch.cmd->useMaterial();
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(batch.indicesToDraw), GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(batch.offset) * sizeof(unsigned short)));
        ++GL::callCounts().drawCalls;
        ++_drawnBatches;
        _drawnVertices += batch.indicesToDraw;
    }

    if (GL::useMapBuffer()) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _batchCount = 0;
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::refreshCullState()
{
    CullState& cull = *_cull;
    const Camera* camera = Camera::getVisitingCamera();
    Director* director = Director::getInstance();
    Scene* scene = director->getRunningScene();
    cull.camera = camera;
    cull.serial = Camera::getVisitingSerial();
    cull.culls = scene && reinterpret_cast<const Camera*>(scene->getDefaultCamera()) == camera;
    if (cull.culls) {
        cull.viewProjection = camera->getViewProjectionMatrix();
        cull.winSize = director->getWinSize();
        cull.visibleRect = Rect(director->getVisibleOrigin(), director->getVisibleSize());
    }
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    // Whether the pass is the running scene's default camera's, the camera's
    // matrix and the visible rectangle hold for the whole pass: read them
    // once per pass rather than once per node.
    CullState& cull = *_cull;
    if (cull.camera != Camera::getVisitingCamera() || cull.serial != Camera::getVisitingSerial())
        refreshCullState();
    if (!cull.culls)
        return true;
    // The centre through the node's matrix, then through the camera's, four
    // lanes at a time; each lane adds its terms in the order the matrix
    // functions do, so the answer is theirs to the bit.
    const float hw = size.width / 2, hh = size.height / 2;
    Lanes m0, m1, m2, m3, v0, v1, v2, v3;
    std::memcpy(&m0, transform.m, sizeof m0);
    std::memcpy(&m1, transform.m + 4, sizeof m1);
    std::memcpy(&m2, transform.m + 8, sizeof m2);
    std::memcpy(&m3, transform.m + 12, sizeof m3);
    const float* vp = cull.viewProjection.m;
    std::memcpy(&v0, vp, sizeof v0);
    std::memcpy(&v1, vp + 4, sizeof v1);
    std::memcpy(&v2, vp + 8, sizeof v2);
    std::memcpy(&v3, vp + 12, sizeof v3);
    const Lanes centre = m0 * hw + m1 * hh + m2 * 0.0f + m3;
    const Lanes clip = v0 * centre[0] + v1 * centre[1] + v2 * centre[2] + v3;
    const Lanes window = {cull.winSize.width, cull.winSize.height, 0.0f, 0.0f};
    const Lanes screen = (clip / clip[3] + 1.0f) * 0.5f * window;
    // Half extents of the moved rectangle; the visible rectangle grown by them.
    const Lanes a = m0 * hw, b = m1 * hh;
    const Lanes sum = a + b, difference = a - b;
    const Lanes absSum = {std::fabs(sum[0]), std::fabs(sum[1]), 0.0f, 0.0f};
    const Lanes absDifference = {std::fabs(difference[0]), std::fabs(difference[1]), 0.0f, 0.0f};
    const Lanes extent = absSum < absDifference ? absDifference : absSum;
    const Rect& visible = cull.visibleRect;
    const Lanes origin = {visible.origin.x, visible.origin.y, 0.0f, 0.0f};
    const Lanes span = {visible.size.width, visible.size.height, 0.0f, 0.0f};
    const Lanes low = origin - extent;
    const Lanes high = low + (span + extent * 2.0f);
    return screen[0] >= low[0] && screen[0] <= high[0] && screen[1] >= low[1] && screen[1] <= high[1];
}

} // namespace ge
