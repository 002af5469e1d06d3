#pragma once
// Renderers that build their own geometry for all live particles of a system
// and queue it as one transparent mesh command: camera-facing or oriented
// quads, boxes and spheres.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/Retained.h"
#include "engine/particle3d/PUParticleVertex.h"
#include "engine/particle3d/PURender.h"

namespace ge {

class GLProgramState;
class IndexBuffer;
class MeshCommand;
class Texture2D;
class VertexBuffer;

class PUParticle3DEntityRender : public PURender {
public:
    using Vertex = PUParticleVertex;

    ~PUParticle3DEntityRender() override;

    bool initRender(const std::string& texFile);
    void reset() override { initRender(_texFile); }
    const std::string& getTextureFile() const { return _texFile; }
    Texture2D* getTexture() const { return _texture; }
    GLProgramState* getProgramState() const { return _glProgramState; }
    RenderState::StateBlock* getDrawState() const { return _drawState; }

protected:
    PUParticle3DEntityRender() = default;
    // The visiting camera's right, up and backward axes (world x, y, z without one).
    static void cameraAxes(Vec3& right, Vec3& up, Vec3& backward);
    // Live particles of the system in list order, at most limit of them.
    static std::vector<class PUParticle3D*> liveParticles(ParticleSystem3D* system, std::size_t limit);
    // Makes buffers for the given counts unless both exist; false when either fails.
    bool ensureBuffers(int vertexCount, int indexCount);
    // Uploads the arrays' first vertexCount/indexCount entries and queues the command.
    void submit(Renderer* renderer, const Mat4& transform, ParticleSystem3D* system, int vertexCount, int indexCount);

    MeshCommand* _meshCommand = nullptr;
    RenderState::StateBlock* _drawState = nullptr;
    // Retained: the texture cache may let it go while this still draws with it.
    Retained<Texture2D> _texture;
    GLProgramState* _glProgramState = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    VertexBuffer* _vertexBuffer = nullptr;
    std::vector<Vertex> _vertices;
    std::vector<std::uint16_t> _indices;
    std::string _texFile;
};

class PUParticle3DQuadRender : public PUParticle3DEntityRender {
public:
    enum Type : std::int32_t {
        POINT = 0,
        ORIENTED_COMMON = 1,
        ORIENTED_SELF = 2,
        ORIENTED_SHAPE = 3,
        PERPENDICULAR_COMMON = 4,
        PERPENDICULAR_SELF = 5,
    };
    enum Origin : std::int32_t {
        TOP_LEFT = 0,
        TOP_CENTER,
        TOP_RIGHT,
        CENTER_LEFT,
        CENTER,
        CENTER_RIGHT,
        BOTTOM_LEFT,
        BOTTOM_CENTER,
        BOTTOM_RIGHT,
    };
    enum RotateType : std::int32_t {
        TEXTURE_COORDS = 0,
        VERTEX = 1,
    };

    static PUParticle3DQuadRender* create(const std::string& texFile = "");

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PURender* clone() override;
    void copyAttributesTo(PUParticle3DQuadRender* render);
    const PUPropertyTable& propertyTable() const override;

    void setType(Type type);
    Type getType() const { return _type; }
    void setOrigin(Origin origin) { _origin = origin; }
    Origin getOrigin() const { return _origin; }
    void setRotateType(RotateType type) { _rotateType = type; }
    RotateType getRotateType() const { return _rotateType; }
    void setCommonDirection(const Vec3& direction) { _commonDir = direction; }
    const Vec3& getCommonDirection() const { return _commonDir; }
    void setCommonUpVector(const Vec3& up) { _commonUp = up; }
    const Vec3& getCommonUpVector() const { return _commonUp; }
    void setTextureCoordsRows(unsigned short rows);
    unsigned short getTextureCoordsRows() const { return _textureCoordsRows; }
    void setTextureCoordsColumns(unsigned short columns);
    unsigned short getTextureCoordsColumns() const { return _textureCoordsColumns; }
    // The particle's cell of the texture sheet, written into its texture rectangle.
    void determineUVCoords(class PUParticle3D* particle) const;

protected:
    PUParticle3DQuadRender() = default;

    Type _type = POINT;
    Origin _origin = CENTER;
    RotateType _rotateType = TEXTURE_COORDS;
    Vec3 _commonDir{0.0f, 0.0f, 1.0f};
    Vec3 _commonUp{0.0f, 1.0f, 0.0f};
    unsigned short _textureCoordsRows = 1;
    unsigned short _textureCoordsColumns = 1;
    float _textureCoordsRowStep = 1.0f;
    float _textureCoordsColStep = 1.0f;
};

class PUParticle3DBoxRender : public PUParticle3DEntityRender {
public:
    static PUParticle3DBoxRender* create(const std::string& texFile = "");
    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PURender* clone() override;

protected:
    PUParticle3DBoxRender() = default;
};

class PUSphereRender : public PUParticle3DEntityRender {
public:
    static PUSphereRender* create(const std::string& texFile = "");
    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PURender* clone() override;
    const PUPropertyTable& propertyTable() const override;

    // Rings and segments are fixed once the first draw built the template.
    void setNumberOfRings(unsigned short rings);
    unsigned short getNumberOfRings() const { return _numberOfRings; }
    void setNumberOfSegments(unsigned short segments);
    unsigned short getNumberOfSegments() const { return _numberOfSegments; }

protected:
    PUSphereRender() = default;
    void buildTemplate(unsigned int quota);

    unsigned short _numberOfRings = 16;
    unsigned short _numberOfSegments = 16;
    std::vector<Vertex> _vertexTemplate;
};

} // namespace ge
