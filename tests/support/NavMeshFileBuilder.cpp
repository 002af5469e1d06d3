#include "NavMeshFileBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include "engine/navigation/NavMeshUtils.h"

namespace ge {
namespace test {

namespace {

void append(std::string& out, const void* data, std::size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

struct Bounds {
    float min[3] = {1e30f, 1e30f, 1e30f};
    float max[3] = {-1e30f, -1e30f, -1e30f};
};

Bounds boundsOf(const NavGeometry& g)
{
    Bounds b;
    for (std::size_t i = 0; i + 2 < g.verts.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            b.min[k] = std::min(b.min[k], g.verts[i + k]);
            b.max[k] = std::max(b.max[k], g.verts[i + k]);
        }
    return b;
}

template <class T, void (*Free)(T*)>
struct Owned {
    T* p;
    explicit Owned(T* object) : p(object) {}
    ~Owned() { Free(p); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// The compressed layers of one tile, each a tile-cache record's data.
std::vector<std::string> buildTileLayers(const NavGeometry& g, const NavBuildSettings& s, const Bounds& b, int tx,
                                         int ty, dtTileCacheCompressor* comp)
{
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    const float tileWorld = s.tileSize * s.cellSize;
    rcVcopy(cfg.bmin, b.min);
    rcVcopy(cfg.bmax, b.max);
    cfg.bmin[0] = b.min[0] + tx * tileWorld - cfg.borderSize * s.cellSize;
    cfg.bmin[2] = b.min[2] + ty * tileWorld - cfg.borderSize * s.cellSize;
    cfg.bmax[0] = b.min[0] + (tx + 1) * tileWorld + cfg.borderSize * s.cellSize;
    cfg.bmax[2] = b.min[2] + (ty + 1) * tileWorld + cfg.borderSize * s.cellSize;

    rcContext ctx(false);
    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return {};
    const int nverts = static_cast<int>(g.verts.size() / 3);
    const int ntris = static_cast<int>(g.tris.size() / 3);
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, g.tris.data(), ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, g.verts.data(), nverts, g.tris.data(), areas.data(), ntris, *solid,
                              cfg.walkableClimb))
        return {};
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return {};
    Owned<rcHeightfieldLayerSet, rcFreeHeightfieldLayerSet> lset(rcAllocHeightfieldLayerSet());
    if (!lset.p || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset))
        return {};

    std::vector<std::string> layers;
    for (int i = 0; i < lset->nlayers; ++i) {
        const rcHeightfieldLayer& layer = lset->layers[i];
        dtTileCacheLayerHeader header{};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        header.ty = ty;
        header.tlayer = i;
        dtVcopy(header.bmin, layer.bmin);
        dtVcopy(header.bmax, layer.bmax);
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        unsigned char* data = nullptr;
        int size = 0;
        if (dtStatusFailed(dtBuildTileCacheLayer(comp, &header, layer.heights, layer.areas, layer.cons, &data, &size)))
            continue;
        layers.emplace_back(reinterpret_cast<char*>(data), static_cast<std::size_t>(size));
        dtFree(data);
    }
    return layers;
}

} // namespace

void NavGeometry::addFloor(float x0, float z0, float x1, float z1, float y)
{
    const int base = static_cast<int>(verts.size() / 3);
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

std::string buildNavMeshFile(const NavGeometry& geometry, const NavBuildSettings& s)
{
    const Bounds b = boundsOf(geometry);
    if (geometry.tris.empty())
        return {};
    const float tileWorld = s.tileSize * s.cellSize;
    const int tw = static_cast<int>(std::ceil((b.max[0] - b.min[0]) / tileWorld));
    const int th = static_cast<int>(std::ceil((b.max[2] - b.min[2]) / tileWorld));

    dtTileCacheParams cacheParams{};
    dtVcopy(cacheParams.orig, b.min);
    cacheParams.cs = s.cellSize;
    cacheParams.ch = s.cellHeight;
    cacheParams.width = s.tileSize;
    cacheParams.height = s.tileSize;
    cacheParams.walkableHeight = s.agentHeight;
    cacheParams.walkableRadius = s.agentRadius;
    cacheParams.walkableClimb = s.agentClimb;
    cacheParams.maxSimplificationError = 1.3f;
    cacheParams.maxTiles = tw * th * 4;
    cacheParams.maxObstacles = s.maxObstacles;

    dtNavMeshParams meshParams{};
    dtVcopy(meshParams.orig, b.min);
    meshParams.tileWidth = tileWorld;
    meshParams.tileHeight = tileWorld;
    meshParams.maxTiles = 256;
    meshParams.maxPolys = 1 << 14;

    // The cache hands out the references the file keeps with each tile.
    FastLZCompressor comp;
    dtTileCacheAlloc alloc;
    OffMeshConnectionSet none;
    MeshProcess process(&none);
    std::unique_ptr<dtTileCache, void (*)(dtTileCache*)> cache(dtAllocTileCache(), dtFreeTileCache);
    if (!cache || dtStatusFailed(cache->init(&cacheParams, &alloc, &comp, &process)))
        return {};
    std::string records;
    int count = 0;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx)
            for (const std::string& layer : buildTileLayers(geometry, s, b, tx, ty, &comp)) {
                auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(layer.size()), DT_ALLOC_PERM));
                std::memcpy(data, layer.data(), layer.size());
                dtCompressedTileRef ref = 0;
                if (dtStatusFailed(
                        cache->addTile(data, static_cast<int>(layer.size()), DT_COMPRESSEDTILE_FREE_DATA, &ref))) {
                    dtFree(data);
                    continue;
                }
                const std::uint32_t ref32 = ref;
                const std::int32_t size = static_cast<std::int32_t>(layer.size());
                append(records, &ref32, 4);
                append(records, &size, 4);
                records += layer;
                ++count;
            }
    if (!count)
        return {};
    std::string file;
    const std::int32_t head[3] = {0x54534554, 1, count};
    append(file, head, sizeof head);
    append(file, &meshParams, sizeof meshParams);
    append(file, &cacheParams, sizeof cacheParams);
    return file + records;
}

NavGeometry arenaGeometry()
{
    NavGeometry g;
    g.addFloor(0, 0, 20, 20);
    g.addBox(9.5f, 0, 0, 10.5f, 2.5f, 14);
    g.addFloor(24, 0, 30, 6);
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
                if (nx >= 0 && nx < width && ny >= 0 && ny < height && areas[i] && areas[n] &&
                    std::abs(heights[i] - heights[n]) <= climb)
                    con |= 1u << dir;
            }
            if (keepSome)
                con &= cons[i];
            cons[i] = static_cast<unsigned char>((cons[i] & 0xf0 & ~(con << 4)) | con);
        }
}

} // namespace test
} // namespace ge
