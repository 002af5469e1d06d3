#include "engine/navigation/TileLayer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <recastnavigation/DetourCommon.h>

#include "engine/navigation/FastLZ.h"

namespace ge {

namespace {

// Neighbour offsets of the four sides in the connection bits' order.
constexpr int kDx[4] = {-1, 0, 1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

int headerSize()
{
    return dtAlign4(sizeof(dtTileCacheLayerHeader));
}

} // namespace

bool TileLayer::decode(const unsigned char* data, int size)
{
    if (size <= headerSize())
        return false;
    std::memcpy(&_header, data, sizeof _header);
    const dtTileCacheLayerHeader& h = _header;
    for (float v : {h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2]})
        if (!std::isfinite(v))
            return false;
    if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION || h.width == 0 || h.height == 0 ||
        h.minx > h.maxx || h.maxx >= h.width || h.miny > h.maxy || h.maxy >= h.height)
        return false;
    _grids.assign(static_cast<std::size_t>(cells()) * 3, 0);
    return fastlz::decompress(data + headerSize(), size - headerSize(), _grids.data(), cells() * 3) == cells() * 3;
}

const char* TileLayer::settle(int climb)
{
    if (const char* why = checkConnections(climb))
        return why;
    reconnect(climb);
    return replayRegions(climb);
}

// A connection only to a walkable neighbour inside the grid, within the climb
// of the cell, and never with a portal across the same side.
const char* TileLayer::checkConnections(int climb)
{
    const int w = _header.width, h = _header.height;
    const unsigned char* hs = heights();
    const unsigned char* as = areas();
    const unsigned char* cs = cons();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = x + y * w;
            for (int dir = 0; dir < 4; ++dir) {
                if (!(cs[i] & (1 << dir)))
                    continue;
                const int nx = x + kDx[dir], ny = y + kDy[dir];
                if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                    return "a connection leaves the grid";
                if (cs[i] & (0x10 << dir))
                    return "a side is both connected and a portal";
                const int n = nx + ny * w;
                if (as[i] == DT_TILECACHE_NULL_AREA || as[n] == DT_TILECACHE_NULL_AREA)
                    return "a connection touches an unwalkable cell";
                if (std::abs(hs[i] - hs[n]) > climb)
                    return "a connection climbs more than the agent can";
            }
        }
    }
    return nullptr;
}

// The builder's contour walk steps from cell to cell along connections and
// assumes they join every walkable pair of neighbours within the climb: one
// that is missing, or not returned, sends it round a region again and again
// or cuts a region into outlines its polygon step reads out of bounds. So a
// file's connections (a subset of those pairs, as checked) are made all of
// them.
void TileLayer::reconnect(int climb)
{
    const int w = _header.width, h = _header.height;
    const unsigned char* hs = heights();
    const unsigned char* as = areas();
    unsigned char* cs = cons();
    _droppedPortals = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = x + y * w;
            unsigned connected = 0, outward = 0;
            for (int dir = 0; dir < 4; ++dir) {
                const int nx = x + kDx[dir], ny = y + kDy[dir];
                if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                    outward |= 1u << dir;
                else if (as[i] != DT_TILECACHE_NULL_AREA && as[nx + ny * w] != DT_TILECACHE_NULL_AREA &&
                         std::abs(hs[i] - hs[nx + ny * w]) <= climb)
                    connected |= 1u << dir;
            }
            const bool walkable = as[i] != DT_TILECACHE_NULL_AREA;
            const unsigned portals = walkable ? cs[i] >> 4 : 0;
            for (unsigned inside = portals & ~outward; inside; inside &= inside - 1)
                ++_droppedPortals;
            cs[i] = static_cast<unsigned char>(((portals & outward) << 4) | connected);
        }
    }
}

// The builder's regions: each row is cut into sweeps of cells joined along x
// (same area, within the climb); a sweep takes the region of the row below
// when it is that region's only sweep above it and touches no other, and a
// new region otherwise. Then every joined pair of cells, one above the other,
// in different regions notes each region in the other's list, skipping only
// a repeat of the entry just noted. The builder's list holds 16 entries and
// does not check.
const char* TileLayer::replayRegions(int climb)
{
    const int w = _header.width, h = _header.height;
    const unsigned char* hs = heights();
    const unsigned char* as = areas();
    const auto joined = [&](int a, int b) { return as[a] == as[b] && std::abs(hs[a] - hs[b]) <= climb; };

    struct Sweep {
        int below; // the one region below it, or -1
        int touching; // its cells joined to that region
        int id;
    };
    std::vector<Sweep> sweeps(static_cast<std::size_t>(w));
    std::vector<int> regs(static_cast<std::size_t>(cells()), -1); // sweep ids in the row, then regions
    std::vector<int> touchedFromAbove(MAX_REGIONS, 0);
    int regionCount = 0;
    for (int y = 0; y < h; ++y) {
        std::fill(touchedFromAbove.begin(), touchedFromAbove.begin() + regionCount, 0);
        int sweepCount = 0;
        for (int x = 0; x < w; ++x) {
            const int i = x + y * w;
            if (as[i] == DT_TILECACHE_NULL_AREA)
                continue;
            int sweep = x > 0 && joined(i, i - 1) ? regs[i - 1] : -1;
            if (sweep < 0) {
                sweep = sweepCount++;
                sweeps[sweep] = {-1, 0, 0};
            }
            if (y > 0 && joined(i, i - w) && regs[i - w] >= 0) {
                Sweep& s = sweeps[sweep];
                const int region = regs[i - w];
                if (s.touching == 0)
                    s.below = region;
                if (s.below == region) {
                    ++s.touching;
                    ++touchedFromAbove[region];
                } else {
                    s.below = -1;
                }
            }
            regs[i] = sweep;
        }
        for (int s = 0; s < sweepCount; ++s) {
            Sweep& sweep = sweeps[s];
            if (sweep.below >= 0 && touchedFromAbove[sweep.below] == sweep.touching) {
                sweep.id = sweep.below;
            } else {
                if (regionCount == MAX_REGIONS)
                    return "more regions than the tile builder can number";
                sweep.id = regionCount++;
            }
        }
        for (int x = 0; x < w; ++x)
            if (regs[x + y * w] >= 0)
                regs[x + y * w] = sweeps[regs[x + y * w]].id;
    }

    std::vector<int> entries(static_cast<std::size_t>(regionCount), 0);
    std::vector<int> last(static_cast<std::size_t>(regionCount), -1);
    const auto note = [&](int region, int neighbour) {
        if (entries[region] > 0 && last[region] == neighbour)
            return true;
        last[region] = neighbour;
        return ++entries[region] <= MAX_REGION_NEIGHBOURS;
    };
    for (int i = w; i < cells(); ++i) {
        const int below = i - w;
        if (regs[i] < 0 || regs[below] < 0 || regs[i] == regs[below] || !joined(i, below))
            continue;
        if (!note(regs[i], regs[below]) || !note(regs[below], regs[i]))
            return "a region borders more regions than the tile builder can list";
    }
    return nullptr;
}

void TileLayer::markCylinder(float cs, float ch, const float* pos, float radius, float height)
{
    dtTileCacheLayer layer{};
    layer.header = &_header;
    layer.heights = heights();
    layer.areas = areas();
    layer.cons = cons();
    dtMarkCylinderArea(layer, _header.bmin, cs, ch, pos, radius, height, DT_TILECACHE_NULL_AREA);
}

unsigned char* TileLayer::encode(dtTileCacheCompressor* compressor, int* size)
{
    unsigned char* data = nullptr;
    if (dtStatusFailed(dtBuildTileCacheLayer(compressor, &_header, heights(), areas(), cons(), &data, size)))
        return nullptr;
    return data;
}

} // namespace ge
