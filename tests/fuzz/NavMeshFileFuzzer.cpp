// Feeds arbitrary bytes to the navigation mesh loader as its tile-cache file
// (the geometry file holds one off-mesh link), then steps one agent on
// whatever loaded and cuts obstacles out of its first tile: a row of single
// cells, where they split regions most, and a few wider ones, placed by a
// hash of the input, half of them removed again and the rest moved. Most
// mutations change a tile's decoded grids as a consistent file would
// (heights, areas and portal bits; the connections then follow from them) and
// compress them again: changed compressed bytes rarely decode to full grids,
// so they would seldom reach the tile builder.
#include "FuzzSupport.h"

#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

#include "engine/navigation/FastLZ.h"
#include "engine/navigation/NavMesh.h"
#include "engine/foundation/Vector.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/scene/Node.h"
#include "tests/support/NavMeshFileBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdlib.h>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

std::string s_nav;
std::string s_geom;

constexpr std::size_t kFileHeaderSize = 92;

// Where each tile record's bytes lie in a file.
struct Record {
    std::size_t at; // of its compressed layer, after the reference and size
    std::size_t size;
};

std::vector<Record> recordsOf(const uint8_t* data, std::size_t size)
{
    std::vector<Record> records;
    std::size_t pos = kFileHeaderSize;
    while (pos + 8 <= size) {
        std::int32_t length = 0;
        std::memcpy(&length, data + pos + 4, 4);
        if (length <= 0 || static_cast<std::size_t>(length) > size - pos - 8)
            break;
        records.push_back({pos + 8, static_cast<std::size_t>(length)});
        pos += 8 + static_cast<std::size_t>(length);
    }
    return records;
}

// The walkable climb in cells, from the file's tile-cache parameters.
int climbOf(const uint8_t* data, std::size_t size)
{
    dtTileCacheParams params;
    if (size < kFileHeaderSize)
        return 0;
    std::memcpy(&params, data + 40, sizeof params);
    const float climb = params.walkableClimb / params.ch;
    return climb >= 0 && climb < 256 ? static_cast<int>(climb) : 0;
}

// One record's grids decoded, mutated and compressed again into the file;
// 0 when the record does not decode or the result would not fit.
std::size_t mutateGrids(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed)
{
    const std::vector<Record> records = recordsOf(data, size);
    const std::size_t headerSize = (sizeof(dtTileCacheLayerHeader) + 3) & ~std::size_t(3);
    if (records.empty())
        return 0;
    const Record record = records[seed % records.size()];
    if (record.size <= headerSize)
        return 0;
    dtTileCacheLayerHeader h;
    std::memcpy(&h, data + record.at, sizeof h);
    const int cells = h.width * h.height;
    if (cells <= 0)
        return 0;
    std::vector<uint8_t> grids(static_cast<std::size_t>(cells) * 3);
    if (ge::fastlz::decompress(data + record.at + headerSize, static_cast<int>(record.size - headerSize), grids.data(),
                               cells * 3) != cells * 3)
        return 0;
    // The mutator may shorten what it is given: the grids keep their size.
    std::vector<uint8_t> mutated = grids;
    const std::size_t n = LLVMFuzzerMutate(mutated.data(), mutated.size(), mutated.size());
    std::copy(mutated.begin(), mutated.begin() + static_cast<std::ptrdiff_t>(n), grids.begin());
    ge::test::connectByTheRules(h.width, h.height, grids.data(), climbOf(data, size), (seed & 8) != 0);
    std::vector<uint8_t> packed(static_cast<std::size_t>(ge::fastlz::maxCompressedSize(cells * 3)));
    const int packedSize =
        ge::fastlz::compress(grids.data(), cells * 3, packed.data(), static_cast<int>(packed.size()));
    if (packedSize <= 0)
        return 0;
    const std::size_t tileSize = headerSize + static_cast<std::size_t>(packedSize);
    const std::size_t tail = record.at + record.size;
    const std::size_t total = record.at + tileSize + (size - tail);
    if (total > maxSize)
        return 0;
    std::memmove(data + record.at + tileSize, data + tail, size - tail);
    std::memcpy(data + record.at + headerSize, packed.data(), static_cast<std::size_t>(packedSize));
    const std::int32_t length = static_cast<std::int32_t>(tileSize);
    std::memcpy(data + record.at - 4, &length, 4);
    return total;
}

void cutObstacles(ge::NavMesh* mesh, const uint8_t* data, std::size_t size)
{
    const dtTileCache* cache = mesh->getTileCache();
    const dtTileCacheLayerHeader* h = nullptr;
    for (int i = 0; i < cache->getTileCount() && !h; ++i)
        h = cache->getTile(i)->header;
    if (!h)
        return;
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    const float cs = cache->getParams()->cs;
    const int row = static_cast<int>(hash % h->height), first = static_cast<int>(hash >> 8) % 4;
    ge::Vector<ge::Node*> nodes;
    std::vector<ge::NavMeshObstacle*> obstacles;
    for (int k = 0; k < 20; ++k) {
        ge::Node* node = ge::Node::create();
        node->setPosition3D(
            ge::Vec3(h->bmin[0] + (first + 2 * k + 0.5f) * cs, h->bmin[1], h->bmin[2] + (row + 0.5f) * cs));
        const float radius = k < 17 ? 0.01f : cs * static_cast<float>((hash >> (2 * k - 20)) % 16);
        ge::NavMeshObstacle* obstacle = ge::NavMeshObstacle::create(radius, h->bmax[1] - h->bmin[1] + 1);
        node->addComponent(obstacle);
        nodes.pushBack(node);
        obstacles.push_back(obstacle);
        mesh->addNavMeshObstacle(obstacle);
    }
    for (int i = 0; i < 4; ++i)
        mesh->update(0.1f);
    for (std::size_t k = hash >> 16 & 1; k < obstacles.size(); k += 2)
        mesh->removeNavMeshObstacle(obstacles[k]);
    // The others step a cell along the row and back, each new place asked
    // for while the old one stands.
    for (int i = 0; i < 4; ++i) {
        for (ge::Node* node : nodes)
            node->setPositionX(node->getPositionX() + (i % 2 ? -cs : cs));
        mesh->update(0.1f);
    }
    for (ge::NavMeshObstacle* obstacle : obstacles)
        mesh->removeNavMeshObstacle(obstacle);
}

} // namespace

// Three mutations in four go through the decoded grids; the rest change the
// file's bytes as they are, reaching headers and record framing.
extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    if (seed % 4 != 0)
        if (const std::size_t n = mutateGrids(data, size, maxSize, seed / 4))
            return n;
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/ge-fuzz-navmesh-XXXXXX";
    if (mkdtemp(dir)) {
        s_nav = std::string(dir) + "/input.bin";
        s_geom = std::string(dir) + "/input.gset";
        ge::test::writeFile(s_geom, ge::test::arenaGeometryText());
    }
    ge::test::NavGeometry floor;
    floor.addFloor(0, 0, 8, 8);
    // Layers as wide as a grid may be (255 cells), where a region can border
    // more regions than in the arena's.
    ge::test::NavGeometry wide;
    wide.addFloor(0, 0, 12, 4);
    ge::test::NavBuildSettings wideSettings;
    wideSettings.cellSize = 0.05f;
    wideSettings.tileSize = 255;
    fuzz::startWithDirector("navmesh_file", {{"arena", ge::test::buildNavMeshFile(ge::test::arenaGeometry())},
                                             {"floor", ge::test::buildNavMeshFile(floor)},
                                             {"wide", ge::test::buildNavMeshFile(wide, wideSettings)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (s_nav.empty() || !ge::test::writeFile(s_nav, std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    if (ge::NavMesh* mesh = ge::NavMesh::create(s_nav, s_geom)) {
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
        mesh->addNavMeshAgent(agent);
        agent->move(ge::Vec3(5, 0, 5));
        for (int i = 0; i < 3; ++i)
            mesh->update(0.1f);
        cutObstacles(mesh, data, size);
        mesh->removeNavMeshAgent(agent);
    }
    fuzz::releaseAutoreleased();
    return 0;
}
