/*
 * Builds each kind of collision shape through its creator, then casts the Bullet shape behind it
 * to its concrete type and reads back sizes, vertices, indices or children. This shows what the
 * library was really given, not just what the wrapper reports. Creators hand out shapes whose
 * first reference belongs to the autorelease pool, so a test releases only what it retained, and
 * the pool is drained after each test. No world is needed, as nothing here is simulated.
 */
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/physics3d/Physics3DShape.h"

using ge::Physics3DShape;
using ge::Vec3;

namespace {

class Physics3DShapeTest : public ::testing::Test {
protected:
    // Drops the pool's references, which frees the shapes a test created without retaining.
    void TearDown() override { ge::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Four corners that do not share a plane, so the hull has volume. The hull creator counts points
// (4 here), while the mesh creator counts triangles, so the three corners below go with a count of
// 1.
const std::vector<Vec3> kTetrahedron = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
const std::vector<Vec3> kTriangle = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)};

TEST_F(Physics3DShapeTest, EachCreatorGivesItsKindAndLibraryShape)
{
    // A 2 x 2 grid of byte samples whose values fill the range 0 to 3 passed as minimum and
    // maximum. The heightfield row captures it by reference, so it has to outlive the loop.
    const unsigned char heights[4] = {0, 1, 2, 3};
    // The builder is stored as a function so that each shape is made inside the loop, next to its
    // own checks.
    struct Case {
        Physics3DShape::ShapeType type;
        int libraryType;
        std::function<Physics3DShape*()> make;
    };
    // The rows must stay in the numeric order of the enum, because the loop derives the expected
    // value from the position.
    const Case cases[] = {
        {Physics3DShape::ShapeType::BOX, BOX_SHAPE_PROXYTYPE, [] { return Physics3DShape::createBox(Vec3(1, 1, 1)); }},
        {Physics3DShape::ShapeType::SPHERE, SPHERE_SHAPE_PROXYTYPE, [] { return Physics3DShape::createSphere(1); }},
        {Physics3DShape::ShapeType::CYLINDER, CYLINDER_SHAPE_PROXYTYPE,
         [] { return Physics3DShape::createCylinder(1, 2); }},
        {Physics3DShape::ShapeType::CAPSULE, CAPSULE_SHAPE_PROXYTYPE,
         [] { return Physics3DShape::createCapsule(1, 2); }},
        {Physics3DShape::ShapeType::CONVEX_HULL, CONVEX_HULL_SHAPE_PROXYTYPE,
         [] { return Physics3DShape::createConvexHull(kTetrahedron.data(), 4); }},
        {Physics3DShape::ShapeType::TRIANGLE_MESH, TRIANGLE_MESH_SHAPE_PROXYTYPE,
         [] { return Physics3DShape::createMesh(kTriangle.data(), 1); }},
        {Physics3DShape::ShapeType::HEIGHTFIELD, TERRAIN_SHAPE_PROXYTYPE,
         [&] { return Physics3DShape::createHeightfield(2, 2, heights, 1, 0, 3, false, false); }},
        {Physics3DShape::ShapeType::COMPOUND, COMPOUND_SHAPE_PROXYTYPE,
         [] { return Physics3DShape::createCompoundShape({}); }},
    };
    // Pins the numeric values of the enum as well as its names: BOX is 1, SPHERE 2, and so on up
    // to COMPOUND at 8. Reordering the enum fails here even if each creator still sets the right
    // name.
    int expectedKind = 1;
    for (const Case& c : cases) {
        Physics3DShape* shape = c.make();
        ASSERT_NE(shape, nullptr) << expectedKind;
        EXPECT_EQ(static_cast<int>(shape->getShapeType()), expectedKind);
        EXPECT_EQ(shape->getShapeType(), c.type);
        ASSERT_NE(shape->getbtShape(), nullptr);
        EXPECT_EQ(shape->getbtShape()->getShapeType(), c.libraryType) << expectedKind;
        ++expectedKind;
    }
}

TEST_F(Physics3DShapeTest, BoxAndCylinderTakeFullSizes)
{
    // Bullet keeps half extents, so a full size of (2, 4, 6) must read back as (1, 2, 3). The
    // margin is included in the reading because Bullet takes it off the size it stores.
    auto* box = static_cast<btBoxShape*>(Physics3DShape::createBox(Vec3(2, 4, 6))->getbtShape());
    const btVector3 boxHalf = box->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(boxHalf.x(), 1);
    EXPECT_FLOAT_EQ(boxHalf.y(), 2);
    EXPECT_FLOAT_EQ(boxHalf.z(), 3);
    // The first argument is the width across X and Z, not the radius.
    auto* cylinder = static_cast<btCylinderShape*>(Physics3DShape::createCylinder(2, 4)->getbtShape());
    const btVector3 cylinderHalf = cylinder->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(cylinderHalf.x(), 1);
    EXPECT_FLOAT_EQ(cylinderHalf.y(), 2);
    EXPECT_FLOAT_EQ(cylinderHalf.z(), 1);
}

TEST_F(Physics3DShapeTest, HeightfieldKeepsItsOwnCopyOfTheSamples)
{
    // 4 x 5 samples: the caller's buffer is overwritten right after creation.
    std::vector<float> floats(20, 2.0f);
    Physics3DShape* fromFloats = Physics3DShape::createHeightfield(4, 5, floats.data(), 1, 0, 4, true, false);
    std::vector<unsigned char> bytes(20, 2);
    Physics3DShape* fromBytes = Physics3DShape::createHeightfield(4, 5, bytes.data(), 1, 0, 4, false, false);
    ASSERT_NE(fromFloats, nullptr);
    ASSERT_NE(fromBytes, nullptr);
    // The new value 100 lies outside the range of 0 to 4. A shape still reading the caller's
    // buffer would put the vertex at 100 - 2 = 98 instead of 0.
    std::fill(floats.begin(), floats.end(), 100.0f);
    std::fill(bytes.begin(), bytes.end(), 100);
    for (Physics3DShape* shape : {fromFloats, fromBytes}) {
        auto* terrain = static_cast<btHeightfieldTerrainShape*>(shape->getbtShape());
        btVector3 vertex;
        terrain->getVertex(1, 1, vertex);
        // Heights are centred on the middle of [min, max]: 2 lies at 0.
        EXPECT_FLOAT_EQ(vertex.y(), 0.0f);
    }
}

TEST_F(Physics3DShapeTest, InputThatMakesNoShapeIsRefused)
{
    const float heights[4] = {0, 0, 0, 0};
    EXPECT_EQ(Physics3DShape::createConvexHull(nullptr, 3), nullptr);
    EXPECT_EQ(Physics3DShape::createConvexHull(kTetrahedron.data(), 0), nullptr);
    EXPECT_EQ(Physics3DShape::createMesh(kTriangle.data(), 0), nullptr);
    EXPECT_EQ(Physics3DShape::createMesh(nullptr, 1), nullptr);
    // A grid one sample wide has no cell to form a surface from. The next two calls fail on
    // missing samples and on a minimum of 1 above a maximum of 0.
    EXPECT_EQ(Physics3DShape::createHeightfield(1, 4, heights, 1, 0, 1, true, false), nullptr);
    EXPECT_EQ(Physics3DShape::createHeightfield(2, 2, nullptr, 1, 0, 1, true, false), nullptr);
    EXPECT_EQ(Physics3DShape::createHeightfield(2, 2, heights, 1, 1, 0, true, false), nullptr);
    // A second init would leak the first library shape.
    Physics3DShape* box = Physics3DShape::createBox(Vec3(1, 1, 1));
    EXPECT_FALSE(box->initSphere(1));
    EXPECT_EQ(box->getShapeType(), Physics3DShape::ShapeType::BOX);
}

TEST_F(Physics3DShapeTest, MeshPastSixtyFiveThousandVerticesKeepsEveryTriangle)
{
    // 22000 triangles are 66000 vertices: 16-bit indices would wrap.
    const int count = 22000;
    std::vector<Vec3> corners;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        // Each triangle brings three corners of its own. Number 21999 starts at x = 21999 and ends
        // at x = 22000, which is the maximum the bounding box must reach.
        corners.insert(corners.end(), {Vec3(x, 0, 0), Vec3(x + 1, 0, 0), Vec3(x, 0, 1)});
    }
    auto* mesh = static_cast<btBvhTriangleMeshShape*>(Physics3DShape::createMesh(corners.data(), count)->getbtShape());
    btVector3 min, max;
    mesh->getAabb(btTransform::getIdentity(), min, max);
    EXPECT_NEAR(max.x(), count, 0.1);
    // The last triangle still has its own corners.
    const unsigned char* vertexBase;
    int vertices, stride, indexStride, faces;
    PHY_ScalarType vertexType, indexType;
    const unsigned char* indexBase;
    mesh->getMeshInterface()->getLockedReadOnlyVertexIndexBase(&vertexBase, vertices, vertexType, stride, &indexBase,
                                                               indexStride, faces, indexType);
    EXPECT_EQ(indexType, PHY_INTEGER);
    // Steps over the first 21999 faces to the last one. With corners numbered in order its first
    // index is 65997, which 16 bits would turn into 461, a corner of triangle 153.
    const auto* lastFace = reinterpret_cast<const unsigned int*>(indexBase + (faces - 1) * indexStride);
    const auto* corner = reinterpret_cast<const float*>(vertexBase + lastFace[0] * stride);
    EXPECT_FLOAT_EQ(corner[0], count - 1);
    // Pairs with the locking call above, once the raw pointers are no longer read.
    mesh->getMeshInterface()->unLockReadOnlyVertexBase(0);
}

TEST_F(Physics3DShapeTest, CompoundKeepsItsChildrenAliveAndReleasesEachOnce)
{
    Physics3DShape* a = Physics3DShape::createBox(Vec3(1, 1, 1));
    Physics3DShape* b = Physics3DShape::createSphere(1);
    a->retain();
    b->retain();
    ge::Mat4 offset;
    ge::Mat4::createTranslation(Vec3(0, 2, 0), &offset);
    // The entry without a shape is skipped, which is why two children are expected below and not
    // three.
    Physics3DShape* compound = Physics3DShape::createCompoundShape({{a, ge::Mat4()}, {b, offset}, {nullptr, offset}});
    compound->retain();
    // Takes away the pool's references, leaving two on each child: the test's and the compound's.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    auto* library = static_cast<btCompoundShape*>(compound->getbtShape());
    ASSERT_EQ(library->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(library->getChildTransform(1).getOrigin().y(), 2);
    // This is the last reference to the compound, so it is destroyed here and must give back
    // exactly one reference per child.
    compound->release();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
}

} // namespace
