/*
 * Supplies the helpers a tile cache uses while building tiles. Connections are parsed from text
 * into fixed arrays, and MeshProcess later passes those arrays by pointer to the tile being
 * created. The allocator hands out zeroed blocks from one buffer by moving an offset, which reset
 * rewinds. The compressor adapts FastLZ to Detour's status codes and rejects a layer of unexpected
 * size.
 */
#include "engine/navigation/NavMeshUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include "engine/navigation/FastLZ.h"

namespace ge {

void OffMeshConnectionSet::parse(const char* text, std::int64_t length)
{
    constexpr int kMaxLine = 511;
    std::int64_t pos = 0;
    while (pos < length) {
        // One line, "\r" dropped, leading blanks skipped, at most 511 characters.
        std::string line;
        bool leading = true;
        while (pos < length && text[pos] != '\n' && static_cast<int>(line.size()) < kMaxLine) {
            const char c = text[pos++];
            if (c == '\r' || (leading && (c == ' ' || c == '\t')))
                continue;
            leading = false;
            line += c;
        }
        if (pos < length && text[pos] == '\n')
            ++pos;
        if (line.empty() || line[0] != 'c' || count >= MAX_CONNECTIONS)
            continue;
        // Numbers are scanned straight into the next free slot, which becomes part of the set only
        // when count advances.
        float* v = &verts[count * 6];
        float radius = 0;
        int dir = 0, area = 0, flag = 0;
        // Numbers missing at the end of a line stay zero: "c 0 0 0 4 0 0 0.5 1" has area 0 and
        // flag 0.
        std::sscanf(line.c_str() + 1, "%f %f %f  %f %f %f %f %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &radius, &dir, &area, &flag);
        // The navigation library quantises these: a line with a number that
        // is not finite is dropped.
        bool finite = std::isfinite(radius);
        for (int k = 0; k < 6; ++k)
            finite = finite && std::isfinite(v[k]);
        if (!finite) {
            // The slot is used again by the next line, which must not inherit these values where
            // its own numbers are missing.
            std::fill(v, v + 6, 0.0f);
            continue;
        }
        radii[count] = radius;
        dirs[count] = static_cast<unsigned char>(dir);
        areas[count] = static_cast<unsigned char>(area);
        flags[count] = static_cast<unsigned short>(flag);
        ++count;
    }
}

LinearAllocator::LinearAllocator(int capacity)
{
    resize(capacity);
}

LinearAllocator::~LinearAllocator()
{
    dtFree(_buffer);
}

void LinearAllocator::resize(int capacity)
{
    // Old contents are not carried over, so blocks handed out earlier become invalid. With a
    // capacity of zero or a failed allocation, alloc then returns null.
    dtFree(_buffer);
    _buffer = capacity > 0 ? static_cast<unsigned char*>(dtAlloc(capacity, DT_ALLOC_PERM)) : nullptr;
    _capacity = _buffer ? capacity : 0;
    _top = 0;
}

void LinearAllocator::reset()
{
    // The peak is recorded only here, so blocks taken since the last reset do not show in it yet.
    _high = std::max(_high, _top);
    _top = 0;
}

void* LinearAllocator::alloc(const size_t size)
{
    if (!_buffer || size > static_cast<size_t>(_capacity - _top))
        return nullptr;
    // Kept aligned for the float and int arrays the builder places here.
    const int aligned = static_cast<int>((size + 7) & ~size_t(7));
    void* block = _buffer + _top;
    // Rounding up may pass the end: with capacity 100 and offset 96, a 4-byte block fits but
    // rounds to 8, and the clamp to 100 keeps the remaining room from going negative.
    _top = std::min(_capacity, _top + aligned);
    // The builder reads parts of its arrays it never wrote for malformed tiles.
    std::memset(block, 0, size);
    return block;
}

int FastLZCompressor::maxCompressedSize(const int bufferSize)
{
    return std::max(static_cast<int>(bufferSize * 1.05), fastlz::maxCompressedSize(bufferSize));
}

dtStatus FastLZCompressor::compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                                    const int maxCompressedSize, int* compressedSize)
{
    *compressedSize = fastlz::compress(buffer, bufferSize, compressed, maxCompressedSize);
    return *compressedSize > 0 ? DT_SUCCESS : DT_FAILURE;
}

// A layer of 48 by 48 cells has 2304 bytes per grid: the room is 9216 and the block must give
// exactly 6912, as 6912 * 4 equals 9216 * 3.
dtStatus FastLZCompressor::decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                                      const int maxBufferSize, int* bufferSize)
{
    *bufferSize = fastlz::decompress(compressed, compressedSize, buffer, maxBufferSize);
    // The room holds four grids (heights, areas, connections, regions); a
    // layer's block fills the first three.
    return *bufferSize > 0 && *bufferSize * 4 == maxBufferSize * 3 ? DT_SUCCESS : DT_FAILURE;
}

void MeshProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags)
{
    // Plain walkable ground becomes area 0 with flag 1; polygons of other areas keep the area and
    // flags they came with.
    for (int i = 0; i < params->polyCount; ++i) {
        if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA)
            polyAreas[i] = 0;
        if (polyAreas[i] == 0)
            polyFlags[i] = 1;
    }
    // Only pointers are handed over, so the connection set must outlive the tile build. Each tile
    // gets the whole set, and Detour's builder stores those that start inside the tile.
    params->offMeshConVerts = _connections->verts;
    params->offMeshConRad = _connections->radii;
    params->offMeshConFlags = _connections->flags;
    params->offMeshConAreas = _connections->areas;
    params->offMeshConDir = _connections->dirs;
    params->offMeshConUserID = _connections->ids;
    params->offMeshConCount = _connections->count;
}

} // namespace ge
