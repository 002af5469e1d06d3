// The navigation file builder: an OBJ of walkable geometry becomes a file the
// engine's reader loads whole and finds paths on; unusable geometry and
// settings are refused with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <recastnavigation/DetourNavMeshQuery.h>

#include "NavFixture.h"
#include "engine/navigation/NavMeshBuilder.h"

using ge::NavMeshBuilder;
using ge::NavMeshBuildSettings;
using ge::WalkableGeometry;

namespace {

// A 20 x 20 floor split by a wall along x = 10 from z = 0 to z = 14.
const char kWalledFloor[] = "v 0 0 0\nv 0 0 20\nv 20 0 20\nv 20 0 0\n"
                            "v 9.5 0 0\nv 10.5 0 0\nv 9.5 2.5 0\nv 10.5 2.5 0\n"
                            "v 9.5 0 14\nv 10.5 0 14\nv 9.5 2.5 14\nv 10.5 2.5 14\n"
                            "g floor\nf 1 2 3 4\n"
                            "g wall\nf 7 11 12 8\nf 5 6 10 9\nf 5 9 11 7\nf 6 8 12 10\nf 5 7 8 6\nf 9 10 12 11\n";

// The length of the straight path between two points of the mesh; -1 without one.
float pathLength(const ge::NavMesh* mesh, const float* from, const float* to)
{
    dtNavMeshQuery* query = mesh->getNavMeshQuery();
    dtQueryFilter filter;
    const float extents[3] = {1, 2, 1};
    dtPolyRef start = 0, end = 0;
    float nearStart[3], nearEnd[3];
    if (dtStatusFailed(query->findNearestPoly(from, extents, &filter, &start, nearStart)) || !start ||
        dtStatusFailed(query->findNearestPoly(to, extents, &filter, &end, nearEnd)) || !end)
        return -1;
    dtPolyRef polys[256];
    int polyCount = 0;
    if (dtStatusFailed(query->findPath(start, end, nearStart, nearEnd, &filter, polys, &polyCount, 256)) ||
        polyCount == 0 || polys[polyCount - 1] != end)
        return -1;
    float points[256 * 3];
    int pointCount = 0;
    query->findStraightPath(nearStart, nearEnd, polys, polyCount, points, nullptr, nullptr, &pointCount, 256);
    float length = 0;
    for (int i = 1; i < pointCount; ++i)
        length += std::hypot(points[i * 3] - points[i * 3 - 3], points[i * 3 + 2] - points[i * 3 - 1]);
    return length;
}

// Loads what it builds in a running scene, as a game does.
class NavMeshBuilderTest : public NavFixture {};

} // namespace

TEST_F(NavMeshBuilderTest, BuiltFromAnObjTheFileLoadsAndFindsTheWayRoundTheWall)
{
    WalkableGeometry geometry;
    std::string why;
    ASSERT_TRUE(NavMeshBuilder::readObj(kWalledFloor, &geometry, &why)) << why;
    EXPECT_EQ(geometry.tris.size(), 3u * 14);
    const std::string bytes = NavMeshBuilder::build(geometry, NavMeshBuildSettings{}, &why);
    ASSERT_FALSE(bytes.empty()) << why;
    // The same input makes the same file.
    EXPECT_EQ(NavMeshBuilder::build(geometry, NavMeshBuildSettings{}), bytes);

    ge::NavMesh* mesh = ge::NavMesh::create(navtest::writeTemp("walled.bin", bytes), navtest::arenaGeomPath());
    ASSERT_NE(mesh, nullptr);
    // Every layer the file holds is in the cache.
    int stored = 0;
    for (int i = 0; i < mesh->getTileCache()->getTileCount(); ++i)
        stored += mesh->getTileCache()->getTile(i)->header != nullptr;
    EXPECT_EQ(stored, *reinterpret_cast<const int*>(bytes.data() + 8));
    const float west[3] = {5, 0, 5}, east[3] = {15, 0, 5};
    const float length = pathLength(mesh, west, east);
    // Round the wall's end at z = 14: well over the 10 straight across.
    EXPECT_GT(length, 20.0f);
    EXPECT_LT(length, 26.0f);
    const float onWall[3] = {10, 2.5f, 5};
    EXPECT_LT(pathLength(mesh, west, onWall), 0.0f) << "the wall's top is narrower than the agent";
}

TEST_F(NavMeshBuilderTest, UnusableObjTextsAreRefusedWithTheirReason)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"no faces", "v 0 0 0\nv 1 0 0\nv 0 0 1\n"},
        {"not an OBJ", "hello, world\n"},
        {"a face past the vertices", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 9\n"},
        {"a position that is not finite", "v 0 0 0\nv 1e50 0 0\nv 0 0 1\nf 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalkableGeometry geometry;
        geometry.tris = {7};
        std::string why;
        EXPECT_FALSE(NavMeshBuilder::readObj(c.text, &geometry, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(geometry.tris, std::vector<int>{7}) << "a refused text leaves the geometry as it was";
    }
}

TEST_F(NavMeshBuilderTest, UnusableSettingsAndGeometryBuildNothingAndSayWhy)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        void (*change)(NavMeshBuildSettings&);
    } settings[] = {
        {"cell size 0", [](NavMeshBuildSettings& s) { s.cellSize = 0; }},
        {"cell height -1", [](NavMeshBuildSettings& s) { s.cellHeight = -1; }},
        {"tile size 0", [](NavMeshBuildSettings& s) { s.tileSize = 0; }},
        {"tile size 256", [](NavMeshBuildSettings& s) { s.tileSize = 256; }},
        {"slope 91", [](NavMeshBuildSettings& s) { s.maxSlope = 91; }},
        {"no obstacles", [](NavMeshBuildSettings& s) { s.maxObstacles = 0; }},
        {"5000 obstacles", [](NavMeshBuildSettings& s) { s.maxObstacles = 5000; }},
        {"radius 0", [](NavMeshBuildSettings& s) { s.agentRadius = 0; }},
        {"radius past four tiles", [](NavMeshBuildSettings& s) { s.agentRadius = 50; }},
        {"negative climb", [](NavMeshBuildSettings& s) { s.agentClimb = -1; }},
    };
    WalkableGeometry floor;
    ASSERT_TRUE(NavMeshBuilder::readObj("v 0 0 0\nv 0 0 8\nv 8 0 8\nv 8 0 0\nf 1 2 3 4\n", &floor, nullptr));
    for (const auto& c : settings) {
        SCOPED_TRACE(c.name);
        NavMeshBuildSettings s;
        c.change(s);
        EXPECT_NE(NavMeshBuilder::checkSettings(s), nullptr);
        std::string why;
        EXPECT_TRUE(NavMeshBuilder::build(floor, s, &why).empty());
        EXPECT_FALSE(why.empty());
    }
    NavMeshBuildSettings notANumber;
    notANumber.agentHeight = nan;
    EXPECT_NE(NavMeshBuilder::checkSettings(notANumber), nullptr);

    const struct {
        const char* name;
        WalkableGeometry geometry;
        NavMeshBuildSettings settings;
    } geometries[] = {
        {"a wall only", {{0, 0, 0, 0, 3, 0, 4, 3, 0}, {0, 1, 2}}, {}},
        {"an index past the positions", {{0, 0, 0, 0, 0, 1, 1, 0, 1}, {0, 1, 3}}, {}},
        {"too many tiles", {{0, 0, 0, 0, 0, 1e6f, 1e6f, 0, 1e6f}, {0, 1, 2}}, {}},
    };
    for (const auto& c : geometries) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_TRUE(NavMeshBuilder::build(c.geometry, c.settings, &why).empty());
        EXPECT_FALSE(why.empty());
    }
}

// Detour's queries see 32 layers at one place, and Recast's layer builder
// keeps the strips of one row of a tile in an array of one entry per column
// of its heightfield (42 at the default settings), which it overruns: floors
// stacked deeper than either are refused, each with its reason. 32 floors
// build and load whole, every one of them walked.
TEST_F(NavMeshBuilderTest, FloorsStackedDeeperThanDetourSeesAreRefused)
{
    const auto stack = [](int floors) {
        ge::test::NavGeometry g;
        for (int i = 0; i < floors; ++i)
            g.addFloor(0, 0, 8, 8, 3.0f * i);
        return g;
    };
    std::string why;
    const std::string deepest = NavMeshBuilder::build(stack(32), NavMeshBuildSettings{}, &why);
    ASSERT_FALSE(deepest.empty()) << why;
    ge::NavMesh* mesh = ge::NavMesh::create(navtest::writeTemp("stack.bin", deepest), navtest::arenaGeomPath());
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 32; ++i) {
        const float corner[3] = {1, 3.0f * i, 1}, farCorner[3] = {7, 3.0f * i, 7};
        EXPECT_NEAR(pathLength(mesh, corner, farCorner), 6 * std::sqrt(2.0f), 0.01f) << "floor " << i;
    }

    const struct {
        int floors;
        const char* said;
    } refused[] = {
        {33, "33 floors stacked at one place, where queries see 32"},
        {43, "more floors stacked in one row than the layer builder takes"},
    };
    for (const auto& c : refused) {
        EXPECT_TRUE(NavMeshBuilder::build(stack(c.floors), NavMeshBuildSettings{}, &why).empty());
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
}
