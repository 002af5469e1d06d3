/*
 * Decides whether mesh and tile-cache parameters are usable and reports the first failure as text.
 * The order of the tests matters: finiteness comes first, so later comparisons never meet a NaN,
 * and the counts are known to be positive before bitsFor measures them.
 */
#include "engine/navigation/NavMeshFile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ge {
namespace navfile {

namespace {

bool finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

int bitsFor(int n)
{
    // Finds the smallest power of two not below n: 5 gives 3 bits, 1 gives 0. Stopping at 31 keeps
    // the shift out of the sign bit.
    int bits = 0;
    while (bits < 31 && (1 << bits) < n)
        ++bits;
    return bits;
}

const char* checkParams(const dtNavMeshParams& m, const dtTileCacheParams& c)
{
    if (!finite({m.orig[0], m.orig[1], m.orig[2], m.tileWidth, m.tileHeight, c.orig[0], c.orig[1], c.orig[2], c.cs,
                 c.ch, c.walkableHeight, c.walkableRadius, c.walkableClimb, c.maxSimplificationError}))
        return "a parameter is not a finite number";
    // Tiles and polygons share 22 bits: 65536 tiles take 16, which leaves 6, so at most 64
    // polygons per tile.
    if (m.maxTiles <= 0 || m.maxTiles > kMaxTiles || m.maxPolys <= 0 ||
        bitsFor(m.maxTiles) + bitsFor(m.maxPolys) > kTileAndPolyBits)
        return "the mesh's tile and polygon counts do not fit a polygon reference";
    if (!(m.tileWidth > 0) || !(m.tileHeight > 0) || !(c.cs > 0) || !(c.ch > 0))
        return "a tile or cell size is not positive";
    if (c.width <= 0 || c.width > 255 || c.height <= 0 || c.height > 255)
        return "a tile is not 1 to 255 cells a side";
    if (c.maxTiles <= 0 || c.maxTiles > kMaxTiles)
        return "the tile cache's tile count is out of range";
    if (c.maxObstacles <= 0 || c.maxObstacles > kMaxObstacles)
        return "the obstacle count is out of range";
    // The crowd searches a box of four agent radii: kept within a few tiles;
    // its neighbour grid has cells of three: not vanishingly small; and the
    // builder's cell counts stay within their integer types.
    if (!(c.walkableRadius >= 0.01f) || c.walkableRadius > 4 * std::min(m.tileWidth, m.tileHeight) ||
        c.walkableRadius > 255 * c.cs)
        return "the agent radius is below 0.01, above four tiles or above 255 cells";
    // Limits scale with the cell height: at 0.2 a cell, the highest value accepted is about 13107.
    if (c.walkableHeight < 0 || c.walkableClimb < 0 || c.walkableHeight > 65535 * c.ch ||
        c.walkableClimb > 65535 * c.ch)
        return "the agent height or climb is negative or above 65535 cells";
    return nullptr;
}

} // namespace navfile
} // namespace ge
