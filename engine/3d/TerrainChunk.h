#pragma once
// The terrain's own parts (only its sources include this): a chunk of the
// grid with its level-of-detail state, and the quad tree over the chunks.
#include "engine/3d/Terrain.h"

namespace ge {

struct Terrain::Chunk {
    explicit Chunk(Terrain* terrain, int row, int column);
    ~Chunk();
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // Vertices of a chunk of gx x gy cells (with skirts where they hang), and
    // the most indices its level lod can take.
    static std::size_t vertexCount(int gx, int gy, CrackFixMode mode);
    static std::size_t indexCapacity(int gx, int gy, int lod);
    // What one such chunk holds once built and drawn: itself, its vertices,
    // their GL buffer and (stitched) their copy smoothed for its level, and
    // the index list of every level.
    static std::uint64_t bytes(int gx, int gy, CrackFixMode mode);

    // Copies its part of the grid (plus skirts), computes its box and uploads.
    void generate();
    // A new vertex buffer; the next draw prepares vertices and indices.
    void uploadVertices();
    void computeSlope();
    void draw();
    void updateVerticesForLod();
    void updateIndicesStitch();
    void updateIndicesSkirt();

    // Grid cells per side, and the vertex (r, c) of the chunk's own grid.
    int cellsX() const { return static_cast<int>(_size.width); }
    int cellsY() const { return static_cast<int>(_size.height); }

    std::vector<TerrainVertex> _originalVertices;
    std::uint32_t _vbo = 0;
    ChunkIndices _chunkIndices;
    std::vector<std::uint16_t> _lod[kLodCount];
    AABB _aabb;
    int _currentLod = 0;
    int _oldLod = -1;
    int _neighborOldLod[5] = {-1, -1, -1, -1, -1};
    Chunk* _left = nullptr;
    Chunk* _right = nullptr;
    Chunk* _front = nullptr; // next row
    Chunk* _back = nullptr; // previous row
    QuadTree* _parent = nullptr;
    int _posX; // column
    int _posY; // row
    Terrain* _terrain;
    Size _size;
    float _slope = 0.0f;
    std::vector<TerrainVertex> _currentVertices; // heights smoothed for the level
};

// A node over a rectangle of whole chunks; a leaf holds exactly one.
struct Terrain::QuadTree {
    QuadTree(Terrain* terrain, int firstColumn, int firstRow, int columns, int rows, QuadTree* parent);

    void draw();
    void resetNeedDraw(bool value);
    void cullByCamera(const Camera* camera);
    void updateAABB(const Mat4& worldTransform);

    std::unique_ptr<QuadTree> _tl, _tr, _bl, _br;
    bool _isTerminal = false;
    Chunk* _chunk = nullptr;
    int _posX, _posY, _height, _width; // in pixels
    QuadTree* _parent;
    AABB _localAABB;
    AABB _worldSpaceAABB;
    Terrain* _terrain;
    bool _needDraw = true;
};

namespace terrain {

// The chunk's vertices for a level: at levels 2 and 3 of a steep chunk
// (|slope| > 1.2) every inner vertex of the level's grid takes the weighted
// mean of the window around it; the border keeps its heights.
void smoothForLod(const std::vector<Terrain::TerrainVertex>& original, std::vector<Terrain::TerrainVertex>& out, int gx,
                  int gy, int lod, float slope);

// Index patterns of a chunk of gx x gy cells at a level of detail (vertex
// (r, c) at r x (gx + 1) + c), three indices a triangle.
// Stitched: coarser holds whether the left, right, back and front neighbours
// are coarser; the finer border is re-triangulated to their vertices.
void stitchIndices(std::vector<std::uint16_t>& out, int gx, int gy, int lod, const bool coarser[4]);
// The full grid, then the right, front, left and back skirts, whose strips
// start at the vertex offsets given (the right one right after the grid).
void skirtIndices(std::vector<std::uint16_t>& out, int gx, int gy, int lod, const int skirtOffsets[4]);

} // namespace terrain
} // namespace ge
