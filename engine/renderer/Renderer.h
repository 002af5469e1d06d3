#pragma once
// Draws each frame's render commands: sorts the queues, sets the GL state of
// each list and merges consecutive triangles commands of one material into
// single draw calls over two shared GL buffers.
#include "engine/foundation/Color.h"
#include "engine/foundation/Retained.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stack>
#include <vector>

namespace ge {

class GLView;
class Mat4;
class Size;
class MeshCommand;

class Renderer {
public:
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;

    struct TriangleBatch {
        TrianglesCommand* cmd = nullptr;
        std::uint32_t indicesToDraw = 0;
        std::uint32_t offset = 0;
    };

    Renderer();
    ~Renderer();

    void attachGLView();
    bool isGLViewAttached() const { return _glViewAssigned; }

    // Queues `command` for the frame. `owner` is the object the command lives
    // in and draws from (null for one its caller keeps through the frame): the
    // renderer holds it until the queue is drawn, as a draw callback run from
    // the queue may drop every other reference to a node still queued.
    void addCommand(RenderCommand* command, Ref* owner);
    void addCommand(RenderCommand* command, Ref* owner, int renderQueue);
    // Moves one quad by the model-view straight into the frame's quad store.
    // Quads that follow one another in a list with one material and global
    // order become a single command, drawn from the store with no further
    // copy. The material's program state must batch (see
    // TrianglesCommand::batchesWith).
    // Inline: every sprite of every frame comes through here.
    void addQuad(const QuadMaterial& material, float globalOrder, const V3F_C4B_T2F_Quad& quad, const Mat4& mv)
    {
        // The open run is the last command queued and ends the store: it
        // takes the quad if the material and the global order match.
        QuadRunCommand* run = _openRun;
        if (!run || !run->drawsWith(material) || run->getGlobalOrder() != globalOrder ||
            run->count == QuadRunCommand::kMaxQuads) {
            if (!_currentQueue)
                return;
            run = openQuadRun(material, globalOrder, mv);
        }
        if (_quadStoreSize == _quadStoreCapacity)
            growQuadStore();
        moveVertices(&quad.tl, 4, mv.m, &_quadStore[_quadStoreSize].tl);
        ++_quadStoreSize;
        ++run->count;
    }
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();
    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

    void render();
    void clean();
    // Clears the bound frame buffer's colour, depth and stencil for a frame.
    void clear();
    // A camera's background: clears the depth to a window depth (and the
    // colour too, when given) inside the viewport and the scissor box of the
    // bound frame buffer. A depth-only clear waits until something draws: a
    // pass that draws nothing needs none, nor does a buffer that has held
    // that depth everywhere since the frame's clear.
    void clearViewport(float depth, const Color4F* color);
    // Clears the colour alone inside the viewport and the scissor box; the
    // colour mask applies.
    void clearViewportColor(const Color4F& color);
    // Does a waiting depth clear now; whatever draws outside the queues
    // calls it first.
    void beforeDrawingOutsideQueues();
    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enable);
    bool isDepthTestFor2D() const { return _isDepthTestFor2D; }

    bool checkVisibility(const Mat4& transform, const Size& size);
    bool isContentVisible(const Mat4& transform, const Size& size) { return checkVisibility(transform, size); }

    void clearDrawStats() { _drawnBatches = _drawnVertices = 0; }
    void addDrawnBatches(std::int64_t number) { _drawnBatches += number; }
    void addDrawnVertices(std::int64_t number) { _drawnVertices += number; }
    std::int64_t getDrawnBatches() const { return _drawnBatches; }
    std::int64_t getDrawnVertices() const { return _drawnVertices; }

private:
    // Copies vertices moved by a column-major matrix. Inlined with constant
    // counts for quads. Each position is the matrix's columns scaled by x, y
    // and z and summed, in the order the scalar form adds them.
    static void moveVertices(const V3F_C4B_T2F* __restrict in, int vertexCount, const float* mv,
                             V3F_C4B_T2F* __restrict out)
    {
        typedef float Lanes __attribute__((vector_size(16)));
        Lanes c[4];
        __builtin_memcpy(c, mv, sizeof c);
#pragma GCC unroll 4
        for (int i = 0; i < vertexCount; ++i) {
            const Lanes p = c[0] * in[i].vertices.x + c[1] * in[i].vertices.y + c[2] * in[i].vertices.z + c[3];
            // Four lanes stored at once; the colour written next covers the fourth.
            __builtin_memcpy(static_cast<void*>(&out[i]), &p, sizeof p);
            out[i].colors = in[i].colors;
            out[i].texCoords = in[i].texCoords;
        }
    }

    void createBuffers();
    void updateCurrentQueue();
    void holdOwner(Ref* owner);
    void releaseOwners();
    void visitRenderQueue(RenderQueue& queue);
    void processRenderCommand(RenderCommand* command);
    void flush();
    void endMeshBatch();
    void drawBatchedTriangles();
    // Copies the command's geometry into the shared arrays and extends or opens a batch.
    void queueTriangles(TrianglesCommand* cmd);
    void setupListState(bool depthTest, bool depthWrite, bool blend, bool cullFace);
    // Out of line: taken once per camera pass, not once per node.
    __attribute__((noinline)) void refreshCullState();
    QuadRunCommand* openQuadRun(const QuadMaterial& material, float globalOrder, const Mat4& mv);
    void growQuadStore();
    void drawQuadRun(const QuadRunCommand& run);
    void unbindQuadArrays();

    Color4F _clearColor;
    std::stack<int> _commandGroupStack;
    // A deque: commands may create queues while one is walked, and its
    // elements stay where they are as it grows.
    std::deque<RenderQueue> _renderGroups;
    // The queue on top of the group stack; null while that id names no queue.
    RenderQueue* _currentQueue = nullptr;
    MeshCommand* _lastBatchedMeshCommand = nullptr;
    std::unique_ptr<V3F_C4B_T2F[]> _verts;
    std::unique_ptr<unsigned short[]> _indices;
    std::uint32_t _buffersVAO = 0;
    std::uint32_t _buffersVBO[2] = {0, 0};
    std::vector<TriangleBatch> _triBatchesToDraw;
    // The frame's quads queued by addQuad, and the runs that draw them. The
    // open run is the command queued last and ends the store; anything else
    // queued, or a change of queue, closes it.
    std::unique_ptr<V3F_C4B_T2F_Quad[]> _quadStore;
    std::size_t _quadStoreSize = 0;
    std::size_t _quadStoreCapacity = 0;
    std::size_t _quadStoreSent = 0; // how many of them GL holds
    bool _quadArraysBound = false;
    std::vector<std::unique_ptr<QuadRunCommand>> _quadRuns;
    std::size_t _quadRunsUsed = 0;
    QuadRunCommand* _openRun = nullptr;
    std::uint32_t _quadVAO = 0;
    std::uint32_t _quadBuffers[2] = {0, 0}; // the store's vertices, then the fixed quad indices
    int _batchCount = 0; // batches opened since the last draw
    std::int64_t _prevMaterialID = -1;
    int _filledVertex = 0;
    int _filledIndex = 0;
    bool _glViewAssigned = false;
    std::int64_t _drawnBatches = 0;
    std::int64_t _drawnVertices = 0;
    bool _isDepthTestFor2D = false;
    // A depth clear over a box of a frame buffer, waiting for a draw.
    struct DepthClear {
        bool waiting = false;
        float depth = 1.0f;
        int box[4] = {0, 0, 0, 0};
        int frameBuffer = 0;
    };
    DepthClear _depthClear;
    // The depth the whole of this frame buffer has held since the frame's
    // clear, while nothing has drawn.
    bool _depthUntouched = false;
    float _untouchedDepth = 1.0f;
    int _untouchedFrameBuffer = 0;
    GroupCommandManager* _groupCommandManager = nullptr;
    // What the queued commands live in, held until they are drawn.
    std::vector<Retained<Ref>> _heldOwners;
    // What culling needs of the visiting camera, kept for its pass.
    struct CullState;
    std::unique_ptr<CullState> _cull;
};

} // namespace ge
