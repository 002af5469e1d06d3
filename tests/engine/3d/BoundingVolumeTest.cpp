/*
 * Checks the boxes, rays and planes of the 3D maths against small cases whose answers can be
 * worked out by hand. Many of them use one cube reaching from -1 to 1, turned into an oriented box
 * or struck by a ray where needed. Matrices come from Mat4's create calls, and some then get a
 * translation written into elements 12 to 14. Results free of rounding are compared exactly, the
 * others with a small tolerance. The cases share only the constant cube and the comparison helper,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/3d/AABB.h"
#include "engine/3d/OBB.h"
#include "engine/3d/Plane.h"
#include "engine/3d/Ray.h"
#include "engine/foundation/Mat4.h"

using namespace ge;

namespace {

::testing::AssertionResult near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
{
    // The limit applies to each component, not to the length of the difference. A NaN fails these
    // comparisons and so counts as different.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

const AABB kUnit(Vec3(-1, -1, -1), Vec3(1, 1, 1));

TEST(AABBTest, EmptyBoxMergesAsNothing)
{
    // An empty box is stored inside out, its minimum far above its maximum. Taking the smaller
    // minimum and the larger maximum with an ordinary box then gives back that box, which the
    // merges below check in both directions.
    AABB empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty._min, Vec3(99999, 99999, 99999));
    EXPECT_EQ(empty._max, Vec3(-99999, -99999, -99999));

    AABB box = kUnit;
    box.merge(AABB());
    EXPECT_EQ(box._min, kUnit._min);
    EXPECT_EQ(box._max, kUnit._max);
    AABB grown;
    grown.merge(kUnit);
    EXPECT_EQ(grown._min, kUnit._min);
    EXPECT_EQ(grown._max, kUnit._max);

    // A point box is not empty and holds exactly its point.
    AABB point(Vec3(2, 3, 4), Vec3(2, 3, 4));
    EXPECT_FALSE(point.isEmpty());
    EXPECT_TRUE(point.containPoint(Vec3(2, 3, 4)));
    EXPECT_FALSE(point.containPoint(Vec3(2, 3, 4.001f)));

    // Growing over no points leaves the box alone; over points, spans them.
    AABB fromPoints;
    // A null array with a count of 3 and a real array with a count of 0 must both change nothing,
    // so the box is still empty afterwards.
    fromPoints.updateMinMax(nullptr, 3);
    const Vec3 points[3] = {Vec3(1, 5, -2), Vec3(-3, 0, 7), Vec3(0, 2, 0)};
    fromPoints.updateMinMax(points, 0);
    EXPECT_TRUE(fromPoints.isEmpty());
    fromPoints.updateMinMax(points, 3);
    EXPECT_EQ(fromPoints._min, Vec3(-3, 0, -2));
    EXPECT_EQ(fromPoints._max, Vec3(1, 5, 7));
    EXPECT_EQ(fromPoints.getCenter(), Vec3(-1, 2.5f, 2.5f));
}

TEST(AABBTest, IntersectionAndContainmentIncludeTheBoundary)
{
    struct Case {
        AABB other;
        bool intersects;
    };
    const Case cases[] = {
        {AABB(Vec3(1, -1, -1), Vec3(3, 1, 1)), true}, // shares a face
        {AABB(Vec3(1, 1, 1), Vec3(2, 2, 2)), true}, // shares a corner
        {AABB(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)), true}, // inside
        {AABB(Vec3(-5, -5, -5), Vec3(5, 5, 5)), true}, // around
        {AABB(Vec3(1.01f, -1, -1), Vec3(3, 1, 1)), false},
        {AABB(Vec3(-1, -1, 2), Vec3(1, 1, 3)), false}, // apart on z only
    };
    // Each pair is asked both ways round, since the answer must not depend on which box is the
    // caller.
    for (const Case& c : cases) {
        EXPECT_EQ(kUnit.intersects(c.other), c.intersects) << c.other._min.x << " " << c.other._min.z;
        EXPECT_EQ(c.other.intersects(kUnit), c.intersects);
    }
    for (const Vec3& p : {Vec3(1, 0, 0), Vec3(1, 1, 1), Vec3(-1, -1, -1), Vec3(0, 0, 0)})
        EXPECT_TRUE(kUnit.containPoint(p));
    EXPECT_FALSE(kUnit.containPoint(Vec3(1.0001f, 0, 0)));
}

TEST(AABBTest, TransformSpansTheTransformedCorners)
{
    Mat4 m;
    Mat4::createRotationZ(static_cast<float>(M_PI / 4), &m);
    // Element 12 is the x translation and acts after the turn. The corner (1, -1) turned by 45
    // degrees lands at x = 1.414, so the half-size in x and y grows from 1 to the square root of
    // 2, now around x = 10.
    m.m[12] = 10;
    AABB box = kUnit;
    box.transform(m);
    const float r = std::sqrt(2.0f);
    EXPECT_TRUE(near(box._min, Vec3(10 - r, -r, -1)));
    EXPECT_TRUE(near(box._max, Vec3(10 + r, r, 1)));

    // The empty box's corners are real points far out: no longer empty.
    AABB empty;
    Mat4 move;
    Mat4::createTranslation(1, 2, 3, &move);
    empty.transform(move);
    EXPECT_FALSE(empty.isEmpty());
    // Floats near 100000 lie about 0.008 apart, hence the wider tolerance. The corners simply
    // move: -99999 + 1 is -99998 and 99999 + 3 is 100002.
    EXPECT_TRUE(near(empty._min, Vec3(-99998, -99997, -99996), 0.01f));
    EXPECT_TRUE(near(empty._max, Vec3(100000, 100001, 100002), 0.01f));
}

TEST(OBBTest, FromAnAxisAlignedBoxKeepsItsCorners)
{
    const AABB box(Vec3(-1, 2, 3), Vec3(4, 6, 5));
    const OBB obb(box);
    Vec3 a[8], b[8];
    box.getCorners(a);
    obb.getCorners(b);
    // The comparison goes index by index, so both classes must number their corners in the same
    // order.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(near(a[i], b[i])) << i;
    EXPECT_TRUE(obb.containPoint(Vec3(4, 6, 5))); // a corner, exactly at the half-sizes
    // The centre is at x = 1.5 and the half-size is 2.5, so x = 4.01 lies 2.51 away and falls just
    // outside.
    EXPECT_FALSE(obb.containPoint(Vec3(4.01f, 6, 5)));
}

TEST(OBBTest, SetAndTransformRebuildTheCorners)
{
    OBB obb;
    // The arguments are the centre, the three axes and the half-sizes. The box's own x axis points
    // along world y, so its half-size of 2 shows up in y.
    obb.set(Vec3(1, 1, 1), Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(2, 1, 0.5f));
    Vec3 corners[8];
    obb.getCorners(corners);
    // Corner 3 is centre + x extent + y extent + z extent.
    EXPECT_TRUE(near(corners[3], Vec3(1 - 1, 1 + 2, 1.5f)));
    // Corner 6 is opposite corner 3: the centre minus all three extents.
    EXPECT_TRUE(near(corners[6], Vec3(1 + 1, 1 - 2, 0.5f)));

    Mat4 scale;
    Mat4::createScale(2, 2, 2, &scale);
    OBB scaled(kUnit);
    scaled.transform(scale);
    // The scale must go into the half-sizes while the axes keep length 1; otherwise it would be
    // counted twice when the corners are rebuilt.
    EXPECT_TRUE(near(scaled._extents, Vec3(2, 2, 2)));
    EXPECT_TRUE(near(scaled._xAxis, Vec3(1, 0, 0)));
    scaled.getCorners(corners);
    EXPECT_TRUE(near(corners[3], Vec3(2, 2, 2)));

    obb.reset();
    EXPECT_EQ(obb._extents, Vec3());
    EXPECT_EQ(obb._xAxis, Vec3());
}

TEST(OBBTest, PrincipalAxesOfPoints)
{
    // On the x axis: world axes, the middle of the range, zero thickness.
    const Vec3 line[3] = {Vec3(-2, 0, 0), Vec3(6, 0, 0), Vec3(1, 0, 0)};
    // The average x is 5/3, but the centre must be the middle of the range: (-2 + 6) / 2 = 2, with
    // a half-size of 4.
    const OBB obb(line, 3);
    EXPECT_TRUE(near(obb._xAxis, Vec3(1, 0, 0)));
    EXPECT_TRUE(near(obb._yAxis, Vec3(0, 1, 0)));
    EXPECT_TRUE(near(obb._zAxis, Vec3(0, 0, 1)));
    EXPECT_TRUE(near(obb._center, Vec3(2, 0, 0)));
    EXPECT_TRUE(near(obb._extents, Vec3(4, 0, 0)));

    // A box turned by 45 degrees about z is found along its own axes.
    std::vector<Vec3> points;
    Mat4 turn;
    Mat4::createRotationZ(static_cast<float>(M_PI / 4), &turn);
    for (float x : {-3.0f, 3.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-0.5f, 0.5f}) {
                Vec3 p(x, y, z);
                turn.transformPoint(&p);
                points.push_back(p + Vec3(5, 5, 5));
            }
    const OBB turned(points.data(), static_cast<int>(points.size()));
    EXPECT_TRUE(near(turned._center, Vec3(5, 5, 5)));
    Vec3 half = turned._extents;
    // Which axis comes out as the longest is left open, so the half-sizes are sorted before they
    // are compared.
    float sorted[3] = {half.x, half.y, half.z};
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], 0.5f, 1e-3f);
    EXPECT_NEAR(sorted[1], 1.0f, 1e-3f);
    EXPECT_NEAR(sorted[2], 3.0f, 1e-3f);
    // Each corner is pulled a ten-thousandth of the way to the centre, so rounding cannot put it
    // just outside.
    for (const Vec3& p : points)
        EXPECT_TRUE(turned.containPoint(p + (Vec3(5, 5, 5) - p) * 1e-4f));

    EXPECT_EQ(OBB(nullptr, 4)._extents, Vec3());
}

TEST(OBBTest, SeparatingAxisCases)
{
    // The box is built around the origin, so the angle turns it in place and the translation then
    // carries it to its centre.
    auto turnedAbout = [](const Vec3& center, float angleZ, const Vec3& extents) {
        OBB b(AABB(-extents, extents));
        Mat4 m;
        Mat4::createRotationZ(angleZ, &m);
        m.m[12] = center.x;
        m.m[13] = center.y;
        m.m[14] = center.z;
        b.transform(m);
        return b;
    };
    const OBB unit(kUnit);
    const float quarter = static_cast<float>(M_PI / 4);
    struct Case {
        const char* name;
        OBB other;
        bool intersects;
    };
    // A cube turned by 45 degrees reaches 1.414 along x. At 2.3 its corner is at 0.886, inside the
    // face at 1; at 2.5 it is at 1.086, outside. In the diagonal gap x and y both overlap (2.2 -
    // 1.414 = 0.786), but along the diagonal the centres are 3.11 apart and the reaches add up to
    // only 2.41.
    const Case cases[] = {
        {"overlapping", turnedAbout(Vec3(1.5f, 0, 0), 0, Vec3(1, 1, 1)), true},
        {"touching faces", turnedAbout(Vec3(2, 0, 0), 0, Vec3(1, 1, 1)), true},
        {"apart along x", turnedAbout(Vec3(2.1f, 0, 0), 0, Vec3(1, 1, 1)), false},
        // A diamond whose corner reaches into the box...
        {"turned corner in", turnedAbout(Vec3(2.3f, 0, 0), quarter, Vec3(1, 1, 1)), true},
        // ...and one whose corner stops short: only the diamond's own face normal separates.
        {"turned corner out", turnedAbout(Vec3(2.5f, 0, 0), quarter, Vec3(1, 1, 1)), false},
        {"diagonal gap", turnedAbout(Vec3(2.2f, 2.2f, 0), quarter, Vec3(1, 1, 1)), false},
        {"inside", turnedAbout(Vec3(0, 0, 0), 0.3f, Vec3(0.2f, 0.2f, 0.2f)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.intersects(c.other), c.intersects) << c.name;
        EXPECT_EQ(c.other.intersects(unit), c.intersects) << c.name << " (reversed)";
    }
}

TEST(RayTest, HitsAxisAlignedBoxes)
{
    struct Case {
        const char* name;
        Vec3 origin, direction;
        bool hit;
        float distance;
    };
    // Distances are lengths in space, not multiples of the given direction: from x = 7 to the face
    // at 1 is 6, although the direction has length 3. The slanted ray covers 2 in x and 0.2 in y.
    // A start inside or on the box gives 0.
    const Case cases[] = {
        {"along +z", Vec3(0, 0, -5), Vec3(0, 0, 1), true, 4},
        {"away along -z", Vec3(0, 0, -5), Vec3(0, 0, -1), false, 0},
        {"grazing an edge", Vec3(1, 1, -5), Vec3(0, 0, 1), true, 4},
        {"beside", Vec3(1.01f, 0, -5), Vec3(0, 0, 1), false, 0},
        {"on the min x face, inward", Vec3(-1, 0, 0), Vec3(1, 0, 0), true, 0},
        {"from +x, unnormalised", Vec3(7, 0.5f, 0.5f), Vec3(-3, 0, 0), true, 6},
        {"slanted", Vec3(-3, -0.5f, 0), Vec3(1, 0.1f, 0), true, 2 * std::sqrt(1.01f)},
        {"from inside", Vec3(0.5f, 0, 0), Vec3(0, 1, 0), true, 0},
    };
    for (const Case& c : cases) {
        const Ray ray(c.origin, c.direction);
        // The odd starting value shows that a miss writes 0 instead of leaving the variable alone.
        float distance = 123.0f;
        EXPECT_EQ(ray.intersects(kUnit, &distance), c.hit) << c.name;
        EXPECT_NEAR(distance, c.distance, 1e-4f) << c.name;
        EXPECT_EQ(ray.intersects(kUnit), c.hit) << c.name;
    }
}

TEST(RayTest, HitsOrientedBoxesInTheirFrame)
{
    OBB box(AABB(Vec3(-2, -0.5f, -0.5f), Vec3(2, 0.5f, 0.5f)));
    Mat4 m;
    Mat4::createRotationZ(static_cast<float>(M_PI / 2), &m); // the long side now lies along y
    m.m[12] = 10;
    box.transform(m);
    float distance = -1;
    // After the quarter turn the box spans x from 9.5 to 10.5 and y from -2 to 2. A ray at height
    // 1.5 therefore hits after 9.5, and one at 2.5 passes above.
    EXPECT_TRUE(Ray(Vec3(0, 1.5f, 0), Vec3(1, 0, 0)).intersects(box, &distance));
    EXPECT_NEAR(distance, 9.5f, 1e-4f);
    EXPECT_FALSE(Ray(Vec3(0, 2.5f, 0), Vec3(1, 0, 0)).intersects(box, &distance));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_TRUE(Ray(Vec3(10, -10, 0), Vec3(0, 1, 0)).intersects(box, &distance));
    EXPECT_NEAR(distance, 8.0f, 1e-4f);
}

TEST(RayTest, DirectionStaysUnitThroughSetAndTransform)
{
    Ray ray(Vec3(1, 2, 3), Vec3(0, 0, 5));
    EXPECT_EQ(ray._direction, Vec3(0, 0, 1));
    EXPECT_EQ(Ray()._direction, Vec3(0, 0, 1));
    EXPECT_EQ(Ray(Vec3(), Vec3())._direction, Vec3()); // a zero direction stays zero
    Mat4 m;
    Mat4::createScale(3, 3, 3, &m);
    m.m[12] = 1;
    // The origin is scaled and then moved, so x becomes 1 * 3 + 1 = 4. The direction ignores the
    // translation and is brought back to length 1.
    ray.transform(m);
    EXPECT_TRUE(near(ray._origin, Vec3(4, 6, 9)));
    EXPECT_TRUE(near(ray._direction, Vec3(0, 0, 1)));
}

TEST(PlaneTest, NormalisesAndTellsSides)
{
    Plane plane;
    // Normal and distance are both divided by the normal's length of 2, giving (0, 0, 1) and 2. A
    // point lies in the plane when its dot product with the normal equals the distance, here at z
    // = 2.
    plane.setNormalAndDistance(Vec3(0, 0, 2), 4);
    EXPECT_EQ(plane.getNormal(), Vec3(0, 0, 1));
    EXPECT_EQ(plane.getDistance(), 2.0f);
    EXPECT_EQ(plane.sideOfPoint(Vec3(5, 5, 2)), PointSide::IN_PLANE);
    EXPECT_EQ(plane.sideOfPoint(Vec3(0, 0, 3)), PointSide::FRONT_PLANE);
    EXPECT_EQ(plane.sideOfPoint(Vec3(0, 0, -3)), PointSide::BEHIND_PLANE);
}

} // namespace
