#pragma once
// Navigation files from simple geometry for tests, fuzz seeds and
// benchmarks: the binary tile-cache file (through the engine's builder) and
// the geometry text with off-mesh connection lines.
#include <string>
#include <vector>

#include "engine/navigation/NavMeshBuilder.h"

namespace ge {
namespace test {

struct NavGeometry : WalkableGeometry {
    // An upward-facing rectangle at height y.
    void addFloor(float x0, float z0, float x1, float z1, float y = 0.0f);
    // A solid box (its top is a floor of its own).
    void addBox(float x0, float y0, float z0, float x1, float y1, float z1);
};

using NavBuildSettings = NavMeshBuildSettings;

// The whole navigation file; empty when the geometry builds no tile.
std::string buildNavMeshFile(const NavGeometry& geometry, const NavBuildSettings& settings = {});

// The arena of the navigation tests: a 20 x 20 floor split by a wall along
// x = 10 from z = 0 to z = 14 (the way round is at z > 14), and an island
// x 24..30, z 0..6 reached only by the one-way off-mesh link of
// arenaGeometryText, from (18, 0, 3) to (26, 0, 3).
NavGeometry arenaGeometry();
std::string arenaGeometryText();

// A 9 x 9 floor, a platform x 3..6, z 0.5..3 at height 3 and a ramp from
// the platform's edge down to the floor at z = 7, in one tile. Given as its
// walkable tops only (solid false), its layers link to each other inside
// the tile's grid, which the engine unlinks: the platform cannot be reached.
// With the platform a solid box, the ramp joins it to the floor.
NavGeometry rampedPlatformLevel(bool solid);

// A "c" line of a geometry file.
std::string offMeshLine(float sx, float sy, float sz, float ex, float ey, float ez, float radius, int dir, int area,
                        int flags);

bool writeFile(const std::string& path, const std::string& bytes);

// Sets a tile layer's connections as a consistent file has them, from its
// heights and areas (grids: heights, areas, connections, each width x height
// cells): to every walkable neighbour inside the grid within the climb (in
// cells), or with keepSome only those of them already set; portal bits stay
// except on a connected side.
void connectByTheRules(int width, int height, unsigned char* grids, int climb, bool keepSome = false);

} // namespace test
} // namespace ge
