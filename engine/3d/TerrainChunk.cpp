/*
 * Fills, levels and draws one rectangular piece of a height grid. generate() copies the piece's
 * vertices, measures them and hands them to uploadVertices(), which resets the remembered levels
 * so that the next draw() prepares everything again. draw() then picks a triangle list for the
 * current level and hides the cracks between levels, either by stitching the border to coarser
 * neighbours or by hanging skirts from it. Each chunk owns its vertex buffer, while index buffers
 * come from caches in the terrain and are shared by chunks with the same pattern. Those caches,
 * the skirt offsets and the attribute locations are the terrain's shared state.
 */
#include "engine/3d/TerrainChunk.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>

#include "engine/renderer/GLStateCache.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

Terrain::Chunk::Chunk(Terrain* terrain, int row, int column)
    : _posX(column), _posY(row), _terrain(terrain), _size(terrain->_chunkSize)
{}

Terrain::Chunk::~Chunk()
{
    // Only the vertex buffer is deleted here: the one named in _chunkIndices belongs to the
    // terrain's cache, and other chunks may still draw with it.
    if (_vbo)
        glDeleteBuffers(1, &_vbo);
}

std::size_t Terrain::Chunk::vertexCount(int gx, int gy, CrackFixMode mode)
{
    const std::size_t grid = std::size_t(gx + 1) * std::size_t(gy + 1);
    // A skirt repeats every border vertex of its side, so the corners count twice: 32 x 32 cells
    // give 33 * 33 = 1089 vertices, and 1089 + 66 + 66 = 1221 with skirts.
    return mode == CrackFixMode::SKIRT ? grid + 2 * std::size_t(gx + 1) + 2 * std::size_t(gy + 1) : grid;
}

std::size_t Terrain::Chunk::indexCapacity(int gx, int gy, int lod)
{
    const std::size_t w = std::size_t(gx >> lod);
    const std::size_t h = std::size_t(gy >> lod);
    // Enough for the longest list, the grid with four skirts: 32 x 32 cells at level 0 need 6144 +
    // 768 = 6912 indices, and this gives 6534 + 192 + 192 = 6918.
    return (w + 1) * (h + 1) * 6 + h * 6 + w * 6;
}

std::uint64_t Terrain::Chunk::bytes(int gx, int gy, CrackFixMode mode)
{
    const std::uint64_t copies = mode == CrackFixMode::STITCH ? 3 : 2;
    std::uint64_t total = sizeof(Chunk) + sizeof(QuadTree) + copies * sizeof(TerrainVertex) * vertexCount(gx, gy, mode);
    for (int lod = 0; lod < kLodCount; ++lod)
        total += sizeof(std::uint16_t) * indexCapacity(gx, gy, lod);
    return total;
}

void Terrain::Chunk::generate()
{
    const int gx = cellsX();
    const int gy = cellsY();
    const int width = _terrain->_imageWidth;
    const int height = _terrain->_imageHeight;
    // A power-of-two map lacks the far edge of its last chunks: they repeat
    // the map's last row and column instead, so every chunk is complete.
    _originalVertices.clear();
    _originalVertices.reserve(vertexCount(gx, gy, _terrain->_crackFixMode));
    for (int r = 0; r <= gy; ++r) {
        // In a map 256 vertices high with 32 cells a chunk, the last row of chunk 7 would be 7 *
        // 32 + 32 = 256 and is held at 255.
        const int row = std::min(_posY * gy + r, height - 1);
        for (int c = 0; c <= gx; ++c) {
            const int column = std::min(_posX * gx + c, width - 1);
            _originalVertices.push_back(_terrain->gridVertex(column, row));
        }
    }
    if (_terrain->_crackFixMode == CrackFixMode::SKIRT) {
        const float depth = _terrain->_skirtRatio * _terrain->_terrainData._mapScale * 8.0f;
        const int w = gx + 1;
        auto skirt = [&](int offsetIndex, int count, auto vertexIndex) {
            // The offsets live in the terrain, not the chunk. That works because chunks of equal
            // size write equal values: 1089, 1122, 1155 and 1188 for 32 x 32 cells. skirtIndices()
            // depends on this order of the sides and on the right one coming first.
            _terrain->_skirtVerticesOffset[offsetIndex] = static_cast<int>(_originalVertices.size());
            for (int k = 0; k < count; ++k) {
                TerrainVertex v = _originalVertices[vertexIndex(k)];
                v._position.y -= depth;
                _originalVertices.push_back(v);
            }
        };
        skirt(0, gy + 1, [&](int k) { return k * w + gx; }); // right edge
        skirt(1, gx + 1, [&](int k) { return gy * w + k; }); // front edge
        skirt(2, gy + 1, [&](int k) { return k * w; }); // left edge
        skirt(3, gx + 1, [&](int k) { return k; }); // back edge
    }
    // The skirts are already in the list, so the box reaches down to their lower rim as well.
    _aabb.reset();
    for (const TerrainVertex& v : _originalVertices)
        _aabb.updateMinMax(&v._position, 1);
    uploadVertices();
}

void Terrain::Chunk::uploadVertices()
{
    glGenBuffers(1, &_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(TerrainVertex) * _originalVertices.size()),
                 _originalVertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Must follow the filling of _originalVertices; the slope is kept for smoothForLod(), which
    // decides by it whether to smooth.
    computeSlope();
    const int gx = cellsX();
    const int gy = cellsY();
    for (int lod = 0; lod < kLodCount; ++lod)
        _lod[lod].reserve(indexCapacity(gx, gy, lod));
    // No level equals -1, so the next draw() sees a change in both the level and the neighbour
    // key, even if the camera has not moved.
    _oldLod = -1;
    std::fill(std::begin(_neighborOldLod), std::end(_neighborOldLod), -1);
}

void Terrain::Chunk::computeSlope()
{
    if (_originalVertices.empty())
        return;
    // The slope is the height between the lowest and the highest vertex over their horizontal
    // distance: 30 up over 20 across gives 1.5. On a flat chunk both pointers stay on the first
    // vertex and the division is 0 / 0, which smoothForLod() allows for.
    const TerrainVertex* lowest = &_originalVertices[0];
    const TerrainVertex* highest = &_originalVertices[0];
    for (const TerrainVertex& v : _originalVertices) {
        if (v._position.y < lowest->_position.y)
            lowest = &v;
        if (v._position.y > highest->_position.y)
            highest = &v;
    }
    const Vec2 a(lowest->_position.x, lowest->_position.z);
    const Vec2 b(highest->_position.x, highest->_position.z);
    _slope = (highest->_position.y - lowest->_position.y) / a.distance(b);
}

void Terrain::Chunk::draw()
{
    // Has to come before the updates below: updateVerticesForLod() writes to whichever array
    // buffer is bound.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // Levels are compared only after a camera change or a fresh upload. Stitching also reads the
    // neighbours' levels, so the levels of all chunks have to be chosen before the first one is
    // drawn.
    if (_terrain->_isCameraViewChanged || _oldLod < 0) {
        if (_terrain->_crackFixMode == CrackFixMode::SKIRT) {
            updateIndicesSkirt();
        } else {
            updateVerticesForLod();
            updateIndicesStitch();
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _chunkIndices._indices);
    const GLsizei stride = sizeof(TerrainVertex);
    auto attribute = [stride](int location, int size, std::size_t offset) {
        // A negative location means the shader has no such attribute. With a buffer bound, the
        // pointer argument is a byte offset into it.
        if (location >= 0)
            glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset));
    };
    attribute(_terrain->_positionLocation, 3, offsetof(TerrainVertex, _position));
    attribute(_terrain->_texcoordLocation, 2, offsetof(TerrainVertex, _texcoord));
    attribute(_terrain->_normalLocation, 3, offsetof(TerrainVertex, _normal));
    glDrawElements(GL_TRIANGLES, _chunkIndices._size, GL_UNSIGNED_SHORT, nullptr);
    ++GL::callCounts().drawCalls;
    draw::countDrawn(1, _chunkIndices._size);
}

void Terrain::Chunk::updateVerticesForLod()
{
    if (_oldLod == _currentLod)
        return;
    terrain::smoothForLod(_originalVertices, _currentVertices, cellsX(), cellsY(), _currentLod, _slope);
    // Replaces the whole content of the buffer draw() has bound; the size stays the same, since
    // smoothing changes heights only.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(TerrainVertex) * _currentVertices.size()),
                 _currentVertices.data(), GL_STREAM_DRAW);
    _oldLod = _currentLod;
}

void terrain::smoothForLod(const std::vector<Terrain::TerrainVertex>& original,
                           std::vector<Terrain::TerrainVertex>& out, int gx, int gy, int lod, float slope)
{
    // Starting from a full copy keeps the border, the normals and the texture coordinates, and
    // brings back the true heights when the level gets finer again.
    out = original;
    // Only coarse levels of steep chunks; a flat chunk's slope is not a number.
    if (lod < 2 || !(std::fabs(slope) > 1.2f))
        return;
    const int step = 1 << lod;
    const int half = step / 2;
    const int w = gx + 1;
    for (int i = step; i < gy - step; i += step) {
        for (int j = step; j < gx - step; j += step) {
            float sum = 0.0f;
            float weights = 0.0f;
            for (int r = i - half; r < i + half; ++r) {
                for (int c = j - half; c < j + half; ++c) {
                    // The weight falls off linearly from the centre. At level 2, half is 2 and the
                    // offsets -2 to 1 weigh 0, 1, 2, 1 on each axis, so the weights add up to 16
                    // and the centre counts for 4 of them.
                    const float weight = static_cast<float>((half - std::abs(r - i)) * (half - std::abs(c - j)));
                    // Reads the original heights, never the smoothed ones, so the result does not
                    // depend on the order in which vertices are visited.
                    sum += weight * original[static_cast<std::size_t>(r) * w + c]._position.y;
                    weights += weight;
                }
            }
            out[static_cast<std::size_t>(i) * w + j]._position.y = sum / weights;
        }
    }
}

namespace {

using Indices = std::vector<std::uint16_t>;

void add(Indices& out, int a, int b, int c)
{
    // Indices are drawn as GL_UNSIGNED_SHORT, so every vertex number, skirts included, has to fit
    // 16 bits.
    out.push_back(static_cast<std::uint16_t>(a));
    out.push_back(static_cast<std::uint16_t>(b));
    out.push_back(static_cast<std::uint16_t>(c));
}

// Two triangles per cell of step s, rows [r0, r1) and columns [c0, c1).
void grid(Indices& out, int w, int s, int r0, int r1, int c0, int c1)
{
    for (int i = r0; i < r1; i += s) {
        for (int j = c0; j < c1; j += s) {
            const int n = i * w + j;
            // Both triangles turn the same way, which back-face culling relies on. With w = 33 and
            // s = 1 the first cell gives (0, 33, 1) and (1, 33, 34).
            add(out, n, n + s * w, n + s);
            add(out, n + s, n + s * w, n + s * w + s);
        }
    }
}

} // namespace

void Terrain::Chunk::updateIndicesStitch()
{
    // A missing neighbour counts as -1, which is never coarser than this chunk, so the outer edge
    // of the terrain gets the plain pattern.
    auto lodOf = [](const Chunk* c) { return c ? c->_currentLod : -1; };
    // The order left, right, back, front is the one stitchIndices() expects in coarser. The own
    // level is part of the key because the same neighbours need another pattern at another level.
    const int key[5] = {lodOf(_left), lodOf(_right), lodOf(_back), lodOf(_front), _currentLod};
    if (std::equal(key, key + 5, _neighborOldLod))
        return;
    bool found = false;
    const ChunkIndices cached = _terrain->lookForIndicesLod(key, &found);
    if (found) {
        _chunkIndices = cached;
    } else {
        const bool coarser[4] = {key[0] > _currentLod, key[1] > _currentLod, key[2] > _currentLod,
                                 key[3] > _currentLod};
        // The chunk's own list is only the workspace for a pattern not yet cached; what is drawn
        // is the shared buffer made from it.
        terrain::stitchIndices(_lod[_currentLod], cellsX(), cellsY(), _currentLod, coarser);
        _chunkIndices = _terrain->insertIndicesLod(key, _lod[_currentLod]);
    }
    std::copy(key, key + 5, _neighborOldLod);
}

void Terrain::Chunk::updateIndicesSkirt()
{
    // With skirts the pattern depends on the own level alone, so _oldLod is enough to tell a
    // change, and the neighbours are not looked at.
    if (_oldLod == _currentLod)
        return;
    _oldLod = _currentLod;
    bool found = false;
    const ChunkIndices cached = _terrain->lookForIndicesLodSkirt(_currentLod, &found);
    if (found) {
        _chunkIndices = cached;
        return;
    }
    terrain::skirtIndices(_lod[_currentLod], cellsX(), cellsY(), _currentLod, _terrain->_skirtVerticesOffset);
    _chunkIndices = _terrain->insertIndicesLodSkirt(_currentLod, _lod[_currentLod]);
}

namespace terrain {

void stitchIndices(std::vector<std::uint16_t>& out, int gx, int gy, int lod, const bool coarser[4])
{
    const int w = gx + 1;
    const int s = 1 << lod;
    // A stitched edge goes in steps of t and leaves out every second border vertex. This closes
    // the gap to a neighbour exactly one level coarser, and it needs sides that are a multiple of
    // t, or i + t would run past the edge.
    const int t = 2 * s;
    const bool left = coarser[0], right = coarser[1], back = coarser[2], front = coarser[3];
    out.clear();
    if (!left && !right && !back && !front) {
        grid(out, w, s, 0, gy, 0, gx);
        return;
    }
    // The cells inside a ring one step wide; the four edges below fill the ring. For 32 x 32 cells
    // at level 1 these are rows and columns 2 to 30.
    grid(out, w, s, s, gy - s, s, gx - s);
    // Along the left and right edges, the rows the back and front edges do not cover.
    const int start = back ? s : 0;
    const int end = front ? gy - s : gy;
    if (left) {
        for (int i = 0; i < gy; i += t) {
            // With w = 33 and s = 1 the first round gives (1, 0, 66), (1, 66, 34) and (34, 66,
            // 67). Border vertex 33, which the coarser neighbour does not have, is not used.
            add(out, i * w + s, i * w, (i + t) * w);
            add(out, i * w + s, (i + t) * w, (i + s) * w + s);
            add(out, (i + s) * w + s, (i + t) * w, (i + t) * w + s);
        }
    } else {
        for (int i = start; i < end; i += s) {
            add(out, i * w + s, i * w, (i + s) * w);
            add(out, i * w + s, (i + s) * w, (i + s) * w + s);
        }
    }
    if (right) {
        for (int i = 0; i < gy; i += t) {
            // A fan around the upper border vertex: for gx = 32 and s = 1 it gives (32, 31, 64),
            // (32, 64, 97) and (32, 97, 98), passing over vertex 65.
            add(out, i * w + gx, i * w + gx - s, (i + s) * w + gx - s);
            add(out, i * w + gx, (i + s) * w + gx - s, (i + t) * w + gx - s);
            add(out, i * w + gx, (i + t) * w + gx - s, (i + t) * w + gx);
        }
    } else {
        for (int i = start; i < end; i += s) {
            add(out, i * w + gx, i * w + gx - s, (i + s) * w + gx - s);
            add(out, i * w + gx, (i + s) * w + gx - s, (i + s) * w + gx);
        }
    }
    const int last = (gy - s) * w; // first vertex of the row before the front edge
    if (front) {
        for (int i = 0; i < gx; i += t) {
            // For 32 x 32 cells at level 0, last is 1023 and the first round is (1023, 1056,
            // 1024), (1024, 1056, 1058), (1024, 1058, 1025), without vertex 1057.
            add(out, last + i, gy * w + i, last + i + s);
            add(out, last + i + s, gy * w + i, gy * w + i + t);
            add(out, last + i + s, gy * w + i + t, last + i + t);
        }
    } else {
        // Leaves out both corner cells, which the left and right edges cover when this edge is not
        // stitched; the plain back edge does the same.
        for (int i = s; i < gx - s; i += s) {
            add(out, last + i, gy * w + i, last + i + s);
            add(out, last + i + s, gy * w + i, gy * w + i + s);
        }
    }
    if (back) {
        for (int i = 0; i < gx; i += t) {
            add(out, i, s * w + i, s * w + i + s);
            add(out, i, s * w + i + s, i + t);
            add(out, i + t, s * w + i + s, s * w + i + t);
        }
    } else {
        for (int i = s; i < gx - s; i += s) {
            add(out, i, s * w + i, s * w + i + s);
            add(out, i, s * w + i + s, i + s);
        }
    }
}

void skirtIndices(std::vector<std::uint16_t>& out, int gx, int gy, int lod, const int skirtOffsets[4])
{
    const int w = gx + 1;
    const int s = 1 << lod;
    out.clear();
    grid(out, w, s, 0, gy, 0, gx);
    // The first vertex after the grid, where generate() puts the right skirt, so skirtOffsets[0]
    // is not read.
    const int b0 = w * (gy + 1);
    const int o1 = skirtOffsets[1];
    const int o2 = skirtOffsets[2];
    const int o3 = skirtOffsets[3];
    for (int i = 0; i < gy; i += s) {
        // Skirts have a vertex for every cell, and a coarser level takes each s-th of them, so one
        // vertex buffer serves all levels. The corner order differs from side to side so that,
        // with x growing by column and z by row, each strip faces outwards.
        add(out, i * w + gx, (i + s) * w + gx, b0 + i);
        add(out, b0 + i, (i + s) * w + gx, b0 + i + s);
    }
    for (int i = 0; i < gx; i += s) {
        add(out, gy * w + i, o1 + i, gy * w + i + s);
        add(out, gy * w + i + s, o1 + i, o1 + i + s);
    }
    for (int i = 0; i < gy; i += s) {
        add(out, i * w, o2 + i, (i + s) * w);
        add(out, (i + s) * w, o2 + i, o2 + i + s);
    }
    for (int i = 0; i < gx; i += s) {
        add(out, i + s, o3 + i, i);
        add(out, o3 + i + s, o3 + i, i + s);
    }
}

} // namespace terrain

// ---------------------------------------------------------------- shared index buffers

namespace {

// Makes a buffer that is filled once and then kept by a cache entry. It stays bound as the element
// buffer, which does no harm because draw() binds its own afterwards.
Terrain::ChunkIndices upload(const std::vector<std::uint16_t>& indices)
{
    Terrain::ChunkIndices result;
    glGenBuffers(1, &result._indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, result._indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    // The count is held in 16 bits, so a list may have at most 65535 indices.
    result._size = static_cast<std::uint16_t>(indices.size());
    return result;
}

} // namespace

Terrain::ChunkIndices Terrain::lookForIndicesLod(const int key[5], bool* found) const
{
    // The key holds levels but no cell counts, so a hit is right only while all chunks of the
    // terrain have the same size.
    for (const ChunkLodIndices& entry : _lodIndicesCache) {
        if (std::equal(key, key + 5, entry._relativeLod)) {
            *found = true;
            return entry._chunkIndices;
        }
    }
    *found = false;
    return ChunkIndices();
}

Terrain::ChunkIndices Terrain::insertIndicesLod(const int key[5], const std::vector<std::uint16_t>& indices)
{
    ChunkLodIndices entry;
    std::copy(key, key + 5, entry._relativeLod);
    entry._chunkIndices = upload(indices);
    // Nothing checks for an equal key here: callers look it up first, otherwise the same pattern
    // would be stored twice. The returned copy names the same GL buffer as the entry.
    _lodIndicesCache.push_back(entry);
    return entry._chunkIndices;
}

Terrain::ChunkIndices Terrain::lookForIndicesLodSkirt(int selfLod, bool* found) const
{
    // Holds one entry per level at most, as long as updateIndicesSkirt() looks before it inserts.
    for (const ChunkLodIndicesSkirt& entry : _lodIndicesSkirtCache) {
        if (entry._selfLod == selfLod) {
            *found = true;
            return entry._chunkIndices;
        }
    }
    *found = false;
    return ChunkIndices();
}

Terrain::ChunkIndices Terrain::insertIndicesLodSkirt(int selfLod, const std::vector<std::uint16_t>& indices)
{
    ChunkLodIndicesSkirt entry;
    entry._selfLod = selfLod;
    entry._chunkIndices = upload(indices);
    _lodIndicesSkirtCache.push_back(entry);
    return entry._chunkIndices;
}

} // namespace ge
