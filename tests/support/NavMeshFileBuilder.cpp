/*
 * Builds test geometry in flat arrays, three floats to a vertex and three indices to a triangle,
 * and passes it to NavMeshBuilder::build for the file's bytes. Each shape offsets its indices by
 * the vertex count before it, so shapes can be added in any order and share no vertices. The text,
 * file and connection helpers keep no state between calls.
 */
#include "NavMeshFileBuilder.h"

#include <cstdio>
#include <cstdlib>

namespace ge {
namespace test {

void NavGeometry::addFloor(float x0, float z0, float x1, float z1, float y)
{
    const int base = static_cast<int>(verts.size() / 3);
    // In this order both triangles face up only while x0 < x1 and z0 < z1; swapping one pair turns
    // the floor over.
    const float corners[] = {x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0};
    verts.insert(verts.end(), corners, corners + 12);
    const int t[] = {0, 1, 2, 0, 2, 3};
    for (int i : t)
        tris.push_back(base + i);
}

void NavGeometry::addBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    const int base = static_cast<int>(verts.size() / 3);
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks x, bit 1 y and bit 2 z, so corner 6 is (x0, y1, z1). The face table
        // depends on this numbering.
        verts.push_back(i & 1 ? x1 : x0);
        verts.push_back(i & 2 ? y1 : y0);
        verts.push_back(i & 4 ? z1 : z0);
    }
    // Top (up-facing), bottom and the four sides.
    const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        const int t[] = {f[0], f[1], f[2], f[0], f[2], f[3]};
        for (int i : t)
            tris.push_back(base + i);
    }
}

std::string buildNavMeshFile(const NavGeometry& geometry, const NavBuildSettings& settings)
{
    return NavMeshBuilder::build(geometry, settings);
}

NavGeometry arenaGeometry()
{
    NavGeometry g;
    g.addFloor(0, 0, 20, 20);
    g.addBox(9.5f, 0, 0, 10.5f, 2.5f, 14);
    g.addFloor(24, 0, 30, 6);
    return g;
}

NavGeometry rampedPlatformLevel(bool solid)
{
    NavGeometry g;
    g.addFloor(0, 0, 9, 9);
    if (solid)
        g.addBox(3, 0, 0.5f, 6, 3, 3);
    else
        g.addFloor(3, 0.5f, 6, 3, 3.0f);
    const int base = static_cast<int>(g.verts.size() / 3);
    // The corners run in addFloor's order, so the ramp faces up. It falls 3 over a length of 4,
    // about 37 degrees.
    const float ramp[] = {3, 3, 3, 3, 0, 7, 6, 0, 7, 6, 3, 3};
    g.verts.insert(g.verts.end(), ramp, ramp + 12);
    for (int i : {0, 1, 2, 0, 2, 3})
        g.tris.push_back(base + i);
    return g;
}

std::string offMeshLine(float sx, float sy, float sz, float ex, float ey, float ez, float radius, int dir, int area,
                        int flags)
{
    char line[256];
    std::snprintf(line, sizeof line, "c %g %g %g  %g %g %g %g %d %d %d\n", sx, sy, sz, ex, ey, ez, radius, dir, area,
                  flags);
    return line;
}

std::string arenaGeometryText()
{
    return "# arena\n" + offMeshLine(18, 0, 3, 26, 0, 3, 0.6f, 0, 0, 1);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // The write result is kept so that fclose runs even after a short write; fclose also reports
    // bytes that fail only when flushed.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

void connectByTheRules(int width, int height, unsigned char* grids, int climb, bool keepSome)
{
    static const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, 1, 0, -1};
    const int cells = width * height;
    const unsigned char* heights = grids;
    const unsigned char* areas = grids + cells;
    unsigned char* cons = grids + 2 * cells;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = x + y * width;
            unsigned con = 0;
            for (int dir = 0; dir < 4; ++dir) {
                const int nx = x + dx[dir], ny = y + dy[dir], n = nx + ny * width;
                // The range checks must come before areas[n]: at a border n lies outside the grid
                // or wraps into the next row.
                if (nx >= 0 && nx < width && ny >= 0 && ny < height && areas[i] && areas[n] &&
                    std::abs(heights[i] - heights[n]) <= climb)
                    con |= 1u << dir;
            }
            if (keepSome)
                con &= cons[i];
            // With cons 0x31 and con 0x2, the high half 0x30 loses bit 0x20 and the result is
            // 0x12.
            cons[i] = static_cast<unsigned char>((cons[i] & 0xf0 & ~(con << 4)) | con);
        }
}

} // namespace test
} // namespace ge
