#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>

#include "NavFixture.h"
#include "engine/navigation/FastLZ.h"
#include "engine/navigation/NavMeshUtils.h"
#include "engine/navigation/TileLayer.h"
#include "tests/support/LogCapture.h"

using ge::NavMesh;
using ge::OffMeshConnectionSet;

namespace {

constexpr std::size_t kHeaderSize = 92;

// Layers held by the tile cache.
int tilesOf(const NavMesh* mesh)
{
    int n = 0;
    const dtTileCache* cache = mesh->getTileCache();
    for (int i = 0; i < cache->getTileCount(); ++i)
        n += cache->getTile(i)->header != nullptr;
    return n;
}

// Tiles of the navigation mesh built from them (a layer may hold no polygon).
int meshTilesOf(const NavMesh* mesh)
{
    int n = 0;
    const dtNavMesh* nav = mesh->getDetourNavMesh();
    for (int i = 0; i < nav->getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav->getTile(i);
        n += tile && tile->header;
    }
    return n;
}

int recordsIn(const std::string& file)
{
    int count = 0;
    std::memcpy(&count, file.data() + 8, 4);
    return count;
}

// The offset of record i (0-based) in a file.
std::size_t recordOffset(const std::string& file, int index)
{
    std::size_t pos = kHeaderSize;
    for (int i = 0; i < index; ++i) {
        int size = 0;
        std::memcpy(&size, file.data() + pos + 4, 4);
        pos += 8 + static_cast<std::size_t>(size);
    }
    return pos;
}

template <class T>
std::string patched(std::string file, std::size_t offset, T value)
{
    std::memcpy(&file[offset], &value, sizeof value);
    return file;
}

NavMesh* load(const std::string& name, const std::string& nav, const std::string& geom = "c 1 0 1 2 0 2 0.5 1 0 1\n")
{
    return NavMesh::create(navtest::writeTemp(name + ".bin", nav), navtest::writeTemp(name + ".gset", geom));
}

// The file with a tile's grids (the first's by default) changed by edit
// (heights, areas and connections, each width x height) and compressed again.
template <class Edit>
std::string withFirstLayerGrids(const std::string& file, Edit edit, int record = 0)
{
    const std::size_t at = recordOffset(file, record);
    int size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    dtTileCacheLayerHeader h;
    std::memcpy(&h, file.data() + at + 8, sizeof h);
    const int cells = h.width * h.height, headerSize = (sizeof h + 3) & ~3;
    std::vector<unsigned char> grids(static_cast<std::size_t>(cells) * 3);
    const auto* block = reinterpret_cast<const unsigned char*>(file.data() + at + 8 + headerSize);
    EXPECT_EQ(ge::fastlz::decompress(block, size - headerSize, grids.data(), cells * 3), cells * 3);
    edit(h, grids.data());
    std::vector<unsigned char> packed(static_cast<std::size_t>(ge::fastlz::maxCompressedSize(cells * 3)));
    const int n = ge::fastlz::compress(grids.data(), cells * 3, packed.data(), static_cast<int>(packed.size()));
    std::string tile = file.substr(at + 8, static_cast<std::size_t>(headerSize));
    tile.append(packed.begin(), packed.begin() + n);
    const std::int32_t newSize = static_cast<std::int32_t>(tile.size());
    std::string out = file.substr(0, at + 4);
    out.append(reinterpret_cast<const char*>(&newSize), 4);
    return out + tile + file.substr(at + 8 + static_cast<std::size_t>(size));
}

} // namespace

class NavMeshFileTest : public NavFixture {};

TEST_F(NavMeshFileTest, LoadsEveryTileOfTheArenaAndFindsPathsAroundTheWall)
{
    const std::string& file = navtest::arenaBytes();
    ASSERT_GT(recordsIn(file), 4);
    EXPECT_EQ(tilesOf(navMesh), recordsIn(file));
    EXPECT_GE(meshTilesOf(navMesh), 4);

    // From one side of the wall to the other the path detours beyond z = 14.
    dtNavMeshQuery* query = navMesh->getNavMeshQuery();
    dtQueryFilter filter;
    const float ext[3] = {1, 2, 1};
    const float a[3] = {5, 0, 5}, b[3] = {15, 0, 5};
    dtPolyRef ra = 0, rb = 0;
    float pa[3], pb[3];
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(a, ext, &filter, &ra, pa)) && ra);
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(b, ext, &filter, &rb, pb)) && rb);
    dtPolyRef path[256];
    int npath = 0;
    ASSERT_TRUE(dtStatusSucceed(query->findPath(ra, rb, pa, pb, &filter, path, &npath, 256)));
    float straight[3 * 64];
    int ns = 0;
    query->findStraightPath(pa, pb, path, npath, straight, nullptr, nullptr, &ns, 64);
    float maxZ = 0;
    for (int i = 0; i < ns; ++i)
        maxZ = std::max(maxZ, straight[i * 3 + 2]);
    EXPECT_GT(maxZ, 14.0f);
}

TEST_F(NavMeshFileTest, GeometryLinesFillTheOffMeshConnections)
{
    std::string geom = "  \t c 1 2 3  4 5 6 0.5 257 258 65537\r\n\n# comment\nv 1 2 3\nc nan 0 0 1 0 0 1\n"
                       "c 0 0 0 1 0 0 inf\nc 7 8 9 10 11 12 1.5\n";
    NavMesh* mesh = load("geom", navtest::arenaBytes(), geom);
    ASSERT_NE(mesh, nullptr);
    const OffMeshConnectionSet* set = mesh->getOffMeshConnections();
    ASSERT_EQ(set->count, 2);
    const float first[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(set->verts, first, sizeof first), 0);
    EXPECT_FLOAT_EQ(set->radii[0], 0.5f);
    // Low 8 bits of direction and area, low 16 of the flags.
    EXPECT_EQ(set->dirs[0], 1);
    EXPECT_EQ(set->areas[0], 2);
    EXPECT_EQ(set->flags[0], 1);
    // Only coordinates and radius: area and flags 0.
    EXPECT_FLOAT_EQ(set->verts[6], 7.0f);
    EXPECT_FLOAT_EQ(set->radii[1], 1.5f);
    EXPECT_EQ(set->areas[1], 0);
    EXPECT_EQ(set->flags[1], 0);
}

TEST_F(NavMeshFileTest, GeometryKeepsTheFirst256ConnectionsAndSplitsLongLines)
{
    std::string geom;
    for (int i = 0; i < 300; ++i)
        geom += "c " + std::to_string(i) + " 0 0 1 0 0 0.5 0 0 1\n";
    OffMeshConnectionSet set;
    set.parse(geom.data(), static_cast<std::int64_t>(geom.size()));
    EXPECT_EQ(set.count, 256);
    EXPECT_FLOAT_EQ(set.verts[255 * 6], 255.0f);

    // 511 characters make a line; the rest of a longer one is a line of its own.
    OffMeshConnectionSet split;
    const std::string line = "x" + std::string(510, ' ') + "c 3 0 0 4 0 0 1 0 0 1\n";
    split.parse(line.data(), static_cast<std::int64_t>(line.size()));
    ASSERT_EQ(split.count, 1);
    EXPECT_FLOAT_EQ(split.verts[0], 3.0f);
}

// Each says why in one line naming the file, however often it is loaded.
TEST_F(NavMeshFileTest, MissingOrRejectedFilesGiveNoMeshAndSayWhy)
{
    const std::string& good = navtest::arenaBytes();
    const std::string absentNav = navtest::folder() + "absent.bin";
    const std::string absentGeom = navtest::folder() + "absent.gset";
    const struct {
        const char* name;
        std::function<NavMesh*()> load;
        std::string line;
    } cases[] = {
        {"missing navigation file", [&] { return NavMesh::create(absentNav, navtest::arenaGeomPath()); },
         "NavMesh: cannot read the navigation file '" + absentNav +
             "' (missing, empty or unreadable); no navigation mesh"},
        {"missing geometry file", [&] { return NavMesh::create(navtest::arenaNavPath(), absentGeom); },
         "NavMesh: cannot read the geometry file '" + absentGeom +
             "' (missing, empty or unreadable); no navigation mesh"},
        {"empty geometry file", [&] { return load("empty-geom", good, ""); }, "empty-geom.gset"},
        {"another magic", [&] { return load("magic", patched(good, 0, 0x54534555)); },
         "magic.bin is not a navigation file (magic 54534555 version 1; 54534554 version 1 expected)"},
        {"another version", [&] { return load("version", patched(good, 4, 2)); },
         "version.bin is not a navigation file (magic 54534554 version 2; 54534554 version 1 expected)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.load(), nullptr);
        EXPECT_EQ(c.load(), nullptr);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
}

TEST_F(NavMeshFileTest, HostileHeadersAndRecordsFailWithALogLine)
{
    const std::string& good = navtest::arenaBytes();
    const int lastRecord = recordsIn(good) - 1;
    const struct {
        const char* name;
        std::string bytes;
        const char* log;
    } cases[] = {
        {"short header", good.substr(0, 60), "too short"},
        {"huge max tiles", patched(good, 12 + 20, 1 << 30), "parameters"},
        {"zero tile width", patched(good, 12 + 12, 0.0f), "parameters"},
        // 256 tiles take 8 bits of a reference, this many polygons 28: no room for the salt.
        {"polygon bits beyond the reference", patched(good, 12 + 24, 164293120), "parameters"},
        {"NaN cell size", patched(good, 40 + 12, std::nanf("")), "parameters"},
        {"zero walkable radius", patched(good, 40 + 32, 0.0f), "parameters"},
        // The crowd would search thousands of tiles around every agent.
        {"huge walkable radius", patched(good, 40 + 32, 629145.6f), "parameters"},
        {"tiny walkable radius", patched(good, 40 + 32, 1.4e-10f), "parameters"},
        {"huge walkable climb", patched(good, 40 + 36, 1e9f), "parameters"},
        {"huge obstacle count", patched(good, 40 + 48, 1 << 30), "parameters"},
        {"negative tile count", patched(good, 8, -1), "negative"},
        {"record cut short", good.substr(0, good.size() - 5), "remain"},
        {"record size beyond the file", patched(good, recordOffset(good, lastRecord) + 4, 1 << 30), "remain"},
        {"negative record size", patched(good, recordOffset(good, 0) + 4, -8), "remain"},
        {"record header cut", good.substr(0, recordOffset(good, lastRecord) + 5), "inside a tile record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(load(c.name, c.bytes), nullptr);
        EXPECT_TRUE(log.contains(c.log));
        ge::test::keepAsFuzzSeedIn("navfile", std::string("hostile-") + c.name, c.bytes);
    }
}

TEST_F(NavMeshFileTest, RecompressedLayersStillLoad)
{
    // The same grids through our compressor again: the test helper above is sound.
    NavMesh* mesh = load("recompressed", withFirstLayerGrids(navtest::arenaBytes(), [](auto&, unsigned char*) {}));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(meshTilesOf(mesh), meshTilesOf(navMesh));
}

TEST_F(NavMeshFileTest, RecordsStopAtAZeroRecordOrTheEndOfTheFile)
{
    const std::string& good = navtest::arenaBytes();
    const int count = recordsIn(good);
    // More tiles announced than stored: the end of the file ends the records.
    NavMesh* more = load("more", patched(good, 8, count + 10));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(tilesOf(more), count);
    // A record with reference 0 (or size 0) ends them early.
    NavMesh* zeroRef = load("zero-ref", patched(good, recordOffset(good, 2), 0u));
    ASSERT_NE(zeroRef, nullptr);
    EXPECT_EQ(tilesOf(zeroRef), 2);
    NavMesh* zeroSize = load("zero-size", patched(good, recordOffset(good, 3) + 4, 0));
    ASSERT_NE(zeroSize, nullptr);
    EXPECT_EQ(tilesOf(zeroSize), 3);
    // No records at all: a mesh without tiles.
    NavMesh* none = load("none", good.substr(0, kHeaderSize));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(tilesOf(none), 0);
}

TEST_F(NavMeshFileTest, CorruptTilesAreSkippedWithALogLine)
{
    const std::string& good = navtest::arenaBytes();
    const std::size_t first = recordOffset(good, 0) + 8;
    const std::size_t headerSize = sizeof(dtTileCacheLayerHeader);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad layer magic", patched(good, first, 0)},
        {"layer region outside its grid", patched(good, first + offsetof(dtTileCacheLayerHeader, maxx), 'x')},
        // The compressed grid refers back before its start.
        {"corrupt compressed grid", patched(good, first + ((headerSize + 3) & ~3u), std::uint32_t(0xFFFFFFFF))},
        {"connection out of the grid", withFirstLayerGrids(good,
                                                           [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
                                                               grids[2 * h.width * h.height] |=
                                                                   1; // the first cell, towards -x
                                                           })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        NavMesh* mesh = load(c.name, c.bytes);
        ASSERT_NE(mesh, nullptr);
        // The first record, a corner of the floor, is the one missing.
        EXPECT_EQ(meshTilesOf(mesh), meshTilesOf(navMesh) - 1);
        EXPECT_TRUE(log.contains("record 0"));
        ge::test::keepAsFuzzSeedIn("navfile", std::string("tile-") + c.name, c.bytes);
    }
}

namespace {

// The first cell of the layer with a connection towards +x, or -1.
int connectedCell(const dtTileCacheLayerHeader& h, const unsigned char* grids)
{
    const int cells = h.width * h.height;
    for (int i = 0; i < cells; ++i)
        if (grids[2 * cells + i] & 4)
            return i;
    return -1;
}

} // namespace

// The tile builder trusts the grids to agree with each other.
TEST_F(NavMeshFileTest, TilesWhoseGridsDisagreeAreSkipped)
{
    const std::string& good = navtest::arenaBytes();
    using Edit = void (*)(const dtTileCacheLayerHeader&, unsigned char*);
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"connection to an unwalkable cell",
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int i = connectedCell(h, grids);
             ASSERT_GE(i, 0);
             grids[h.width * h.height + i + 1] = 0;
         }},
        {"connection from an unwalkable cell",
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int i = connectedCell(h, grids);
             ASSERT_GE(i, 0);
             grids[h.width * h.height + i] = 0;
         }},
        {"connection up a step higher than the climb",
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int i = connectedCell(h, grids);
             ASSERT_GE(i, 0);
             grids[i + 1] = static_cast<unsigned char>(grids[i] + 40);
         }},
        {"portal across a connected side",
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int i = connectedCell(h, grids);
             ASSERT_GE(i, 0);
             grids[2 * h.width * h.height + i] |= 0x40;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const std::string bytes = withFirstLayerGrids(good, c.edit);
        NavMesh* mesh = load(c.name, bytes);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(meshTilesOf(mesh), meshTilesOf(navMesh) - 1);
        EXPECT_TRUE(log.contains("record 0"));
        ge::test::keepAsFuzzSeedIn("navfile", std::string("tile-") + c.name, bytes);
    }
}

namespace {

constexpr int kArenaClimb = 4; // 0.9 m of climb in cells of 0.2 m

// A file whose one tile is a layer 100 cells wide, most of it walkable.
const std::string& wideBytes()
{
    static const std::string bytes = [] {
        ge::test::NavGeometry floor;
        floor.addFloor(0, 0, 5, 5);
        ge::test::NavBuildSettings settings;
        settings.cellSize = 0.05f;
        settings.tileSize = 100;
        return ge::test::buildNavMeshFile(floor, settings);
    }();
    return bytes;
}

// The grids of the cache's layer i (what the tile builder gets).
std::vector<unsigned char> storedGrids(const NavMesh* mesh, int i, dtTileCacheLayerHeader* header)
{
    const dtCompressedTile* tile = mesh->getTileCache()->getTile(i);
    *header = *tile->header;
    const int cells = header->width * header->height;
    std::vector<unsigned char> grids(static_cast<std::size_t>(cells) * 3);
    EXPECT_EQ(ge::fastlz::decompress(tile->compressed, tile->compressedSize, grids.data(), cells * 3), cells * 3);
    return grids;
}

// What the builder may be handed: every walkable pair of neighbours within
// the climb connected (both ways), portals only on the grid's edge, facing out.
void expectSettled(const dtTileCacheLayerHeader& h, std::vector<unsigned char> grids)
{
    const int w = h.width, cells = h.width * h.height;
    std::vector<unsigned char> expected = grids;
    for (int i = 0; i < cells; ++i)
        expected[2 * cells + i] &= 0x0f;
    ge::test::connectByTheRules(w, h.height, expected.data(), kArenaClimb);
    for (int i = 0; i < cells; ++i) {
        const int x = i % w, y = i / w;
        const unsigned outward =
            (x == 0 ? 1 : 0) | (y == h.height - 1 ? 2 : 0) | (x == w - 1 ? 4 : 0) | (y == 0 ? 8 : 0);
        const unsigned char con = grids[2 * cells + i];
        ASSERT_EQ(con & 0x0f, expected[2 * cells + i] & 0x0f) << "cell " << x << "," << y;
        ASSERT_EQ((con >> 4) & ~outward, 0u) << "cell " << x << "," << y;
    }
}

} // namespace

// Grids changed as a consistent file could bring them (connections following
// the rules), in the ways that sent the tile builder out of bounds or round a
// region forever: each such layer is either refused with a log line or handed
// over settled, and the mesh loads and steps.
TEST_F(NavMeshFileTest, GridEditsThatBrokeTheTileBuilderAreRefusedOrSettled)
{
    using Edit = void (*)(const dtTileCacheLayerHeader&, unsigned char*);
    // Heights or areas that alternate along the middle row under a wide span.
    static const auto alternateRow = [](const dtTileCacheLayerHeader& h, unsigned char* grids, bool heights) {
        const int w = h.width, cells = h.width * h.height, y = h.height / 2;
        for (int x = 1; x < w; x += 2) {
            const int i = x + y * w;
            if (!grids[cells + i])
                continue;
            if (heights)
                grids[i] = static_cast<unsigned char>(grids[i] + 20);
            else
                grids[cells + i] = 1;
        }
    };
    const struct {
        const char* name;
        bool wide;
        bool keepSomeConnections;
        Edit edit;
        const char* refusal; // null: built from the settled layer
    } cases[] = {
        {"portal bits at random on every cell", false, false,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             std::mt19937 random(1);
             const int cells = h.width * h.height;
             for (int i = 0; i < cells; ++i)
                 grids[2 * cells + i] |= static_cast<unsigned char>(random() & 0xf0);
         },
         nullptr},
        {"connections dropped at random", false, true,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             std::mt19937 random(2);
             const int cells = h.width * h.height;
             for (int i = 0; i < cells; ++i)
                 grids[2 * cells + i] &= static_cast<unsigned char>(random() | 0xf0);
         },
         nullptr},
        {"connections one way only", false, true,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int cells = h.width * h.height;
             for (int i = 0; i < cells; i += 2)
                 grids[2 * cells + i] &= ~4; // towards +x, while the neighbour keeps its way back
         },
         nullptr},
        {"a span over a row of alternating heights", true, false,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) { alternateRow(h, grids, true); }, "can list"},
        {"a span over a row of alternating areas", true, false,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) { alternateRow(h, grids, false); }, "can list"},
        {"an area of its own for every cell", false, false,
         [](const dtTileCacheLayerHeader& h, unsigned char* grids) {
             const int cells = h.width * h.height;
             for (int i = 0; i < cells; ++i)
                 if (grids[cells + i])
                     grids[cells + i] = static_cast<unsigned char>(1 + i % 250);
         },
         "can number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& good = c.wide ? wideBytes() : navtest::arenaBytes();
        const std::string bytes =
            withFirstLayerGrids(good, [&c](const dtTileCacheLayerHeader& h, unsigned char* grids) {
                c.edit(h, grids);
                ge::test::connectByTheRules(h.width, h.height, grids, kArenaClimb, c.keepSomeConnections);
            });
        ge::test::keepAsFuzzSeedIn("navfile", std::string("grids-") + c.name, bytes);
        LogCapture log;
        NavMesh* mesh = load(c.name, bytes);
        ASSERT_NE(mesh, nullptr);
        NavMesh* unchanged = load(std::string(c.name) + "-unchanged", good);
        ASSERT_NE(unchanged, nullptr);
        if (c.refusal) {
            EXPECT_TRUE(log.contains("record 0"));
            EXPECT_TRUE(log.contains(c.refusal));
            EXPECT_EQ(tilesOf(mesh), tilesOf(unchanged) - 1);
        } else {
            ASSERT_EQ(tilesOf(mesh), tilesOf(unchanged));
            EXPECT_EQ(meshTilesOf(mesh), meshTilesOf(unchanged));
            dtTileCacheLayerHeader h;
            const std::vector<unsigned char> grids = storedGrids(mesh, 0, &h);
            expectSettled(h, grids);
        }
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
        mesh->addNavMeshAgent(agent);
        agent->move(ge::Vec3(2, 0, 2));
        for (int i = 0; i < 3; ++i)
            mesh->update(0.1f);
        mesh->removeNavMeshAgent(agent);
    }
}

TEST_F(NavMeshFileTest, SettledLayersOfTheArenaKeepTheirTileBorderLinks)
{
    // The arena's layers are consistent: settling drops nothing, and each
    // stored layer is what the builder may be handed.
    LogCapture log;
    NavMesh* mesh = load("arena-settled", navtest::arenaBytes());
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(log.contains("unlinked"));
    for (int i = 0; i < recordsIn(navtest::arenaBytes()); ++i) {
        SCOPED_TRACE(i);
        dtTileCacheLayerHeader h;
        const std::vector<unsigned char> grids = storedGrids(mesh, i, &h);
        expectSettled(h, grids);
    }
}

namespace {

// A layer of width x height cells of area 63, heights from height(x, y),
// connected by the rules, through the tile codec.
template <class Height>
ge::TileLayer syntheticLayer(int width, int height, Height heightAt)
{
    const int cells = width * height;
    std::vector<unsigned char> grids(static_cast<std::size_t>(cells) * 3, 0);
    for (int i = 0; i < cells; ++i) {
        grids[i] = static_cast<unsigned char>(heightAt(i % width, i / width));
        grids[cells + i] = DT_TILECACHE_WALKABLE_AREA;
    }
    ge::test::connectByTheRules(width, height, grids.data(), kArenaClimb);
    dtTileCacheLayerHeader header{};
    header.magic = DT_TILECACHE_MAGIC;
    header.version = DT_TILECACHE_VERSION;
    header.width = static_cast<unsigned char>(width);
    header.height = static_cast<unsigned char>(height);
    header.maxx = static_cast<unsigned char>(width - 1);
    header.maxy = static_cast<unsigned char>(height - 1);
    ge::FastLZCompressor codec;
    unsigned char* data = nullptr;
    int size = 0;
    EXPECT_TRUE(dtStatusSucceed(dtBuildTileCacheLayer(&codec, &header, grids.data(), grids.data() + cells,
                                                      grids.data() + 2 * cells, &data, &size)));
    ge::TileLayer layer;
    EXPECT_TRUE(layer.decode(data, size));
    dtFree(data);
    return layer;
}

} // namespace

// The limits of the builder's region step, at the edge: the span over a row
// of alternating heights borders one region per low cell, and a row of cells
// that all step up or down from each other is a region per cell.
TEST(NavMeshTileLayer, RegionLimitsOfTheTileBuilderAreKeptToTheCell)
{
    const auto alternating = [](int x, int y) { return y == 0 && x % 2 ? 20 : 0; };
    const auto steps = [](int x, int) { return x % 2 ? 20 : 0; };
    const struct {
        int width, height;
        int (*heightAt)(int, int);
        const char* refusal;
    } cases[] = {
        {31, 3, +alternating, nullptr}, // 16 low cells: 16 neighbours
        {33, 3, +alternating, "can list"}, // 17
        {ge::TileLayer::MAX_REGIONS, 1, +steps, nullptr},
        {ge::TileLayer::MAX_REGIONS + 1, 1, +steps, "can number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ge::TileLayer layer = syntheticLayer(c.width, c.height, c.heightAt);
        const char* why = layer.settle(kArenaClimb);
        if (c.refusal) {
            ASSERT_NE(why, nullptr);
            EXPECT_NE(std::string(why).find(c.refusal), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, nullptr) << why;
        }
    }
}

namespace {

// Obstacles of a hair's radius that each take one cell of the wide file's
// layer out, every other cell along its middle row: k of them cut the row
// into k + 1 regions, each a neighbour of the one region below.
class CellObstacles {
public:
    explicit CellObstacles(NavMesh* mesh) : _mesh(mesh), _header(*mesh->getTileCache()->getTile(0)->header)
    {
        const std::vector<unsigned char> grids = storedGrids(mesh, 0, &_header);
        _row = _header.height / 2;
        const int cells = _header.width * _header.height;
        while (!grids[cells + _firstX + _row * _header.width])
            ++_firstX;
        _firstX += 2;
    }

    // The k-th cell of the row (0-based), or a cylinder of a radius over it;
    // or a cell that many rows aside.
    ge::NavMeshObstacle* add(int k, float radius = 0.01f, int rowsAside = 0)
    {
        const float cs = _mesh->getTileCache()->getParams()->cs;
        ge::Node* node = ge::Node::create();
        node->setPosition3D(ge::Vec3(_header.bmin[0] + (_firstX + 2 * k + 0.5f) * cs, _header.bmin[1],
                                     _header.bmin[2] + (_row + rowsAside + 0.5f) * cs));
        ge::NavMeshObstacle* obstacle = ge::NavMeshObstacle::create(radius, _header.bmax[1] - _header.bmin[1] + 1);
        node->addComponent(obstacle);
        _nodes.pushBack(node);
        _mesh->addNavMeshObstacle(obstacle);
        return obstacle;
    }

    // Steps until the cache holds no request and no rebuild.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            _mesh->update(0.1f);
    }

    const dtTileCacheObstacle* inCache(const ge::NavMeshObstacle* obstacle) const
    {
        return _mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleRef());
    }

    // The stored layer with these obstacles' cells taken out, as the cache's
    // builder would get it, through the region check.
    const char* regionCheckWith(const std::vector<ge::NavMeshObstacle*>& obstacles) const
    {
        const dtCompressedTile* tile = _mesh->getTileCache()->getTile(0);
        const dtTileCacheParams* p = _mesh->getTileCache()->getParams();
        ge::TileLayer layer;
        EXPECT_TRUE(layer.decode(tile->data, tile->dataSize));
        for (const ge::NavMeshObstacle* o : obstacles) {
            const ge::Node* node = o->getOwner();
            const float pos[3] = {node->getPositionX(), node->getPositionY(), node->getPositionZ()};
            layer.markCylinder(p->cs, p->ch, pos, o->getRadius(), o->getHeight());
        }
        return layer.checkRegions(kArenaClimb);
    }

private:
    NavMesh* _mesh;
    dtTileCacheLayerHeader _header;
    int _row = 0;
    int _firstX = 0;
    ge::Vector<ge::Node*> _nodes;
};

// The mesh still finds a path across the wide layer and moves an agent on it.
void expectUsable(NavMesh* mesh)
{
    EXPECT_EQ(meshTilesOf(mesh), 1);
    ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
    mesh->addNavMeshAgent(agent);
    agent->move(ge::Vec3(4, 0, 4));
    for (int i = 0; i < 3; ++i)
        mesh->update(0.1f);
    EXPECT_NE(agent->getAgentIndex(), -1);
    mesh->removeNavMeshAgent(agent);
}

} // namespace

// A rebuild for obstacles is checked as a downloaded layer is: 15 cells out
// of a row leave the region below 16 neighbours, what the builder lists; the
// 16th obstacle would make 17 and is refused, with a log line, while the
// others stay cut out.
TEST_F(NavMeshFileTest, ObstaclesThatWouldSplitATileBeyondTheBuilderAreRefused)
{
    for (int count : {15, 16}) {
        SCOPED_TRACE(count);
        NavMesh* mesh = load("wide-obstacles-" + std::to_string(count), wideBytes());
        ASSERT_NE(mesh, nullptr);
        CellObstacles cells(mesh);
        std::vector<ge::NavMeshObstacle*> obstacles;
        for (int k = 0; k < count; ++k)
            obstacles.push_back(cells.add(k));
        EXPECT_EQ(cells.regionCheckWith(obstacles) != nullptr, count == 16);
        LogCapture log;
        cells.settle();
        for (int k = 0; k < count; ++k) {
            const bool refused = k == 15;
            SCOPED_TRACE(k);
            EXPECT_EQ(cells.inCache(obstacles[k]) == nullptr, refused);
            if (!refused)
                EXPECT_EQ(cells.inCache(obstacles[k])->state, DT_OBSTACLE_PROCESSED);
        }
        EXPECT_EQ(log.contains("is refused: a region borders more regions than the tile builder can list"),
                  count == 16);
        EXPECT_EQ(mesh->getObstacleCount(), count); // the component stays; only its cut is refused
        expectUsable(mesh);
    }
}

// Removing an obstacle can make a tile fail too: one over the whole layer
// hides the row of cut cells. Its removal waits, the obstacle staying, until
// the cells left let the tile pass without it.
TEST_F(NavMeshFileTest, ARemovalThatWouldSplitATileBeyondTheBuilderWaits)
{
    NavMesh* mesh = load("wide-obstacles-cover", wideBytes());
    ASSERT_NE(mesh, nullptr);
    CellObstacles cells(mesh);
    ge::NavMeshObstacle* cover = cells.add(8, 5.0f);
    cells.settle();
    std::vector<ge::NavMeshObstacle*> row;
    for (int k = 0; k < 16; ++k)
        row.push_back(cells.add(k));
    cells.settle();
    for (const ge::NavMeshObstacle* o : row)
        ASSERT_NE(cells.inCache(o), nullptr);

    const dtObstacleRef coverRef = cover->getObstacleRef();
    LogCapture log;
    mesh->removeNavMeshObstacle(cover);
    cells.settle();
    EXPECT_TRUE(log.contains("stays until its tiles pass the tile builder's check without it"));
    ASSERT_NE(mesh->getTileCache()->getObstacleByRef(coverRef), nullptr);
    EXPECT_EQ(mesh->getTileCache()->getObstacleByRef(coverRef)->state, DT_OBSTACLE_PROCESSED);
    EXPECT_EQ(meshTilesOf(mesh), 0); // still all covered

    mesh->removeNavMeshObstacle(row.back());
    cells.settle();
    EXPECT_EQ(mesh->getTileCache()->getObstacleByRef(coverRef), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    expectUsable(mesh);
}

// A move is checked as an addition: one that would split the tile past the
// builder is refused, and the obstacle keeps its old place; the refused place
// is not asked for again while the node stays there.
TEST_F(NavMeshFileTest, AnObstacleMovedWhereItWouldSplitATileKeepsItsPlace)
{
    for (int flag : {ge::NavMeshObstacle::NODE_AND_NODE, ge::NavMeshObstacle::NODE_TO_OBSTACLE}) {
        SCOPED_TRACE(flag);
        NavMesh* mesh = load("wide-obstacles-move-" + std::to_string(flag), wideBytes());
        ASSERT_NE(mesh, nullptr);
        CellObstacles cells(mesh);
        // The last of fifteen cells of the row moves on to the sixteenth.
        for (int k = 0; k < 14; ++k)
            cells.add(k);
        ge::NavMeshObstacle* mover = cells.add(14);
        mover->setSyncFlag(flag);
        ge::Node* node = mover->getOwner();
        const float fromX = node->getPositionX(), toX = fromX + 2 * mesh->getTileCache()->getParams()->cs;
        cells.settle();
        const dtTileCacheObstacle* before = cells.inCache(mover);
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->state, DT_OBSTACLE_PROCESSED);

        LogCapture log;
        node->setPositionX(toX);
        cells.settle();
        cells.settle();
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("is refused"));
        const dtTileCacheObstacle* kept = cells.inCache(mover);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->state, DT_OBSTACLE_PROCESSED);
        EXPECT_FLOAT_EQ(kept->cylinder.pos[0], fromX);
        // Following the obstacle, the node is put back; otherwise it stays.
        EXPECT_FLOAT_EQ(node->getPositionX(), flag == ge::NavMeshObstacle::NODE_AND_NODE ? fromX : toX);
        EXPECT_EQ(mesh->getObstacleCount(), 15);
        expectUsable(mesh);
    }
}

// Areas and in-grid connections changed together at random, as a download
// could bring them: every variant loads (its bad tiles skipped) and steps.
TEST_F(NavMeshFileTest, RandomGridEditsLoadAndStep)
{
    const std::string& good = navtest::arenaBytes();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes = good;
        for (int record = 0; record < recordsIn(good); ++record)
            bytes = withFirstLayerGrids(
                bytes,
                [&random](const dtTileCacheLayerHeader& h, unsigned char* grids) {
                    const int w = h.width, cells = h.width * h.height;
                    for (int k = 0; k < cells / 4; ++k) {
                        const int i = static_cast<int>(random() % static_cast<unsigned>(cells));
                        const int x = i % w, y = i / w;
                        grids[cells + i] = random() % 3 == 0 ? 0 : 63;
                        unsigned char con = static_cast<unsigned char>(random());
                        // Only towards neighbours inside the grid.
                        if (x == 0)
                            con &= ~1;
                        if (y == h.height - 1)
                            con &= ~2;
                        if (x == w - 1)
                            con &= ~4;
                        if (y == 0)
                            con &= ~8;
                        grids[2 * cells + i] = con;
                    }
                },
                record);
        NavMesh* mesh = load("random-" + std::to_string(seed), bytes);
        ASSERT_NE(mesh, nullptr);
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
        mesh->addNavMeshAgent(agent);
        agent->move(ge::Vec3(5, 0, 5));
        for (int i = 0; i < 3; ++i)
            mesh->update(0.1f);
        mesh->removeNavMeshAgent(agent);
    }
}

TEST(NavMeshTileCallbacks, PolygonAreasAndFlagsAfterProcessing)
{
    OffMeshConnectionSet set;
    set.count = 3;
    ge::MeshProcess process(&set);
    dtNavMeshCreateParams params{};
    params.polyCount = 3;
    unsigned char areas[4] = {63, 0, 5, 63};
    unsigned short flags[4] = {0, 0, 8, 0};
    process.process(&params, areas, flags);
    EXPECT_EQ(areas[0], 0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(areas[1], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(areas[2], 5);
    EXPECT_EQ(flags[2], 8);
    EXPECT_EQ(areas[3], 63); // beyond the polygon count
    EXPECT_EQ(params.offMeshConCount, 3);
    EXPECT_EQ(params.offMeshConVerts, set.verts);
    EXPECT_EQ(params.offMeshConUserID, set.ids);
}

TEST(NavMeshTileCallbacks, LinearAllocatorHandsOutOneBufferUntilReset)
{
    ge::LinearAllocator alloc(100);
    void* a = alloc.alloc(40);
    void* b = alloc.alloc(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(alloc.alloc(40), nullptr);
    alloc.reset();
    EXPECT_EQ(alloc.highWaterMark(), 80);
    EXPECT_EQ(alloc.alloc(40), a);
    // Handed out zeroed, whatever the last user left there.
    std::memset(a, 0xAB, 40);
    alloc.reset();
    const auto* again = static_cast<const unsigned char*>(alloc.alloc(40));
    EXPECT_EQ(std::count(again, again + 40, 0), 40);
    alloc.resize(0);
    EXPECT_EQ(alloc.alloc(1), nullptr);
}

TEST(NavMeshTileCallbacks, TileCodecAcceptsOnlyBlocksThatFillTheLayerGrids)
{
    // The cache gives room for four grids; a layer's block holds three.
    ge::FastLZCompressor codec;
    const int grid = 10;
    for (const auto& [size, ok] :
         {std::pair<int, bool>{3 * grid, true}, {3 * grid + 1, false}, {3 * grid - 1, false}}) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> layer(static_cast<std::size_t>(size), 7);
        std::vector<unsigned char> block(static_cast<std::size_t>(codec.maxCompressedSize(size)));
        int blockSize = 0;
        ASSERT_TRUE(dtStatusSucceed(
            codec.compress(layer.data(), size, block.data(), static_cast<int>(block.size()), &blockSize)));
        std::vector<unsigned char> out(4 * grid);
        int outSize = 0;
        EXPECT_EQ(dtStatusSucceed(codec.decompress(block.data(), blockSize, out.data(), 4 * grid, &outSize)), ok);
    }
}

// A level given to the builder as its walkable tops only (a floor, a
// platform above it and the ramp between them, with no sides) makes layers
// whose cell sides link to each other inside one tile's grid. The engine
// unlinks them, so the platform cannot be reached, and says so once per
// tile, with what it means for the game and what to give the builder.
TEST_F(NavMeshFileTest, FloorsLeftUnjoinedAreSaidOnceWithTheRemedy)
{
    const std::string bytes = ge::test::buildNavMeshFile(ge::test::rampedPlatformLevel(false));
    ASSERT_EQ(recordsIn(bytes), 2);

    LogCapture log;
    NavMesh* mesh = nullptr;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(mesh = load("tops", bytes), nullptr);
    std::vector<std::string> expected;
    for (int record : {0, 1})
        expected.push_back("NavMesh: " + navtest::folder() + "tops.bin: tile record " + std::to_string(record) +
                           " links 6 cell sides inside its grid to other layers; unlinked, so the floors on either "
                           "side are not joined there and agents cannot walk from one to the other (give the "
                           "builder the solid level, not only its walkable tops)");
    EXPECT_EQ(log.lines(), expected);

    // What the line says: from the floor no path reaches the platform.
    dtQueryFilter filter;
    const float ext[3] = {0.5f, 1, 0.5f};
    const float floor[3] = {1, 0, 8}, platform[3] = {4.5f, 3, 1.5f};
    const auto reaches = [&](NavMesh* level) {
        dtNavMeshQuery* query = level->getNavMeshQuery();
        dtPolyRef from = 0, to = 0;
        float pFrom[3], pTo[3];
        EXPECT_TRUE(dtStatusSucceed(query->findNearestPoly(floor, ext, &filter, &from, pFrom)) && from);
        EXPECT_TRUE(dtStatusSucceed(query->findNearestPoly(platform, ext, &filter, &to, pTo)) && to);
        dtPolyRef path[256];
        int count = 0;
        const dtStatus found = query->findPath(from, to, pFrom, pTo, &filter, path, &count, 256);
        return dtStatusSucceed(found) && !dtStatusDetail(found, DT_PARTIAL_RESULT) && count > 0 &&
               path[count - 1] == to;
    };
    EXPECT_FALSE(reaches(mesh));

    // The remedy: the same level with a solid platform, joined, and nothing said.
    LogCapture solidLog;
    NavMesh* solid = load("solid", ge::test::buildNavMeshFile(ge::test::rampedPlatformLevel(true)));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solidLog.lines(), std::vector<std::string>{});
    EXPECT_TRUE(reaches(solid));
}
