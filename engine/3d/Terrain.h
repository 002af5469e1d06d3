#pragma once
// A height-field landscape. A grey-scale height map gives one vertex per
// pixel; the grid is cut into square chunks, each drawn at a level of detail
// that follows its distance from the camera, held in a quad tree that the
// camera's frustum culls, and textured with one image or with up to four
// tiled detail maps blended by an alpha map (and an optional light map).
//
// Chunks of different detail are joined either by skirts hanging below every
// chunk edge or by stitching a finer chunk's border to its coarser
// neighbour. Index lists depend only on the chunk size and the levels
// involved, so one GL buffer serves every chunk of the same case.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/3d/AABB.h"
#include "engine/foundation/Geometry.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderState.h"
#include "engine/scene/Node.h"

namespace ge {

class Camera;
class Image;
class Texture2D;

class Terrain : public Node {
public:
    static constexpr int kMaxChunksPerSide = 256;
    // Height-map pixels (grid vertices): 2049 x 2049 at most.
    static constexpr long long kMaxGridVertices = 2049LL * 2049LL;
    static constexpr int kDetailMapCount = 4;
    static constexpr int kLodCount = 4;

    struct DetailMap {
        DetailMap() = default;
        DetailMap(const std::string& src, float size = 35.0f) : _detailMapSrc(src), _detailMapSize(size) {}
        std::string _detailMapSrc;
        float _detailMapSize = 35.0f; // repeats across the terrain
    };

    struct TerrainData {
        TerrainData() = default;
        // A single-texture terrain.
        TerrainData(const std::string& heightMap, const std::string& texture, const Size& chunkSize = Size(32, 32),
                    float mapHeight = 2.0f, float mapScale = 0.1f);
        // Up to four detail maps blended by an alpha map.
        TerrainData(const std::string& heightMap, const std::string& alphaMap, const DetailMap* detailMaps,
                    int detailMapAmount, const Size& chunkSize = Size(32, 32), float mapHeight = 2.0f,
                    float mapScale = 0.1f);

        Size _chunkSize; // in grid cells
        std::string _heightMapSrc;
        std::string _alphaMapSrc; // empty for a single-texture terrain
        DetailMap _detailMaps[kDetailMapCount];
        float _mapHeight = 2.0f; // pixel 0 lies at -half of it, 255 at +half
        float _mapScale = 0.1f; // distance between neighbouring vertices
        int _detailMapAmount = 0;
        float _skirtHeightRatio = 1.0f;
    };

    enum class CrackFixMode : std::int32_t {
        SKIRT = 0,
        STITCH = 1,
    };

    struct TerrainVertex {
        Vec3 _position;
        Vec2 _texcoord;
        Vec3 _normal;
    };

    struct ChunkIndices {
        std::uint32_t _indices = 0; // GL element buffer
        std::uint16_t _size = 0;
    };

    // Null (logged) when the height map is missing, of an unusable size or
    // format, or does not divide into a bounded grid of chunks.
    static Terrain* create(const TerrainData& data, CrackFixMode mode = CrackFixMode::SKIRT);

    bool initWithTerrainData(const TerrainData& data, CrackFixMode mode);
    bool initHeightMap(const std::string& heightMap);

    // Pixel height in the map's units; 0 outside the map.
    float getImageHeight(int pixelX, int pixelY) const;
    // Bilinear height under the world point (x, z) times the node's y scale;
    // 0 (and a zero normal) outside the terrain.
    float getHeight(float x, float z, Vec3* normal = nullptr) const;
    float getHeight(const Vec2& pos, Vec3* normal = nullptr) const { return getHeight(pos.x, pos.y, normal); }
    Vec3 getNormal(int pixelX, int pixelY) const;
    // World (x, z) to fractional pixel coordinates.
    Vec2 convertToTerrainSpace(const Vec2& worldSpace) const;
    // The y of every grid vertex, row by row.
    std::vector<float> getHeightData() const;
    float getMinHeight() const { return _minHeight; }
    float getMaxHeight() const { return _maxHeight; }
    Size getTerrainSize() const { return Size(static_cast<float>(_imageWidth), static_cast<float>(_imageHeight)); }
    // Rebuilds the grid, chunks and quad tree from another height map; false
    // (and an empty terrain) when it cannot be used.
    bool resetHeightMap(const std::string& heightMap);
    void setSkirtHeightRatio(float ratio) { _skirtRatio = ratio; }

    // Level-of-detail distances in world units.
    void setLODDistance(float lod1, float lod2, float lod3);
    void setLightMap(const std::string& fileName);
    void setLightDir(const Vec3& lightDir) { _lightDir = lightDir; }
    void setAlphaMap(Texture2D* texture);
    // Clamped to the four maps there are.
    void setMaxDetailMapAmount(int count);
    void setDrawWire(bool drawWire) { _isDrawWire = drawWire; }
    void setIsEnableFrustumCull(bool enabled) { _isEnableFrustumCull = enabled; }
    // Uploads everything again after the GL context was lost.
    void reload();

    void onEnter() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    // For tests and tools: the chunk grid and the levels chosen at the last draw.
    int getChunkRows() const { return _chunkRows; }
    int getChunkColumns() const { return _chunkColumns; }
    int getChunkLod(int row, int column) const;
    const AABB* getChunkBox(int row, int column) const;
    std::size_t getChunkVertexCount(int row, int column) const;
    // Distinct index buffers made so far (stitch cases plus skirt levels).
    std::size_t getIndexBufferCount() const { return _lodIndicesCache.size() + _lodIndicesSkirtCache.size(); }
    // Chunks drawn at the last draw.
    int getDrawnChunkCount() const { return _drawnChunks; }
    // The highest level any chunk gets (chunk sizes not divisible by 8
    // cannot step that coarsely).
    int getMaxLod() const { return _maxLod; }

    Terrain();
    ~Terrain() override;

private:
    struct Chunk;
    struct QuadTree;
    struct ChunkLodIndices {
        int _relativeLod[5]; // left, right, back, front neighbours' levels (-1: none), own level
        ChunkIndices _chunkIndices;
    };
    struct ChunkLodIndicesSkirt {
        int _selfLod;
        ChunkIndices _chunkIndices;
    };

    bool initTextures();
    bool initProperties();
    void cacheShaderLocations();
    void onDraw(const Mat4& transform, std::uint32_t flags);
    void updateChunkLods(const Vec3& cameraPosition);
    void releaseGrid();
    // One vertex of the full grid (position, texture coordinate, normal),
    // computed from the height map.
    TerrainVertex gridVertex(int column, int row) const;
    Vec3 gridPosition(int column, int row) const;
    void releaseTextures();
    Texture2D* loadTexture(const std::string& path, bool mipmaps, std::uint32_t wrap);
    Chunk* chunkAt(int row, int column) const;
    // Origin corner and extent of the terrain in world x and z.
    void worldFrame(float* ox, float* oz, float* ex, float* ez) const;

    ChunkIndices lookForIndicesLod(const int key[5], bool* found) const;
    ChunkIndices insertIndicesLod(const int key[5], const std::vector<std::uint16_t>& indices);
    ChunkIndices lookForIndicesLodSkirt(int selfLod, bool* found) const;
    ChunkIndices insertIndicesLodSkirt(int selfLod, const std::vector<std::uint16_t>& indices);

    std::vector<ChunkLodIndices> _lodIndicesCache;
    std::vector<ChunkLodIndicesSkirt> _lodIndicesSkirtCache;
    Mat4 _cameraMatrix;
    bool _isCameraViewChanged = true;
    TerrainData _terrainData;
    bool _isDrawWire = false;
    float _lodDistance[3] = {64, 128, 196};
    Texture2D* _detailMapTextures[kDetailMapCount] = {nullptr, nullptr, nullptr, nullptr}; // retained
    Texture2D* _alphaMap = nullptr; // retained
    Texture2D* _lightMap = nullptr; // retained
    Vec3 _lightDir{-1.0f, -1.0f, 0.0f};
    CustomCommand _customCommand;
    std::unique_ptr<QuadTree> _quadRoot;
    std::vector<std::unique_ptr<Chunk>> _chunks; // row by row
    int _chunkRows = 0;
    int _chunkColumns = 0;
    int _imageWidth = 0;
    int _imageHeight = 0;
    Size _chunkSize;
    bool _isEnableFrustumCull = true;
    int _maxDetailMapValue = 0;
    Image* _heightMapImage = nullptr; // retained
    int _heightStride = 1;
    Mat4 _terrainModelMatrix;
    int _positionLocation = -1;
    int _texcoordLocation = -1;
    int _normalLocation = -1;
    float _maxHeight = 0.0f;
    float _minHeight = 0.0f;
    CrackFixMode _crackFixMode = CrackFixMode::SKIRT;
    float _skirtRatio = 1.0f;
    int _skirtVerticesOffset[4] = {0, 0, 0, 0};
    int _maxLod = kLodCount - 1;
    int _drawnChunks = 0;
    int _detailMapLocation[kDetailMapCount] = {-1, -1, -1, -1};
    int _alphaMapLocation = -1;
    int _alphaIsHasAlphaMapLocation = -1;
    int _lightMapCheckLocation = -1;
    int _lightMapLocation = -1;
    int _detailMapSizeLocation[kDetailMapCount] = {-1, -1, -1, -1};
    int _lightDirLocation = -1;
    RenderState::StateBlock* _stateBlock = nullptr; // retained

    friend struct Chunk;
    friend struct QuadTree;
};

} // namespace ge
