#pragma once
// Builds a navigation file (NavMeshFile.h) from the walkable geometry of a
// level: Recast voxelizes the triangles tile by tile into layers, and the
// layers are stored compressed as the engine's tile cache reads them.
#include <string>
#include <vector>

namespace ge {

struct NavMeshBuildSettings {
    float cellSize = 0.3f; // world units per cell across
    float cellHeight = 0.2f; // world units per cell up
    int tileSize = 32; // cells per tile side, 1..255
    float agentHeight = 2.0f;
    float agentRadius = 0.6f;
    float agentClimb = 0.9f; // the highest step walked up
    float maxSlope = 45.0f; // degrees; steeper triangles are not walkable
    int maxObstacles = 128;
};

// Triangles as a position list (x, y, z each) and three indices a triangle.
struct WalkableGeometry {
    std::vector<float> verts;
    std::vector<int> tris;
};

class NavMeshBuilder {
public:
    // The triangles of an OBJ text (faces are split into triangles; groups
    // and materials are ignored). False with the reason in *error.
    static bool readObj(const std::string& text, WalkableGeometry* geometry, std::string* error);

    // Null when the settings can build a file the engine loads, else why not.
    static const char* checkSettings(const NavMeshBuildSettings& settings);

    // The whole navigation file; empty with the reason in *error when the
    // settings or geometry are unusable or no tile is walkable.
    static std::string build(const WalkableGeometry& geometry, const NavMeshBuildSettings& settings,
                             std::string* error = nullptr);
};

} // namespace ge
