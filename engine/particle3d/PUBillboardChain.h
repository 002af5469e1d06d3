#pragma once
// Chains of points drawn as camera-facing strips: each chain is a ring of
// elements (position, width, texture coordinate, colour); consecutive
// elements make a quad that turns its width towards the camera. All chains
// share one vertex buffer, one index buffer and one mesh command.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Retained.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUParticleVertex.h"
#include "engine/renderer/RenderState.h"

namespace ge {

class GLProgramState;
class IndexBuffer;
class MeshCommand;
class ParticleSystem3D;
class Renderer;
class Texture2D;
class VertexBuffer;

class PUBillboardChain {
public:
    struct Element {
        Element() = default;
        Element(const Vec3& position, float width, float texCoord, const Vec4& colour, const Quaternion& orientation)
            : position(position), width(width), texCoord(texCoord), colour(colour), orientation(orientation)
        {}
        Vec3 position;
        float width = 0.0f;
        float texCoord = 0.0f;
        Vec4 colour{0.0f, 0.0f, 0.0f, 0.0f};
        Quaternion orientation;
    };

    enum TexCoordDirection : std::int32_t {
        TCD_U = 0,
        TCD_V = 1,
    };

    // Vertices are numbered with 16 bits: chains times elements stay within this.
    static constexpr std::size_t kMaxVertexElements = 32768;

    PUBillboardChain(const std::string& name, const std::string& texFile = "", std::size_t maxElements = 20,
                     std::size_t numberOfChains = 1, bool useTextureCoords = true, bool useColours = true,
                     bool dynamic = true);
    virtual ~PUBillboardChain();
    PUBillboardChain(const PUBillboardChain&) = delete;
    PUBillboardChain& operator=(const PUBillboardChain&) = delete;

    virtual void setMaxElementsPerChain(std::size_t maxElements);
    virtual std::size_t getMaxElementsPerChain() const { return _maxElementsPerChain; }
    virtual void setNumberOfChains(std::size_t numChains);
    virtual std::size_t getNumberOfChains() const { return _chainCount; }
    virtual void setUseTextureCoords(bool use);
    virtual bool getUseTextureCoords() const { return _useTexCoords; }
    virtual void setTextureCoordDirection(TexCoordDirection direction);
    virtual TexCoordDirection getTextureCoordDirection() const { return _texCoordDir; }
    virtual void setOtherTextureCoordRange(float start, float end);
    virtual const float* getOtherTextureCoordRange() const { return _otherTexCoordRange; }
    virtual void setUseVertexColours(bool use);
    virtual bool getUseVertexColours() const { return _useVertexColour; }
    virtual void setDynamic(bool dynamic);
    virtual bool getDynamic() const { return _dynamic; }

    // Pushes at the head; the oldest falls off the tail of a full chain.
    virtual void addChainElement(std::size_t chainIndex, const Element& element);
    // Drops the oldest element.
    virtual void removeChainElement(std::size_t chainIndex);
    // Element index counts from the head.
    virtual void updateChainElement(std::size_t chainIndex, std::size_t elementIndex, const Element& element);
    virtual const Element& getChainElement(std::size_t chainIndex, std::size_t elementIndex) const;
    virtual std::size_t getNumChainElements(std::size_t chainIndex) const;
    virtual void clearChain(std::size_t chainIndex);
    virtual void clearAllChains();

    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    // `owner` (the render that holds this chain) is held until the frame is drawn.
    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem, Ref* owner);

    // The vertices of the latest update (two per element slot), for tests.
    using Vertex = PUParticleVertex;
    const std::vector<Vertex>& getVertices() const { return _vertices; }
    const std::vector<std::uint16_t>& getIndices() const { return _indices; }
    void updateVertexBuffer(const Mat4& cameraTransform);
    void updateIndexBuffer();

protected:
    static constexpr std::size_t SEGMENT_EMPTY = ~static_cast<std::size_t>(0);
    struct ChainSegment {
        std::size_t start = 0;
        std::size_t head = SEGMENT_EMPTY;
        std::size_t tail = SEGMENT_EMPTY;
    };

    virtual void setupChainContainers();
    virtual void setupBuffers();
    void initGraphics(const std::string& texFile);
    std::size_t wrap(std::size_t slot) const { return slot == 0 ? _maxElementsPerChain - 1 : slot - 1; }

    std::size_t _maxElementsPerChain;
    std::size_t _chainCount;
    bool _useTexCoords;
    bool _useVertexColour;
    bool _dynamic;
    bool _buffersNeedRecreating = true;
    bool _indexContentDirty = true;
    bool _vertexContentDirty = true;
    TexCoordDirection _texCoordDir = TCD_U;
    float _otherTexCoordRange[2] = {0.0f, 1.0f};
    std::vector<Element> _chainElementList;
    std::vector<ChainSegment> _chainSegmentList;
    MeshCommand* _meshCommand = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    // Retained: the texture cache may let it go while this still draws with it.
    Retained<Texture2D> _texture;
    GLProgramState* _glProgramState = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    VertexBuffer* _vertexBuffer = nullptr;
    std::vector<Vertex> _vertices;
    std::vector<std::uint16_t> _indices;
    std::string _texFile;
};

} // namespace ge
