#pragma once
// The navigation file's form, shared by the engine's reader and the builder
// that writes it (little-endian, no padding):
//   header (92 bytes): magic "TEST", version 1, tile count, the Detour
//     navigation-mesh parameters, the Detour tile-cache parameters;
//   then one record per tile layer: tile reference (uint32), data size
//     (int32), that many bytes of compressed layer in the tile cache's format.
// A zero reference or size ends the records.
#include <cstdint>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>

namespace ge {
namespace navfile {

constexpr std::int32_t kMagic = 0x54534554; // "TEST" in file order
constexpr std::int32_t kVersion = 1;
// Caps on what a file may ask to be allocated.
constexpr int kMaxTiles = 1 << 16;
constexpr int kMaxObstacles = 1 << 12;
// Bits of a polygon reference left for the tile and polygon indices: the
// rest is the salt, which the mesh checks with arithmetic that wraps below 10.
constexpr int kTileAndPolyBits = 22;

struct Header {
    std::int32_t magic;
    std::int32_t version;
    std::int32_t numTiles;
    dtNavMeshParams meshParams;
    dtTileCacheParams cacheParams;
};
static_assert(sizeof(dtNavMeshParams) == 28 && sizeof(dtTileCacheParams) == 52 && sizeof(Header) == 92,
              "the navigation file header is 92 bytes");

struct TileRecord {
    std::uint32_t tileRef;
    std::int32_t dataSize;
};
static_assert(sizeof(TileRecord) == 8, "a tile record starts with 8 bytes");

// Bits of a polygon reference that count up to n.
int bitsFor(int n);

// Null when the parameters are numbers the libraries may divide by, index
// with and allocate from; else what is wrong with them.
const char* checkParams(const dtNavMeshParams& mesh, const dtTileCacheParams& cache);

} // namespace navfile
} // namespace ge
