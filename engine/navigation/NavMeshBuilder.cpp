/*
 * Turns walkable triangles into the bytes of a navigation file in two passes. The first cuts the
 * horizontal bounds into a grid of tiles and runs Recast on each, collecting compressed layers;
 * the second feeds those layers through a real tile cache and mesh, and writes a record for each
 * one that passes. Settings and geometry are checked before either pass, because later casts,
 * array accesses and grid sizes rely on those checks. Helpers report a reason as text, and the
 * public functions hand it out through an optional error string.
 */
#include "engine/navigation/NavMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>
#include <tiny_obj_loader.h>

#include "engine/navigation/NavMeshFile.h"
#include "engine/navigation/NavMeshUtils.h"
#include "engine/navigation/TileLayer.h"

namespace ge {

namespace {

// Recast's region and polygon settings, in world units where they have one.
constexpr float kMaxEdgeLength = 12.0f;
constexpr float kMaxSimplificationError = 1.3f;
constexpr int kMinRegionCells = 8 * 8;
constexpr int kMergeRegionCells = 20 * 20;
constexpr int kMaxVertsPerPoly = 6;
// Detour's queries look at this many tiles at one place; layers above them
// would be in the mesh but never found.
constexpr int kMaxLayersPerTile = 32;
// Tiles of the smallest mesh; its polygon references keep the rest of the bits.
constexpr int kMinTileBits = 8;
// Below this, a tile's polygons outgrow their references.
constexpr int kMinPolyBits = 10;

// The deleter is a type with no state that converts to the Free function, so the pointer costs no
// extra space. A null result from an allocation is simply never freed.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

struct Bounds {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

// tx and ty are the grid position. index counts the layers of that one tile and starts again at 0
// in the next.
struct Layer {
    int tx, ty, index;
    std::string data; // compressed, as a tile record holds it
};

// Returns false in every case, so a caller can report and leave in one statement. A null error
// drops the reason.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// The counterpart of fail for build, where an empty string means failure.
std::string failed(std::string* error, const std::string& why)
{
    fail(error, why);
    return std::string();
}

// Returns null when the geometry is usable, else the reason. The bounds in *b count only after a
// null return, since a bad coordinate can be found when they are partly filled.
const char* checkGeometry(const WalkableGeometry& g, Bounds* b)
{
    if (g.tris.empty())
        return "no triangles";
    if (g.verts.size() % 3 || g.tris.size() % 3)
        return "a position or triangle is incomplete";
    const auto count = static_cast<int>(g.verts.size() / 3);
    for (int index : g.tris)
        if (index < 0 || index >= count)
            return "a triangle refers past the positions";
    // There is a first position to copy: at least one triangle exists and its indices were found
    // to be below count, so count is 1 or more.
    std::copy(g.verts.begin(), g.verts.begin() + 3, b->min);
    std::copy(g.verts.begin(), g.verts.begin() + 3, b->max);
    // i % 3 picks the axis: entry 7 is the y (7 % 3 = 1) of position 2.
    for (std::size_t i = 0; i < g.verts.size(); ++i) {
        if (!std::isfinite(g.verts[i]))
            return "a position is not a finite number";
        b->min[i % 3] = std::min(b->min[i % 3], g.verts[i]);
        b->max[i % 3] = std::max(b->max[i % 3], g.verts[i]);
    }
    return nullptr;
}

// Keeps Recast's last error line.
class RecastLog : public rcContext {
public:
    RecastLog() : rcContext(true) {}
    std::string lastError;

protected:
    void doLog(const rcLogCategory category, const char* message, const int length) override
    {
        // A later error replaces an earlier one; warnings and progress lines are dropped.
        if (category == RC_LOG_ERROR)
            lastError.assign(message, static_cast<std::size_t>(std::max(length, 0)));
    }
};

// Recast's layer builder cuts each row of a tile into strips of spans joined
// along x and keeps them in an array of one entry per column of the
// heightfield (numbered in a byte), without a check: floors stacked deeper
// than that in one row overrun it. The strips are counted as it makes them.
bool stripsFit(const rcCompactHeightfield& chf, int borderSize)
{
    const int w = chf.width, h = chf.height;
    // The smaller of the two limits, array entries and byte numbers. A heightfield 42 cells wide
    // takes 42 strips in a row, and the 43rd makes the check fail.
    const int most = std::min(w, 255);
    // Border cells are left out here because the layer builder makes no strips in them.
    for (int y = borderSize; y < h - borderSize; ++y) {
        int strips = 0;
        for (int x = borderSize; x < w - borderSize; ++x) {
            const rcCompactCell& c = chf.cells[x + y * w];
            for (int i = static_cast<int>(c.index), n = static_cast<int>(c.index + c.count); i < n; ++i) {
                if (chf.areas[i] == RC_NULL_AREA)
                    continue;
                const rcCompactSpan& span = chf.spans[i];
                // A span continues the strip of a walkable span on its left.
                bool continues = false;
                // Direction 0 is the neighbour at x - 1. The connection value is an offset within
                // that column, so the column's first span index is added to it. In the first
                // column inside the border every walkable span starts a strip, as the border on
                // its left has none.
                if (x > borderSize && rcGetCon(span, 0) != RC_NOT_CONNECTED) {
                    const int left = static_cast<int>(chf.cells[x - 1 + y * w].index) + rcGetCon(span, 0);
                    continues = chf.areas[left] != RC_NULL_AREA;
                }
                if (!continues && ++strips > most)
                    return false;
            }
        }
    }
    return true;
}

// The compressed layers of one tile, appended to layers; false with the
// reason in *why.
bool buildTileLayers(const WalkableGeometry& g, const NavMeshBuildSettings& s, const Bounds& b, int tx, int ty,
                     dtTileCacheCompressor* compressor, std::vector<Layer>* layers, std::string* why)
{
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Rounding goes against the agent: height and radius up, climb down. With the default settings
    // 2.0 / 0.2 gives 10 cells of headroom, 0.9 / 0.2 = 4.5 gives a climb of 4, and 0.6 / 0.3
    // gives a radius of 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = static_cast<int>(kMaxEdgeLength / s.cellSize);
    cfg.maxSimplificationError = kMaxSimplificationError;
    cfg.minRegionArea = kMinRegionCells;
    cfg.mergeRegionArea = kMergeRegionCells;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = s.tileSize;
    // The border lets filtering and erosion see the geometry just past the tile's edge; without it
    // each tile edge would be treated like the end of the floor. By default it is 2 + 3 = 5 cells,
    // which makes the grid 32 + 10 = 42 cells a side.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    const float tileWorld = s.tileSize * s.cellSize;
    rcVcopy(cfg.bmin, b.min);
    rcVcopy(cfg.bmax, b.max);
    // The box must span exactly cfg.width by cfg.height cells. By default tile 1 reaches from 9.6
    // - 1.5 = 8.1 to 19.2 + 1.5 = 20.7 past the minimum, which is 12.6 units or 42 cells. Height
    // is not tiled, so y keeps the full range.
    cfg.bmin[0] = b.min[0] + tx * tileWorld - cfg.borderSize * s.cellSize;
    cfg.bmin[2] = b.min[2] + ty * tileWorld - cfg.borderSize * s.cellSize;
    cfg.bmax[0] = b.min[0] + (tx + 1) * tileWorld + cfg.borderSize * s.cellSize;
    cfg.bmax[2] = b.min[2] + (ty + 1) * tileWorld + cfg.borderSize * s.cellSize;

    RecastLog ctx;
    // An allocation that returns null logs nothing, so an empty log is reported as lack of memory.
    const auto recastFailed = [&] {
        *why = ctx.lastError.empty() ? "out of memory" : ctx.lastError;
        return false;
    };
    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return recastFailed();
    const auto nverts = static_cast<int>(g.verts.size() / 3);
    const auto ntris = static_cast<int>(g.tris.size() / 3);
    // Zero is the unwalkable area. The marking call only sets triangles that are flat enough, so
    // the rest must start at zero.
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nverts, g.tris.data(), ntris, areas.data());
    // Each tile is offered all the triangles and Recast skips those outside its box, so build time
    // grows with tiles times triangles.
    if (!rcRasterizeTriangles(&ctx, g.verts.data(), nverts, g.tris.data(), areas.data(), ntris, *solid,
                              cfg.walkableClimb))
        return recastFailed();
    // The order matters: the first filter can make a span walkable again, so the ledge and
    // headroom filters have to come after it to have the last word.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    // Erosion pulls the floor back from walls and edges by the agent's radius, so what remains is
    // where its centre may stand.
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        return recastFailed();
    // Has to come after erosion, which changes the areas the strips are counted from, and before
    // the layer builder, which relies on the result.
    if (!stripsFit(*chf, cfg.borderSize)) {
        *why = "more floors stacked in one row than the layer builder takes; raise the tile size or cut the stack";
        return false;
    }
    Owned<rcHeightfieldLayerSet, rcFreeHeightfieldLayerSet> lset(rcAllocHeightfieldLayerSet());
    if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset))
        return recastFailed();
    if (lset->nlayers > kMaxLayersPerTile) {
        *why = std::to_string(lset->nlayers) + " floors stacked at one place, where queries see " +
               std::to_string(kMaxLayersPerTile) + "; give the upper floors a navigation file of their own";
        return false;
    }

    // A tile with no floor has no layers, adds nothing and still succeeds; build decides whether
    // the whole level came out empty.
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
        // The cast to a byte keeps the value because a layer is the tile without its border, and
        // checkSettings limits the tile size to 255.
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
        if (dtStatusFailed(
                dtBuildTileCacheLayer(compressor, &header, layer.heights, layer.areas, layer.cons, &data, &size))) {
            *why = "out of memory";
            return false;
        }
        // The string takes its own copy with an explicit size, since compressed bytes may contain
        // zeros. Detour's buffer is then released with its own dtFree.
        layers->push_back({tx, ty, i, std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(size))});
        dtFree(data);
    }
    return true;
}

void append(std::string& out, const void* data, std::size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

std::string where(const Layer& layer)
{
    return "tile " + std::to_string(layer.tx) + "," + std::to_string(layer.ty) + " layer " +
           std::to_string(layer.index);
}

} // namespace

// *geometry is written only on success, so a failed read leaves the caller's data as it was.
bool NavMeshBuilder::readObj(const std::string& text, WalkableGeometry* geometry, std::string* error)
{
    std::istringstream stream(text);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // No material reader: a walkable mesh needs no materials.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, nullptr, true, false) || !err.empty())
        return fail(error, err.empty() ? "not an OBJ text" : err);
    WalkableGeometry g;
    // Copied element by element because tinyobj can be configured to hold coordinates as doubles.
    g.verts.assign(attrib.vertices.begin(), attrib.vertices.end());
    const auto count = static_cast<int>(g.verts.size() / 3);
    for (const tinyobj::shape_t& shape : shapes)
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            if (index.vertex_index < 0 || index.vertex_index >= count)
                return fail(error, "a face refers past the vertex list");
            g.tris.push_back(index.vertex_index);
        }
    if (g.tris.empty())
        return fail(error, "no faces");
    // The bounds are thrown away here; the call is made for its checks, such as finite
    // coordinates.
    Bounds bounds;
    if (const char* why = checkGeometry(g, &bounds))
        return fail(error, why);
    *geometry = std::move(g);
    return true;
}

const char* NavMeshBuilder::checkSettings(const NavMeshBuildSettings& s)
{
    // Runs first because comparisons with NaN are false, so the range tests below would let some
    // of them through.
    for (float v : {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentClimb, s.maxSlope})
        if (!std::isfinite(v))
            return "a setting is not a finite number";
    if (!(s.cellSize > 0) || !(s.cellHeight > 0))
        return "the cell size and cell height must be above 0";
    // The upper limit comes from the layer header, which stores widths and heights in one byte.
    if (s.tileSize < 1 || s.tileSize > 255)
        return "the tile size must be 1 to 255 cells";
    if (s.maxSlope < 0 || s.maxSlope > 90)
        return "the slope must be 0 to 90 degrees";
    if (s.maxObstacles < 1 || s.maxObstacles > navfile::kMaxObstacles)
        return "the obstacle count must be 1 to 4096";
    if (s.agentHeight < 0 || s.agentClimb < 0)
        return "the agent height and climb must not be negative";
    // What the reader takes; a build would make a file the engine refuses.
    dtNavMeshParams mesh{};
    mesh.tileWidth = mesh.tileHeight = s.tileSize * s.cellSize;
    // The number of layers is unknown before a build, so this tries the smallest tile share, 8
    // bits or 256 tiles, with the remaining bits for polygons. build repeats the check with the
    // real numbers.
    mesh.maxTiles = 1 << kMinTileBits;
    mesh.maxPolys = 1 << (navfile::kTileAndPolyBits - kMinTileBits);
    dtTileCacheParams cache{};
    cache.cs = s.cellSize;
    cache.ch = s.cellHeight;
    cache.width = cache.height = s.tileSize;
    cache.walkableHeight = s.agentHeight;
    cache.walkableRadius = s.agentRadius;
    cache.walkableClimb = s.agentClimb;
    cache.maxTiles = 1;
    cache.maxObstacles = s.maxObstacles;
    return navfile::checkParams(mesh, cache);
}

std::string NavMeshBuilder::build(const WalkableGeometry& geometry, const NavMeshBuildSettings& s, std::string* error)
{
    if (const char* why = checkSettings(s))
        return failed(error, why);
    Bounds b;
    if (const char* why = checkGeometry(geometry, &b))
        return failed(error, why);
    // Doubles keep the extent of far-apart floats from overflowing, and the tile limit is tested
    // before the counts become ints. With default settings a level 20 units wide needs ceil(20 /
    // 9.6) = 3 tiles. The floor of 1 covers geometry with no extent along an axis.
    const double tileWorld = static_cast<double>(s.tileSize) * s.cellSize;
    const double tilesX = std::max(1.0, std::ceil((static_cast<double>(b.max[0]) - b.min[0]) / tileWorld));
    const double tilesZ = std::max(1.0, std::ceil((static_cast<double>(b.max[2]) - b.min[2]) / tileWorld));
    if (tilesX * tilesZ > navfile::kMaxTiles)
        return failed(error, "the geometry spans more than 65536 tiles; raise the cell or tile size");
    const int tw = static_cast<int>(tilesX), th = static_cast<int>(tilesZ);

    FastLZCompressor compressor;
    std::vector<Layer> layers;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx)
            if (std::string why; !buildTileLayers(geometry, s, b, tx, ty, &compressor, &layers, &why))
                return failed(error, "tile " + std::to_string(tx) + "," + std::to_string(ty) + ": " + why);
    if (layers.empty())
        return failed(error, "no walkable surface (a walkable face is counter-clockwise seen from above, +y up, and "
                             "no steeper than the slope; the agent must fit on it)");
    if (static_cast<int>(layers.size()) > navfile::kMaxTiles)
        return failed(error, "more than 65536 tile layers; raise the cell or tile size");

    navfile::Header header{};
    header.magic = navfile::kMagic;
    header.version = navfile::kVersion;
    header.numTiles = static_cast<int>(layers.size());
    dtTileCacheParams& cache = header.cacheParams;
    dtVcopy(cache.orig, b.min);
    cache.cs = s.cellSize;
    cache.ch = s.cellHeight;
    cache.width = s.tileSize;
    cache.height = s.tileSize;
    cache.walkableHeight = s.agentHeight;
    cache.walkableRadius = s.agentRadius;
    cache.walkableClimb = s.agentClimb;
    cache.maxSimplificationError = kMaxSimplificationError;
    // Leaves room for four layers per grid position, or for the layers there are if that is more.
    // A 3 by 2 grid gets 24 slots, but 30 if it produced 30 layers. The cap cannot fall below
    // numTiles, which was checked against the same limit above.
    cache.maxTiles = std::min(navfile::kMaxTiles, std::max(tw * th * 4, header.numTiles));
    cache.maxObstacles = s.maxObstacles;
    // Tiles and polygons share a fixed number of reference bits, so every extra tile bit halves
    // the polygons a tile may have.
    const int tileBits = std::max(kMinTileBits, navfile::bitsFor(header.numTiles));
    const int polyBits = navfile::kTileAndPolyBits - tileBits;
    if (polyBits < kMinPolyBits)
        return failed(error, "too many tile layers for polygon references; raise the tile size");
    dtNavMeshParams& mesh = header.meshParams;
    // Must be the same corner that buildTileLayers measures tiles from, or tx and ty would name
    // different places in the mesh.
    dtVcopy(mesh.orig, b.min);
    mesh.tileWidth = s.tileSize * s.cellSize;
    mesh.tileHeight = s.tileSize * s.cellSize;
    mesh.maxTiles = 1 << tileBits;
    mesh.maxPolys = 1 << polyBits;
    if (const char* why = navfile::checkParams(mesh, cache))
        return failed(error, why);

    // Every layer goes through what the engine does on loading: settled,
    // added to a tile cache (which hands out the reference the record keeps)
    // and built into a mesh tile, so a file built here loads whole.
    dtTileCacheAlloc alloc;
    OffMeshConnectionSet none;
    MeshProcess process(&none);
    // The cache keeps plain pointers to the allocator, compressor and process. They are declared
    // before it and so destroyed after it; keep that order.
    Owned<dtTileCache, dtFreeTileCache> tileCache(dtAllocTileCache());
    Owned<dtNavMesh, dtFreeNavMesh> navMesh(dtAllocNavMesh());
    if (!tileCache || !navMesh || dtStatusFailed(tileCache->init(&cache, &alloc, &compressor, &process)) ||
        dtStatusFailed(navMesh->init(&mesh)))
        return failed(error, "the tile cache does not start");
    // The climb in whole cells, truncated just as the floor in buildTileLayers does, so both work
    // with the same step.
    const int climb = static_cast<int>(cache.walkableClimb / cache.ch);
    std::string records;
    for (const Layer& layer : layers) {
        TileLayer check;
        if (!check.decode(reinterpret_cast<const unsigned char*>(layer.data.data()),
                          static_cast<int>(layer.data.size())))
            return failed(error, where(layer) + " does not decode");
        if (const char* why = check.settle(climb))
            return failed(error, where(layer) + ": " + why + "; lower the tile size");
        // The cache takes over this buffer and releases it with dtFree, so it has to come from
        // dtAlloc and be separate from the string, which is still needed for the record.
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(layer.data.size()), DT_ALLOC_PERM));
        if (!data)
            return failed(error, "out of memory");
        std::memcpy(data, layer.data.data(), layer.data.size());
        dtCompressedTileRef ref = 0;
        if (dtStatusFailed(
                tileCache->addTile(data, static_cast<int>(layer.data.size()), DT_COMPRESSEDTILE_FREE_DATA, &ref))) {
            // Ownership passes only when the tile is added, so after a refusal the buffer is still
            // ours to free.
            dtFree(data);
            return failed(error, where(layer) + " is refused by the tile cache");
        }
        if (dtStatusFailed(tileCache->buildNavMeshTile(ref, navMesh.get())))
            return failed(error, where(layer) + " does not build into a mesh tile");
        // The record gives the reference and the byte count, and the layer's bytes follow
        // directly, so a reader can step from one record to the next.
        const navfile::TileRecord record{static_cast<std::uint32_t>(ref), static_cast<std::int32_t>(layer.data.size())};
        append(records, &record, sizeof record);
        records += layer.data;
    }
    for (int i = 0; i < navMesh->getMaxTiles(); ++i) {
        // The cast selects the const overload of getTile, as the other one is private. Slots that
        // hold no tile have a null header.
        const dtMeshTile* tile = static_cast<const dtNavMesh&>(*navMesh).getTile(i);
        if (tile->header && tile->header->polyCount > mesh.maxPolys)
            return failed(error, "a tile holds more polygons than its references reach; lower the tile size");
    }
    std::string file;
    append(file, &header, sizeof header);
    // The header's numTiles matches the records, because a layer that fails ends the build instead
    // of being skipped.
    return file + records;
}

} // namespace ge
