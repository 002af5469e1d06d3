#pragma once
// Emits from the surface of a triangle mesh loaded from a model file: inside
// a triangle, at a vertex or on an edge, with the matching normal as the
// direction when auto direction is on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle3d/PUEmitter.h"

namespace ge {

class PUMeshSurfaceEmitter : public PUEmitter {
public:
    enum Distribution : std::int32_t {
        HOMOGENEOUS = 0,
        HETEROGENEOUS_1 = 1,
        HETEROGENEOUS_2 = 2,
        VERTEX = 3,
        EDGE = 4,
    };

    struct Triangle {
        Vec3 surfaceNormal;
        Vec3 v1, v2, v3;
        Vec3 vertexNormal1, vertexNormal2, vertexNormal3;
        Vec3 edgeNormal1, edgeNormal2, edgeNormal3;
    };

    // The triangles of the mesh and the distribution they were built with.
    struct MeshInfo {
        std::vector<Triangle> triangles;
        Distribution distribution = HOMOGENEOUS;
        std::size_t getRandomTriangleIndex() const;
        void getRandomPositionAndNormal(std::size_t index, Vec3& position, Vec3& normal) const;
    };

    static PUMeshSurfaceEmitter* create();
    PUEmitter* clone() override;

    // The mesh is the model file's triangles; build loads it now.
    void setMeshName(const std::string& name, bool build = true);
    const std::string& getMeshName() const { return _meshName; }
    void setDistribution(Distribution distribution) { _distribution = distribution; }
    Distribution getDistribution() const { return _distribution; }
    void setScale(const Vec3& scale) { _scale = scale; }
    const Vec3& getScale() const { return _scale; }
    void setOrientation(const Quaternion& orientation) { _orientation = orientation; }
    const Quaternion& getOrientation() const { return _orientation; }
    // Replaces the mesh by the given triangles (three corners each).
    void setTriangles(const std::vector<Vec3>& corners);
    void buildMeshInfo();
    const MeshInfo* getMeshInfo() const { return _meshInfo.get(); }

    void prepare() override;
    unsigned short calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PUParticle3D* particle) override;
    void initParticleDirection(PUParticle3D* particle) override;
    void copyAttributesTo(PUEmitter* emitter) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUMeshSurfaceEmitter() = default;

    std::string _meshName;
    Quaternion _orientation;
    Vec3 _scale{1.0f, 1.0f, 1.0f};
    Distribution _distribution = HOMOGENEOUS;
    // Shared with copies: emitted copies prepare often, and the model file is
    // read once per mesh name.
    std::shared_ptr<const MeshInfo> _meshInfo;
    std::string _meshInfoName;
    std::size_t _triangleIndex = 0;
    bool _directionSet = false;
};

} // namespace ge
