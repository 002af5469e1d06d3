#pragma once
// One tile layer of a navigation file, decoded, brought to the shape the
// tile builder walks without checks of its own, and encoded again. The cache
// only ever holds layers that went through here, so a rebuild after an
// obstacle starts from them too.
#include <vector>

#include <recastnavigation/DetourTileCacheBuilder.h>

namespace ge {

class TileLayer {
public:
    // What the builder keeps per region while it gathers neighbours.
    static constexpr int MAX_REGION_NEIGHBOURS = 16;
    // Region ids from here on read as portal codes in the builder's contours.
    static constexpr int MAX_REGIONS = 0xf8;

    // A layer's data (header, then its compressed grids); false unless the
    // header describes a grid and the block fills all three grids.
    bool decode(const unsigned char* data, int size);

    // Null when the builder may take the grids, else why not. Connections
    // that contradict the grids refuse the layer; the others are completed
    // to every walkable pair of neighbours within the climb. Portals are kept
    // only on the grid's outer edge, facing out (links to the neighbouring
    // tiles): portals inside the grid put the builder's polygon step out of
    // bounds. The builder's region sweep is then replayed: a region with more
    // neighbour entries, or more regions, than it keeps refuse the layer.
    // climb: the walkable climb in cells.
    const char* settle(int climb);

    // The layer as tile data for the cache (dtAlloc'd), or null.
    unsigned char* encode(dtTileCacheCompressor* compressor, int* size);

    // Portal bits settle() took off sides inside the grid.
    int droppedPortals() const { return _droppedPortals; }

    // Takes a cylinder's cells out of the walkable area, as the cache does to
    // a stored layer before it rebuilds the tile under an obstacle.
    void markCylinder(float cs, float ch, const float* pos, float radius, float height);

    // The region sweep of settle() alone, for a settled layer changed since.
    const char* checkRegions(int climb) { return replayRegions(climb); }

private:
    int cells() const { return _header.width * _header.height; }
    unsigned char* heights() { return _grids.data(); }
    unsigned char* areas() { return _grids.data() + cells(); }
    unsigned char* cons() { return _grids.data() + 2 * cells(); }
    const char* checkConnections(int climb);
    void reconnect(int climb);
    const char* replayRegions(int climb);

    dtTileCacheLayerHeader _header{};
    std::vector<unsigned char> _grids;
    int _droppedPortals = 0;
};

} // namespace ge
