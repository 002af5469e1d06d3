#include "engine/renderer/Renderer.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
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

namespace ge {

namespace {

constexpr int kInitialBatchCapacity = 500;

void setVertexLayout()
{
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
}

constexpr std::uint32_t kLayoutAttributes = 1u << GLProgram::VERTEX_ATTRIB_POSITION |
                                            1u << GLProgram::VERTEX_ATTRIB_COLOR |
                                            1u << GLProgram::VERTEX_ATTRIB_TEX_COORD;

bool useVAO()
{
    return Configuration::getInstance()->supportsVertexArrayObject() && GL::ext().genVertexArrays;
}

bool useMapBuffer()
{
    return useVAO() && Configuration::getInstance()->supportsMapBuffer() && GL::ext().mapBuffer;
}

// Four floats as one register where the target has them.
typedef float Lanes __attribute__((vector_size(16)));

// Copies vertices moved by the matrix. Inlined with constant counts for
// quads. Each position is the matrix's columns scaled by x, y and z and
// summed, in the order the scalar form adds them.
inline void moveVertices(const V3F_C4B_T2F* __restrict in, int vertexCount, const float* mv,
                         V3F_C4B_T2F* __restrict out)
{
    Lanes c0, c1, c2, c3;
    std::memcpy(&c0, mv, sizeof c0);
    std::memcpy(&c1, mv + 4, sizeof c1);
    std::memcpy(&c2, mv + 8, sizeof c2);
    std::memcpy(&c3, mv + 12, sizeof c3);
#pragma GCC unroll 4
    for (int i = 0; i < vertexCount; ++i) {
        const Lanes p = c0 * in[i].vertices.x + c1 * in[i].vertices.y + c2 * in[i].vertices.z + c3;
        out[i].vertices.x = p[0];
        out[i].vertices.y = p[1];
        out[i].vertices.z = p[2];
        out[i].colors = in[i].colors;
        out[i].texCoords = in[i].texCoords;
    }
}

// Indices moved by the base.
inline void moveIndices(const unsigned short* __restrict in, int count, unsigned short base,
                        unsigned short* __restrict out)
{
#pragma GCC unroll 6
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<unsigned short>(base + in[i]);
}

// A run draws at most as many quads as 65,536 indices hold.
constexpr int kQuadsPerRun = 65536 / 6;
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
    if (useVAO()) {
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
    std::unique_ptr<unsigned short[]> quadIndices(new unsigned short[kQuadsPerRun * 6]);
    fillQuadIndices(quadIndices.get(), kQuadsPerRun);
    glGenBuffers(2, _quadBuffers);
    if (useVAO()) {
        GL::ext().genVertexArrays(1, &_quadVAO);
        GL::bindVAO(_quadVAO);
    }
    glBindBuffer(GL_ARRAY_BUFFER, _quadBuffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(unsigned short) * kQuadsPerRun * 6, quadIndices.get(), GL_STATIC_DRAW);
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

void Renderer::addCommand(RenderCommand* command)
{
    if (command && _currentQueue)
        _currentQueue->add(command);
}

void Renderer::updateCurrentQueue()
{
    // Queues live in a deque: growing it leaves this pointer valid.
    const int id = _commandGroupStack.top();
    _currentQueue = id >= 0 && id < static_cast<int>(_renderGroups.size()) ? &_renderGroups[id] : nullptr;
}

void Renderer::addCommand(RenderCommand* command, int renderQueue)
{
    if (!command || renderQueue < 0 || renderQueue >= static_cast<int>(_renderGroups.size()))
        return;
    _renderGroups[renderQueue].add(command);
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
    if (_glViewAssigned) {
        for (auto& queue : _renderGroups)
            queue.sortByOrder();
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
    _quadRunsUsed = 0;
    _openRun = nullptr;
    _openRunQueue = nullptr;
}

void Renderer::addQuad(const TrianglesCommand& material, float globalOrder, const V3F_C4B_T2F_Quad& quad,
                       const Mat4& mv)
{
    if (!_currentQueue)
        return;
    const RenderQueue::QueueGroup list = RenderQueue::group2D(globalOrder);
    // The open run takes the quad while nothing came after it in its list
    // and the store ends with it.
    QuadRunCommand* run = _openRun;
    if (!run || _openRunQueue != _currentQueue || _currentQueue->last(list) != run ||
        run->getMaterialID() != material.getMaterialID() || run->getGlobalOrder() != globalOrder ||
        run->first + static_cast<std::size_t>(run->count) != _quadStoreSize || run->count == kQuadsPerRun)
        run = openQuadRun(material, globalOrder, mv);
    if (_quadStoreSize == _quadStoreCapacity)
        growQuadStore();
    moveVertices(&quad.tl, 4, mv.m, &_quadStore[_quadStoreSize].tl);
    ++_quadStoreSize;
    ++run->count;
}

QuadRunCommand* Renderer::openQuadRun(const TrianglesCommand& material, float globalOrder, const Mat4& mv)
{
    if (_quadRunsUsed == _quadRuns.size())
        _quadRuns.push_back(std::make_unique<QuadRunCommand>());
    QuadRunCommand* run = _quadRuns[_quadRunsUsed++].get();
    run->begin(material, globalOrder, mv, _quadStoreSize);
    _currentQueue->add(run); // 2D: filed under the list addQuad checks
    _openRun = run;
    _openRunQueue = _currentQueue;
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
    if (_quadVAO) {
        GL::bindVAO(_quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _quadBuffers[0]);
    } else {
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, _quadBuffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffers[1]);
        GL::enableVertexAttribs(kLayoutAttributes);
        setVertexLayout();
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F_Quad) * run.count), &_quadStore[run.first],
                 GL_DYNAMIC_DRAW);
    run.useMaterial();
    const GLsizei indices = run.count * 6;
    glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_SHORT, nullptr);
    ++GL::callCounts().drawCalls;
    ++_drawnBatches;
    _drawnVertices += indices;
    if (_quadVAO)
        GL::bindVAO(0);
    else
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::clear()
{
    glDepthMask(GL_TRUE);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault())
        block->setDepthWrite(false);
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

    if (useMapBuffer()) {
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

    if (useMapBuffer()) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _batchCount = 0;
    _filledVertex = 0;
    _filledIndex = 0;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    // Whether the pass is the running scene's default camera's, the camera's
    // matrix and the visible rectangle hold for the whole pass: read them
    // once per pass rather than once per node.
    const Camera* camera = Camera::getVisitingCamera();
    if (_cull->camera != camera || _cull->serial != Camera::getVisitingSerial()) {
        Director* director = Director::getInstance();
        Scene* scene = director->getRunningScene();
        _cull->camera = camera;
        _cull->serial = Camera::getVisitingSerial();
        _cull->culls = scene && reinterpret_cast<const Camera*>(scene->getDefaultCamera()) == camera;
        if (_cull->culls) {
            _cull->viewProjection = camera->getViewProjectionMatrix();
            _cull->winSize = director->getWinSize();
            _cull->visibleRect = Rect(director->getVisibleOrigin(), director->getVisibleSize());
        }
    }
    if (!_cull->culls)
        return true;
    // The centre through the node's matrix, then through the camera's, written
    // out term by term as the matrix functions compute them.
    const float hw = size.width / 2, hh = size.height / 2;
    const float* m = transform.m;
    const float cx = hw * m[0] + hh * m[4] + 0.0f * m[8] + m[12];
    const float cy = hw * m[1] + hh * m[5] + 0.0f * m[9] + m[13];
    const float cz = hw * m[2] + hh * m[6] + 0.0f * m[10] + m[14];
    const float* vp = _cull->viewProjection.m;
    const float clipX = vp[0] * cx + vp[4] * cy + vp[8] * cz + vp[12];
    const float clipY = vp[1] * cx + vp[5] * cy + vp[9] * cz + vp[13];
    const float clipW = vp[3] * cx + vp[7] * cy + vp[11] * cz + vp[15];
    const Vec2 screen((clipX / clipW + 1.0f) * 0.5f * _cull->winSize.width,
                      (clipY / clipW + 1.0f) * 0.5f * _cull->winSize.height);
    const float ex = std::max(std::fabs(hw * m[0] + hh * m[4]), std::fabs(hw * m[0] - hh * m[4]));
    const float ey = std::max(std::fabs(hw * m[1] + hh * m[5]), std::fabs(hw * m[1] - hh * m[5]));
    // The visible rectangle grown by the half extents, tested in place.
    const Rect& visible = _cull->visibleRect;
    const float minX = visible.origin.x - ex, minY = visible.origin.y - ey;
    const float maxX = minX + (visible.size.width + ex * 2), maxY = minY + (visible.size.height + ey * 2);
    return screen.x >= minX && screen.x <= maxX && screen.y >= minY && screen.y <= maxY;
}

} // namespace ge
