#pragma once
// A reference-counted 3D collision shape: one library shape of one of eight
// kinds. Rigid bodies and compound shapes retain the shapes they are built of.
#include <utility>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"

class btCollisionShape;
class btTriangleMesh;

namespace ge {

class Physics3DShape : public Ref {
public:
    enum class ShapeType {
        NONE = 0,
        BOX,
        SPHERE,
        CYLINDER,
        CAPSULE,
        CONVEX_HULL,
        TRIANGLE_MESH,
        HEIGHTFIELD,
        COMPOUND
    };

    // Each returns null when its arguments cannot make a shape (no points,
    // no triangles, a heightfield smaller than 2 x 2 samples or without data).
    static Physics3DShape* createBox(const Vec3& extent);
    static Physics3DShape* createSphere(float radius);
    static Physics3DShape* createCylinder(float width, float height);
    static Physics3DShape* createCapsule(float radius, float height);
    static Physics3DShape* createConvexHull(const Vec3* points, int numPoints);
    // triangleCount triangles from the corners 3i, 3i + 1, 3i + 2.
    static Physics3DShape* createMesh(const Vec3* triangles, int numTriangles);
    // width x length samples, 4 bytes each with floatData, else 1 byte; copied.
    static Physics3DShape* createHeightfield(int heightStickWidth, int heightStickLength, const void* heightfieldData,
                                             float heightScale, float minHeight, float maxHeight, bool useFloatData,
                                             bool flipQuadEdges, bool useDiamondSubdivision = false);
    static Physics3DShape* createCompoundShape(const std::vector<std::pair<Physics3DShape*, Mat4>>& shapes);

    ShapeType getShapeType() const { return _shapeType; }
    btCollisionShape* getbtShape() const { return _btShape; }
    const std::vector<Physics3DShape*>& getCompoundChildren() const { return _compoundChildShapes; }

    bool initBox(const Vec3& ext);
    bool initSphere(float radius);
    bool initCylinder(float width, float height);
    bool initCapsule(float radius, float height);
    bool initConvexHull(const Vec3* points, int numPoints);
    bool initMesh(const Vec3* triangles, int numTriangles);
    bool initHeightfield(int heightStickWidth, int heightStickLength, const void* heightfieldData, float heightScale,
                         float minHeight, float maxHeight, bool useFloatData, bool flipQuadEdges,
                         bool useDiamondSubdivision = false);
    bool initCompoundShape(const std::vector<std::pair<Physics3DShape*, Mat4>>& shapes);

protected:
    Physics3DShape() = default;
    ~Physics3DShape() override;

private:
    template <class Init>
    static Physics3DShape* make(Init init);
    // A second init of the same shape would leak the first library shape.
    bool canInit() const { return _btShape == nullptr; }

    ShapeType _shapeType = ShapeType::NONE;
    btCollisionShape* _btShape = nullptr; // owned
    btTriangleMesh* _triangleMesh = nullptr; // owned, mesh shapes only
    std::vector<unsigned char> _heightfieldData;
    std::vector<Physics3DShape*> _compoundChildShapes; // each retained once
};

} // namespace ge
