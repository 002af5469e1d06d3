/*
 * Builds one Bullet collision shape per object and keeps alive the memory that shape points into.
 * The static creators go through make, which allocates an empty object, runs the matching init and
 * returns either an autoreleased shape or null. Each init checks canInit first, then sets the kind
 * and the library shape. Mesh triangles, height samples and compound children are held beside the
 * library shape, because Bullet refers to them instead of copying them.
 */
#include "engine/physics3d/Physics3DShape.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <cstring>
#include <limits>
#include <new>

#include "engine/foundation/Log.h"
#include "engine/physics3d/Physics3DHelper.h"

namespace ge {

// Shared by the creators: init is a callable that gets the new object and tells whether it built a
// shape. On success the caller holds no reference of its own and must retain the shape to keep it
// past the autorelease; on failure the object is deleted at once.
template <class Init>
Physics3DShape* Physics3DShape::make(Init init)
{
    auto* shape = new (std::nothrow) Physics3DShape();
    if (shape && init(shape)) {
        shape->autorelease();
        return shape;
    }
    delete shape;
    return nullptr;
}

Physics3DShape* Physics3DShape::createBox(const Vec3& extent)
{
    return make([&](Physics3DShape* s) { return s->initBox(extent); });
}

Physics3DShape* Physics3DShape::createSphere(float radius)
{
    return make([&](Physics3DShape* s) { return s->initSphere(radius); });
}

Physics3DShape* Physics3DShape::createCylinder(float width, float height)
{
    return make([&](Physics3DShape* s) { return s->initCylinder(width, height); });
}

Physics3DShape* Physics3DShape::createCapsule(float radius, float height)
{
    return make([&](Physics3DShape* s) { return s->initCapsule(radius, height); });
}

Physics3DShape* Physics3DShape::createConvexHull(const Vec3* points, int numPoints)
{
    return make([&](Physics3DShape* s) { return s->initConvexHull(points, numPoints); });
}

Physics3DShape* Physics3DShape::createMesh(const Vec3* triangles, int numTriangles)
{
    return make([&](Physics3DShape* s) { return s->initMesh(triangles, numTriangles); });
}

Physics3DShape* Physics3DShape::createHeightfield(int heightStickWidth, int heightStickLength,
                                                  const void* heightfieldData, float heightScale, float minHeight,
                                                  float maxHeight, bool useFloatData, bool flipQuadEdges,
                                                  bool useDiamondSubdivision)
{
    return make([&](Physics3DShape* s) {
        return s->initHeightfield(heightStickWidth, heightStickLength, heightfieldData, heightScale, minHeight,
                                  maxHeight, useFloatData, flipQuadEdges, useDiamondSubdivision);
    });
}

Physics3DShape* Physics3DShape::createCompoundShape(const std::vector<std::pair<Physics3DShape*, Mat4>>& shapes)
{
    return make([&](Physics3DShape* s) { return s->initCompoundShape(shapes); });
}

bool Physics3DShape::initBox(const Vec3& ext)
{
    if (!canInit())
        return false;
    _shapeType = ShapeType::BOX;
    // Bullet takes half extents while ext is the full size: an ext of (2, 4, 6) gives (1, 2, 3).
    _btShape = new btBoxShape(toBulletVector(ext) * 0.5f);
    return true;
}

bool Physics3DShape::initSphere(float radius)
{
    if (!canInit())
        return false;
    _shapeType = ShapeType::SPHERE;
    _btShape = new btSphereShape(radius);
    return true;
}

bool Physics3DShape::initCylinder(float width, float height)
{
    if (!canInit())
        return false;
    _shapeType = ShapeType::CYLINDER;
    // The first argument is the full width across X and Z.
    _btShape = new btCylinderShape(btVector3(width * 0.5f, height * 0.5f, width * 0.5f));
    return true;
}

bool Physics3DShape::initCapsule(float radius, float height)
{
    if (!canInit())
        return false;
    _shapeType = ShapeType::CAPSULE;
    // Bullet's height is the distance between the centres of the two round ends, so the whole
    // capsule is height + 2 * radius tall along Y: radius 1 and height 2 give 4.
    _btShape = new btCapsuleShape(radius, height);
    return true;
}

bool Physics3DShape::initConvexHull(const Vec3* points, int numPoints)
{
    if (!canInit() || !points || numPoints < 1)
        return false;
    _shapeType = ShapeType::CONVEX_HULL;
    static_assert(sizeof(Vec3) == 3 * sizeof(btScalar), "hull points are read as packed scalar triples");
    // The stride steps from one Vec3 to the next. Bullet copies the points, so the caller's array
    // may go once this returns.
    _btShape = new btConvexHullShape(&points->x, numPoints, sizeof(Vec3));
    return true;
}

bool Physics3DShape::initMesh(const Vec3* triangles, int numTriangles)
{
    if (!canInit() || !triangles || numTriangles < 1)
        return false;
    _shapeType = ShapeType::TRIANGLE_MESH;
    // Every triangle brings its own three vertices: past 65535 of them 16-bit
    // indices would wrap and tie triangles to the wrong corners.
    const bool wideIndices = static_cast<long long>(numTriangles) * 3 > std::numeric_limits<unsigned short>::max();
    // 21845 triangles have 65535 vertices and still take 16-bit indices; one more makes 65538 and
    // switches to 32-bit.
    _triangleMesh = new btTriangleMesh(wideIndices, true);
    for (int i = 0; i < numTriangles; ++i)
        _triangleMesh->addTriangle(toBulletVector(triangles[3 * i]), toBulletVector(triangles[3 * i + 1]),
                                   toBulletVector(triangles[3 * i + 2]), false);
    // The bounding tree is built here from the triangles, so they must all be in the mesh before
    // this line.
    _btShape = new btBvhTriangleMeshShape(_triangleMesh, true, true);
    return true;
}

bool Physics3DShape::initHeightfield(int heightStickWidth, int heightStickLength, const void* heightfieldData,
                                     float heightScale, float minHeight, float maxHeight, bool useFloatData,
                                     bool flipQuadEdges, bool useDiamondSubdivision)
{
    if (!canInit())
        return false;
    // The library needs a grid of at least 2 x 2 samples and an ordered range.
    if (!heightfieldData || heightStickWidth < 2 || heightStickLength < 2 || !(minHeight <= maxHeight) ||
        static_cast<long long>(heightStickWidth) * heightStickLength > std::numeric_limits<int>::max() / 4) {
        log("Physics3DShape: a heightfield needs data and at least 2 x 2 samples");
        return false;
    }
    _shapeType = ShapeType::HEIGHTFIELD;
    // One sample is 4 bytes as float or 1 as unsigned char: 3 x 4 samples take 48 or 12 bytes. The
    // limit above keeps even the float size within an int.
    const size_t bytes = static_cast<size_t>(heightStickWidth) * heightStickLength * (useFloatData ? 4 : 1);
    _heightfieldData.assign(static_cast<const unsigned char*>(heightfieldData),
                            static_cast<const unsigned char*>(heightfieldData) + bytes);
    // Bullet keeps the pointer it is given, so it gets the member copy, which must not be resized
    // while the shape lives. The 1 makes Y the up axis.
    auto* terrain =
        new btHeightfieldTerrainShape(heightStickWidth, heightStickLength, _heightfieldData.data(), heightScale,
                                      minHeight, maxHeight, 1, useFloatData ? PHY_FLOAT : PHY_UCHAR, flipQuadEdges);
    terrain->setUseDiamondSubdivision(useDiamondSubdivision);
    _btShape = terrain;
    return true;
}

bool Physics3DShape::initCompoundShape(const std::vector<std::pair<Physics3DShape*, Mat4>>& shapes)
{
    if (!canInit())
        return false;
    _shapeType = ShapeType::COMPOUND;
    auto* compound = new btCompoundShape(true);
    for (const auto& child : shapes) {
        // A child that is missing or was never built has nothing to add.
        if (!child.first || !child.first->getbtShape())
            continue;
        // Bullet stores the child's pointer without owning it; the retain below keeps the child's
        // library shape alive as long as this compound. An empty list still succeeds, with an
        // empty compound.
        compound->addChildShape(toBulletTransform(child.second), child.first->getbtShape());
        child.first->retain();
        _compoundChildShapes.push_back(child.first);
    }
    _btShape = compound;
    return true;
}

Physics3DShape::~Physics3DShape()
{
    // The library shape goes before the mesh and the children it points to.
    delete _btShape;
    delete _triangleMesh;
    for (Physics3DShape* child : _compoundChildShapes)
        child->release();
}

} // namespace ge
