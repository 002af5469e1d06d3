#pragma once
// The objects a navigation mesh's tile cache calls back while it builds
// tiles: scratch memory, the tile codec and the per-tile polygon fix-up that
// also hands over the off-mesh connections.
#include <cstddef>
#include <cstdint>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

namespace ge {

// Off-mesh connections (jumps, ladders) read from a geometry file.
struct OffMeshConnectionSet {
    static constexpr int MAX_CONNECTIONS = 256;
    float verts[MAX_CONNECTIONS * 6] = {}; // start x, y, z, end x, y, z
    float radii[MAX_CONNECTIONS] = {};
    unsigned char dirs[MAX_CONNECTIONS] = {}; // bit 0: both ways
    unsigned char areas[MAX_CONNECTIONS] = {};
    unsigned short flags[MAX_CONNECTIONS] = {};
    unsigned int ids[MAX_CONNECTIONS] = {};
    int count = 0;

    // Adds the connections of the "c" lines of a geometry text; those beyond
    // the capacity are ignored.
    void parse(const char* text, std::int64_t length);
};

// Scratch memory handed out from one buffer and taken back all at once.
class LinearAllocator : public dtTileCacheAlloc {
public:
    explicit LinearAllocator(int capacity);
    ~LinearAllocator() override;
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    void resize(int capacity);
    void reset() override;
    void* alloc(const size_t size) override;
    void free(void* pointer) override {}

    int capacity() const { return _capacity; }
    int highWaterMark() const { return _high; }

private:
    unsigned char* _buffer = nullptr;
    int _capacity = 0;
    int _top = 0;
    int _high = 0;
};

class FastLZCompressor : public dtTileCacheCompressor {
public:
    int maxCompressedSize(const int bufferSize) override;
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override;
    // Fails on a malformed block and on one that does not fill the grids of
    // the layer its tile header announced, so a corrupt tile never builds
    // from stale bytes.
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override;
};

class MeshProcess : public dtTileCacheMeshProcess {
public:
    explicit MeshProcess(const OffMeshConnectionSet* connections) : _connections(connections) {}
    void process(struct dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;

private:
    const OffMeshConnectionSet* _connections; // not owned
};

} // namespace ge
