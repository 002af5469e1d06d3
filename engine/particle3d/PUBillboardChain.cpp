/*
 * Keeps rings of points in one shared slot array and turns each ring into a band of indexed quads.
 * Edits change only slots and segment offsets and raise dirty flags; render then lets
 * updateVertexBuffer and updateIndexBuffer rebuild what is flagged, after setupBuffers has
 * recreated the GPU buffers if a setter asked for it. A slot's number alone decides which two
 * vertices it owns, and that is how the two passes agree. Changing the number of chains or
 * elements empties all chains.
 */
#include "engine/particle3d/PUBillboardChain.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/particle3d/ParticleSystem3D.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/VertexIndexBuffer.h"
#include "engine/scene/Camera.h"

namespace ge {

// The element count is raised to at least 1 because slots are computed with _maxElementsPerChain -
// 1 and modulo _maxElementsPerChain, and both break at 0.
PUBillboardChain::PUBillboardChain(const std::string& name, const std::string& texFile, std::size_t maxElements,
                                   std::size_t numberOfChains, bool useTextureCoords, bool useColours, bool dynamic)
    : _maxElementsPerChain(std::max<std::size_t>(maxElements, 1)),
      _chainCount(numberOfChains),
      _useTexCoords(useTextureCoords),
      _useVertexColour(useColours),
      _dynamic(dynamic)
{
    _stateBlock = RenderState::StateBlock::create();
    _stateBlock->retain();
    _stateBlock->setCullFace(false);
    _stateBlock->setCullFaceSide(GL_BACK);
    _stateBlock->setDepthTest(false);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setBlend(true);
    setupChainContainers();
    // Runs last and turns depth testing and face culling on, so its values, not the ones set
    // above, hold once construction ends.
    initGraphics(texFile);
}

PUBillboardChain::~PUBillboardChain()
{
    // The renderer is given this command as a bare pointer, so the owner passed to render has to
    // keep the chain alive until the queued draw is done.
    delete _meshCommand;
    // The buffers are still null if no update ever ran, hence the check.
    for (Ref* owned : std::initializer_list<Ref*>{_stateBlock, _glProgramState, _vertexBuffer, _indexBuffer})
        if (owned)
            owned->release();
}

void PUBillboardChain::initGraphics(const std::string& texFile)
{
    _texFile = texFile;
    // The state is not retained here although it is released later, so this relies on the helper
    // handing over a reference of its own.
    GLProgramState* state = puCreateParticleProgramState(texFile, _texture);
    if (_glProgramState)
        _glProgramState->release();
    _glProgramState = state;
    if (!_meshCommand) {
        _meshCommand = new MeshCommand();
        _meshCommand->setTransparent(true);
        _meshCommand->setSkipBatching(true);
    }
    _stateBlock->setDepthTest(true);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setCullFaceSide(GL_BACK);
    _stateBlock->setCullFace(true);
}

// Empties every chain as it sizes the slots. With 20 elements per chain, 4000 chains would need
// 80000 slots, so the count drops to 32768 / 20 = 1638. At the limit, two vertices per slot end at
// number 65535, the largest 16 bits can hold. The lowered count is stored: a smaller element limit
// later does not bring the lost chains back.
void PUBillboardChain::setupChainContainers()
{
    // Two 16-bit vertex numbers per element: keep the chains within them.
    if (_maxElementsPerChain * _chainCount > kMaxVertexElements)
        _chainCount = kMaxVertexElements / _maxElementsPerChain;
    _chainElementList.resize(_maxElementsPerChain * _chainCount);
    _chainSegmentList.resize(_chainCount);
    for (std::size_t i = 0; i < _chainCount; ++i) {
        // Chain i owns the slots from start to start + _maxElementsPerChain - 1. Head and tail are
        // offsets from start, not indices into the shared list.
        _chainSegmentList[i].start = i * _maxElementsPerChain;
        _chainSegmentList[i].head = _chainSegmentList[i].tail = SEGMENT_EMPTY;
    }
}

void PUBillboardChain::setMaxElementsPerChain(std::size_t maxElements)
{
    // The upper cap keeps the division in setupChainContainers from yielding zero chains.
    _maxElementsPerChain = std::min(std::max<std::size_t>(maxElements, 1), kMaxVertexElements);
    setupChainContainers();
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PUBillboardChain::setNumberOfChains(std::size_t numChains)
{
    // This is a request: getNumberOfChains tells how many were kept after the limit.
    _chainCount = numChains;
    setupChainContainers();
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PUBillboardChain::setUseTextureCoords(bool use)
{
    _useTexCoords = use;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PUBillboardChain::setTextureCoordDirection(TexCoordDirection direction)
{
    _texCoordDir = direction;
    // Slots and sizes stay as they are, so neither the buffers nor the indices need rebuilding.
    _vertexContentDirty = true;
}

void PUBillboardChain::setOtherTextureCoordRange(float start, float end)
{
    _otherTexCoordRange[0] = start;
    _otherTexCoordRange[1] = end;
    _vertexContentDirty = true;
}

void PUBillboardChain::setUseVertexColours(bool use)
{
    _useVertexColour = use;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PUBillboardChain::setDynamic(bool dynamic)
{
    _dynamic = dynamic;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

// The head moves down through the slots, so walking up from it goes from newest to oldest. With 4
// slots, points land in 3, 2, 1 and 0; the fifth takes slot 3 again, meets the tail there and
// moves the tail to 2.
void PUBillboardChain::addChainElement(std::size_t chainIndex, const Element& element)
{
    if (chainIndex >= _chainCount)
        return;
    ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY) {
        seg.tail = seg.head = _maxElementsPerChain - 1;
    } else {
        seg.head = wrap(seg.head);
        if (seg.head == seg.tail)
            seg.tail = wrap(seg.tail); // full: the oldest goes
    }
    _chainElementList[seg.start + seg.head] = element;
    _vertexContentDirty = _indexContentDirty = true;
}

void PUBillboardChain::removeChainElement(std::size_t chainIndex)
{
    if (chainIndex >= _chainCount)
        return;
    ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY)
        return;
    // Head and tail on the same slot mean one element, not none, so emptiness needs its own
    // marker.
    if (seg.tail == seg.head)
        seg.head = seg.tail = SEGMENT_EMPTY;
    else
        seg.tail = wrap(seg.tail);
    _vertexContentDirty = _indexContentDirty = true;
}

void PUBillboardChain::updateChainElement(std::size_t chainIndex, std::size_t elementIndex, const Element& element)
{
    if (chainIndex >= _chainCount || _chainSegmentList[chainIndex].head == SEGMENT_EMPTY)
        return;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    // The index wraps at the ring size, not at the number of live elements: with 4 slots and the
    // head at 3, index 1 is slot 0. Callers should stay below getNumChainElements. No slot changes
    // hands, so the indices stay valid.
    _chainElementList[seg.start + (seg.head + elementIndex) % _maxElementsPerChain] = element;
    _vertexContentDirty = true;
}

const PUBillboardChain::Element& PUBillboardChain::getChainElement(std::size_t chainIndex,
                                                                   std::size_t elementIndex) const
{
    // Returned for a bad or empty chain. References into the list itself go stale once a setter
    // resizes the containers.
    static const Element none;
    if (chainIndex >= _chainCount || _chainSegmentList[chainIndex].head == SEGMENT_EMPTY)
        return none;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    return _chainElementList[seg.start + (seg.head + elementIndex) % _maxElementsPerChain];
}

std::size_t PUBillboardChain::getNumChainElements(std::size_t chainIndex) const
{
    if (chainIndex >= _chainCount)
        return 0;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY)
        return 0;
    // The unsigned difference may wrap below zero, but the additions bring it back: head 3 and
    // tail 1 in 4 slots give 1 - 3 + 4 + 1 = 3, the slots 3, 0 and 1.
    return seg.tail < seg.head ? seg.tail - seg.head + _maxElementsPerChain + 1 : seg.tail - seg.head + 1;
}

void PUBillboardChain::clearChain(std::size_t chainIndex)
{
    if (chainIndex >= _chainCount)
        return;
    // The elements stay in their slots; without head and tail they are simply unreachable.
    _chainSegmentList[chainIndex].head = _chainSegmentList[chainIndex].tail = SEGMENT_EMPTY;
    _vertexContentDirty = _indexContentDirty = true;
}

void PUBillboardChain::clearAllChains()
{
    for (std::size_t i = 0; i < _chainCount; ++i)
        clearChain(i);
}

void PUBillboardChain::setDepthTest(bool enabled)
{
    _stateBlock->setDepthTest(enabled);
}

void PUBillboardChain::setDepthWrite(bool enabled)
{
    _stateBlock->setDepthWrite(enabled);
}

void PUBillboardChain::setupBuffers()
{
    if (!_buffersNeedRecreating)
        return;
    if (_vertexBuffer)
        _vertexBuffer->release();
    if (_indexBuffer)
        _indexBuffer->release();
    // Sized for every slot rather than for the live elements, so adding and removing points never
    // reallocates.
    const std::size_t vertexCount = _chainElementList.size() * 2;
    const std::size_t indexCount = _chainElementList.size() * 6;
    _vertexBuffer = VertexBuffer::create(sizeof(Vertex), static_cast<int>(vertexCount), GL_STATIC_DRAW);
    // A failed creation leaves the pointer null, and render then draws nothing.
    if (_vertexBuffer)
        _vertexBuffer->retain();
    _indexBuffer =
        IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, static_cast<int>(indexCount), GL_STATIC_DRAW);
    if (_indexBuffer)
        _indexBuffer->retain();
    _vertices.resize(vertexCount, Vertex{Vec3(), 0.0f, 0.0f, Vec4(1, 1, 1, 1)});
    _indices.resize(indexCount, 0);
    _buffersNeedRecreating = false;
}

void PUBillboardChain::updateVertexBuffer(const Mat4& cameraTransform)
{
    setupBuffers();
    if (!_vertexContentDirty)
        return;
    // Each slot starts at zero and white, which is also what remains in the colour and texture
    // fields when their use is switched off.
    std::fill(_vertices.begin(), _vertices.end(), Vertex{Vec3(), 0.0f, 0.0f, Vec4(1, 1, 1, 1)});
    const Vec3 eye(cameraTransform.m[12], cameraTransform.m[13], cameraTransform.m[14]);
    for (const ChainSegment& seg : _chainSegmentList) {
        // A single point has no direction to build a width from.
        if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail)
            continue;
        std::size_t laste = seg.head;
        // The exit test is at the bottom so that the tail gets its vertices too. Head 3 and tail 1
        // in 4 slots are visited as 3, 0, 1.
        for (std::size_t e = seg.head;; ++e) {
            if (e == _maxElementsPerChain)
                e = 0;
            const Element& elem = _chainElementList[e + seg.start];
            const std::size_t nexte = e + 1 == _maxElementsPerChain ? 0 : e + 1;
            // The ends have one neighbour and take the direction of that segment. Inner points
            // take the line between both neighbours, so the two quads meeting there share one
            // edge: for points (0,0), (1,0), (1,1) the middle tangent is (1,1).
            Vec3 tangent;
            if (e == seg.head)
                tangent = _chainElementList[nexte + seg.start].position - elem.position;
            else if (e == seg.tail)
                tangent = elem.position - _chainElementList[laste + seg.start].position;
            else
                tangent = _chainElementList[nexte + seg.start].position - _chainElementList[laste + seg.start].position;
            Vec3 perpendicular;
            // The cross product is at right angles to both the tangent and the line to the eye,
            // which spreads the width across the view. Half goes to each side, so width 4 puts the
            // vertices 2 units either way.
            Vec3::cross(tangent, eye - elem.position, &perpendicular);
            perpendicular.normalize();
            perpendicular *= elem.width * 0.5f;
            // The same formula is used in updateIndexBuffer and must change with it. With 20 slots
            // per chain, slot 3 of chain 1 owns vertices 46 and 47.
            const std::size_t base = 2 * (seg.start + e);
            Vertex& a = _vertices[base];
            Vertex& b = _vertices[base + 1];
            a.position = elem.position - perpendicular;
            b.position = elem.position + perpendicular;
            if (_useVertexColour)
                a.color = b.color = elem.colour;
            if (_useTexCoords) {
                if (_texCoordDir == TCD_U) {
                    a.u = b.u = elem.texCoord;
                    a.v = _otherTexCoordRange[0];
                    b.v = _otherTexCoordRange[1];
                } else {
                    a.v = b.v = elem.texCoord;
                    a.u = _otherTexCoordRange[0];
                    b.u = _otherTexCoordRange[1];
                }
            }
            if (e == seg.tail)
                break;
            laste = e;
        }
    }
    if (_vertexBuffer && !_vertices.empty())
        _vertexBuffer->updateVertices(_vertices.data(), static_cast<int>(_vertices.size()), 0);
    _vertexContentDirty = false;
}

void PUBillboardChain::updateIndexBuffer()
{
    setupBuffers();
    if (!_indexContentDirty)
        return;
    std::size_t p = 0;
    for (const ChainSegment& seg : _chainSegmentList) {
        if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail)
            continue;
        // Stops before the tail because each step joins a slot to the next older one: n points
        // give n - 1 quads.
        for (std::size_t e = seg.head; e != seg.tail; e = e + 1 == _maxElementsPerChain ? 0 : e + 1) {
            const std::size_t next = e + 1 == _maxElementsPerChain ? 0 : e + 1;
            const auto b = static_cast<std::uint16_t>(2 * (seg.start + e));
            const auto n = static_cast<std::uint16_t>(2 * (seg.start + next));
            // Two triangles sharing the edge from b + 1 to n. In the first chain with 4 slots,
            // joining slot 3 to slot 0 has b = 6 and n = 0, giving 6, 7, 0 and 7, 1, 0.
            const std::uint16_t quad[6] = {b,
                                           static_cast<std::uint16_t>(b + 1),
                                           n,
                                           static_cast<std::uint16_t>(b + 1),
                                           static_cast<std::uint16_t>(n + 1),
                                           n};
            std::copy(quad, quad + 6, _indices.begin() + static_cast<std::ptrdiff_t>(p));
            p += 6;
        }
    }
    if (_indexBuffer && !_indices.empty())
        _indexBuffer->updateIndices(_indices.data(), static_cast<int>(_indices.size()), 0);
    _indexContentDirty = false;
}

void PUBillboardChain::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem, Ref* owner)
{
    const Camera* camera = Camera::getVisitingCamera();
    const Mat4 cameraTransform = camera ? camera->getNodeToWorldTransform() : Mat4();
    if (!_chainSegmentList.empty()) {
        updateVertexBuffer(cameraTransform);
        updateIndexBuffer();
    }
    if (_vertices.empty() || _indices.empty() || !_vertexBuffer || !_indexBuffer || !_glProgramState || !renderer)
        return;
    // The program state and command are made once: a chain drawn twice in a
    // frame (two cameras) must not free a command the renderer still holds.
    const BlendFunc blend = particleSystem ? particleSystem->getBlendFunc() : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Read again on each draw, so a changed blend mode of the particle system takes effect without
    // rebuilding anything.
    _stateBlock->setBlendFunc(blend.src, blend.dst);
    _meshCommand->init(0, _texture ? _texture->getName() : 0, _glProgramState, _stateBlock, _vertexBuffer->getVBO(),
                       _indexBuffer->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT,
                       static_cast<std::int64_t>(_indices.size()), transform, RenderCommand::kRenderAs3DFlag);
    _meshCommand->setTransparent(true);
    _meshCommand->setSkipBatching(true);
    _glProgramState->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    renderer->addCommand(_meshCommand, owner);
}

} // namespace ge
