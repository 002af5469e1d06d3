/*
 * Turns a grey-scale height map into a grid of chunks and draws them at levels that follow the
 * camera. initHeightMap checks the image and its cost, then builds chunks, neighbour links and
 * quad tree in that order; a refused map leaves the terrain empty. Entering the scene refreshes
 * the tree's world boxes and looks up the shader locations, which drawing then relies on. Each
 * draw queues one command, and onDraw binds the state and textures, picks levels and culls when
 * the view changed, then walks the tree. Height queries read the image itself and need no GL.
 */
#include "engine/3d/Terrain.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/3d/TerrainChunk.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"

namespace ge {

namespace {

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. One counts
// as a power of two; zero and negative numbers are rejected first.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Bytes per pixel of the formats a height map can be read from (the first
// byte of each pixel is its height); 0 for the others.
int heightStride(PixelFormat format)
{
    // A stride of 0 makes initHeightMap refuse the image, so a format added here must keep its
    // height in the first byte of an 8-bit channel.
    switch (format) {
    case PixelFormat::BGRA8888:
    case PixelFormat::RGBA8888: return 4;
    case PixelFormat::RGB888: return 3;
    case PixelFormat::AI88: return 2;
    case PixelFormat::A8:
    case PixelFormat::I8: return 1;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- description

Terrain::TerrainData::TerrainData(const std::string& heightMap, const std::string& texture, const Size& chunkSize,
                                  float mapHeight, float mapScale)
    : _chunkSize(chunkSize), _heightMapSrc(heightMap), _mapHeight(mapHeight), _mapScale(mapScale)
{
    // The alpha map path stays empty and the amount stays 0; initTextures takes the empty path as
    // the sign to load slot 0 alone.
    _detailMaps[0]._detailMapSrc = texture;
}

Terrain::TerrainData::TerrainData(const std::string& heightMap, const std::string& alphaMap,
                                  const DetailMap* detailMaps, int detailMapAmount, const Size& chunkSize,
                                  float mapHeight, float mapScale)
    : _chunkSize(chunkSize),
      _heightMapSrc(heightMap),
      _alphaMapSrc(alphaMap),
      _mapHeight(mapHeight),
      _mapScale(mapScale),
      _detailMapAmount(std::clamp(detailMapAmount, 0, kDetailMapCount))
{
    // A null array leaves the default maps, whose empty paths make loadTexture return null. The
    // amount was clamped above, so the loop stays inside the four slots.
    for (int i = 0; detailMaps && i < _detailMapAmount; ++i)
        _detailMaps[i] = detailMaps[i];
}

// ---------------------------------------------------------------- creation

Terrain::Terrain()
{
    // The terrain holds its own reference to the block until the destructor, and every later use
    // checks for null.
    _stateBlock = RenderState::StateBlock::create();
    if (_stateBlock)
        _stateBlock->retain();
    _customCommand.set3D(true);
    _customCommand.setTransparent(false);
}

Terrain::~Terrain()
{
    // The grid goes first, while the rest of the terrain is still whole, since chunks and tree
    // nodes keep plain pointers back to it.
    releaseGrid();
    releaseTextures();
    if (_lightMap)
        _lightMap->release();
    if (_stateBlock)
        _stateBlock->release();
    // Index buffers belong to the terrain and not to a chunk, because chunks of the same case
    // share them. Deleting them needs the GL context to be current.
    for (const auto& entry : _lodIndicesCache)
        glDeleteBuffers(1, &entry._chunkIndices._indices);
    for (const auto& entry : _lodIndicesSkirtCache)
        glDeleteBuffers(1, &entry._chunkIndices._indices);
}

Terrain* Terrain::create(const TerrainData& data, CrackFixMode mode)
{
    return createNode<Terrain>([&](Terrain* t) { return t->initWithTerrainData(data, mode); });
}

// The result tells only whether the height map was usable. Textures and drawing state are set up
// either way, and onDraw draws nothing while there is no quad tree.
bool Terrain::initWithTerrainData(const TerrainData& data, CrackFixMode mode)
{
    // The height map, the chunks it makes and every map the textures name are one load.
    LoadBudget::Use load;
    _skirtRatio = data._skirtHeightRatio;
    _terrainData = data;
    // The description comes from scripts: four maps at most.
    _terrainData._detailMapAmount = std::clamp(_terrainData._detailMapAmount, 0, kDetailMapCount);
    // The mode and the chunk size must be stored before initHeightMap, which uses both to count
    // the memory the chunks will take.
    _crackFixMode = mode;
    _isCameraViewChanged = true;
    _chunkSize = data._chunkSize;
    const bool ok = initHeightMap(data._heightMapSrc);
    initTextures();
    initProperties();
    return ok;
}

// Returns the terrain to its empty state: with no rows, columns or image size, chunkAt gives null
// and getImageHeight gives 0. Tree and chunks point at each other, so they are dropped together.
void Terrain::releaseGrid()
{
    _quadRoot.reset();
    _chunks.clear();
    _chunkRows = _chunkColumns = 0;
    if (_heightMapImage) {
        _heightMapImage->release();
        _heightMapImage = nullptr;
    }
    _imageWidth = _imageHeight = 0;
}

bool Terrain::initHeightMap(const std::string& heightMap)
{
    // The old grid goes before the new file is looked at, so every failure below leaves an empty
    // terrain and not the previous one. Until the image is stored in the member, each early return
    // has to release it.
    releaseGrid();
    LoadBudget::Use load;
    const std::uint64_t refusals = LoadBudget::refusals();
    auto* image = new (std::nothrow) Image();
    if (!image)
        return false;
    if (!image->initWithImageFile(heightMap)) {
        // A map the load's limits cut has been named with the limit.
        if (LoadBudget::refusals() == refusals)
            log("Terrain: cannot read the height map \"%s\"", heightMap.c_str());
        image->release();
        return false;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    const int stride = heightStride(image->getRenderFormat());
    // Both sides must follow the same rule: 128 x 128 and 129 x 129 pass, 128 x 129 does not.
    const bool sized =
        (isPowerOfTwo(width) && isPowerOfTwo(height)) || (isPowerOfTwo(width - 1) && isPowerOfTwo(height - 1));
    // The length check is what lets getImageHeight index the pixels without looking at the buffer
    // size again.
    if (!sized || stride == 0 || image->getDataLen() < static_cast<std::int64_t>(width) * height * stride) {
        log("Terrain: the height map \"%s\" (%d x %d) needs a power-of-two size (or one more) on both sides "
            "and 8-bit channels",
            heightMap.c_str(), width, height);
        image->release();
        return false;
    }
    const float cw = _chunkSize.width;
    const float ch = _chunkSize.height;
    // Range first, on the floats (NaN fails too): only then are the casts defined.
    const bool chunkInRange = cw >= 1 && ch >= 1 && cw <= width && ch <= height;
    const int cellsX = chunkInRange ? static_cast<int>(cw) : 0;
    const int cellsY = chunkInRange ? static_cast<int>(ch) : 0;
    // 16-bit indices: the largest index list (level 0 with every skirt) must fit.
    const long vertices = (cellsX + 1L) * (cellsY + 1L) + 2L * (cellsX + 1L) + 2L * (cellsY + 1L);
    // Chunks of 64 x 64 cells need 65 * 65 * 6 + 384 + 384 = 26118 indices and fit; 128 x 128
    // needs 99846 for the cells alone and is refused. The list length is kept in 16 bits too,
    // hence 65535 here, while 65536 vertices are still numbered 0 to 65535.
    const long indices = (cellsX + 1L) * (cellsY + 1L) * 6 + cellsY * 6L + cellsX * 6L;
    // The comparison with the cast values turns down fractional sizes: 32.5 becomes 32 and no
    // longer matches.
    if (!chunkInRange || cw != static_cast<float>(cellsX) || ch != static_cast<float>(cellsY) || vertices > 65536 ||
        indices > 65535) {
        log("Terrain: chunks of %g x %g cells do not fit the height map \"%s\" (%d x %d) or 16-bit indices", cw, ch,
            heightMap.c_str(), width, height);
        image->release();
        return false;
    }
    // Whole division drops the extra pixel of a power-of-two-plus-one map: 129 pixels with 32
    // cells give 4 chunks, whose 128 cells use all 129 vertices.
    const int rows = height / cellsY;
    const int columns = width / cellsX;
    if (rows > kMaxChunksPerSide || columns > kMaxChunksPerSide) {
        log("Terrain: %d x %d chunks exceed %d a side", columns, rows, kMaxChunksPerSide);
        image->release();
        return false;
    }
    // The chunks keep the grid's vertices, and their GL buffers again: a few
    // kilobytes of image must not ask for gigabytes.
    if (static_cast<long long>(width) * height > kMaxGridVertices) {
        log("Terrain: the height map \"%s\" (%d x %d) has more than %lld vertices", heightMap.c_str(), width, height,
            static_cast<long long>(kMaxGridVertices));
        image->release();
        return false;
    }
    // What the chunks below will hold, counted before any is made: a few
    // bytes of height map make thousands of them.
    if (!load->take(LoadBudget::Kind::Bytes,
                    std::uint64_t(rows) * columns * Chunk::bytes(cellsX, cellsY, _crackFixMode), heightMap)) {
        image->release();
        return false;
    }
    // From here the member owns the image's one reference and releaseGrid gives it back. The
    // stride and size must be set before any height is read.
    _heightMapImage = image;
    _heightStride = stride;
    _imageWidth = width;
    _imageHeight = height;
    // The coarsest level whose step divides the chunk: stitching joins a
    // chunk to a neighbour one level coarser with a step twice its own.
    _maxLod = 0;
    // Level n steps 2^n cells, and 2 << _maxLod is the step of the next level. With 32 cells the
    // tests by 2, 4 and 8 pass and the result is 3; with 12 cells the test by 8 fails and it stays
    // 2.
    while (_maxLod < kLodCount - 1 && cellsX % (2 << _maxLod) == 0 && cellsY % (2 << _maxLod) == 0)
        ++_maxLod;

    // The grid is not kept whole: each chunk builds its own vertices from the
    // image (gridVertex), so the only full-size copy is the image itself.
    _maxHeight = -99999.0f;
    _minHeight = 99999.0f;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const float h = getImageHeight(j, i);
            _maxHeight = std::max(_maxHeight, h);
            _minHeight = std::min(_minHeight, h);
        }
    }

    _chunkRows = rows;
    _chunkColumns = columns;
    _chunks.reserve(static_cast<std::size_t>(rows) * columns);
    // Row by row, because chunkAt finds a chunk at row * columns + column.
    for (int m = 0; m < rows; ++m)
        for (int n = 0; n < columns; ++n)
            _chunks.push_back(std::make_unique<Chunk>(this, m, n));
    // A second pass, so that the right and front neighbours exist when they are linked. At the
    // border of the grid chunkAt returns null, which marks a side without a neighbour.
    for (int m = 0; m < rows; ++m) {
        for (int n = 0; n < columns; ++n) {
            Chunk* c = chunkAt(m, n);
            c->_left = chunkAt(m, n - 1);
            c->_right = chunkAt(m, n + 1);
            c->_back = chunkAt(m - 1, n);
            c->_front = chunkAt(m + 1, n);
            c->generate();
        }
    }
    // The tree comes after generate() because its leaves copy the chunks' boxes when they are
    // built, and they also set each chunk's _parent.
    _quadRoot = std::make_unique<QuadTree>(this, 0, 0, columns, rows, nullptr);
    // Every successful load sets the distances afresh, 32, 64 and 96 for chunks 32 cells wide, so
    // values given through setLODDistance must be set again after resetHeightMap.
    setLODDistance(cw, 2 * cw, 3 * cw);
    return true;
}

bool Terrain::resetHeightMap(const std::string& heightMap)
{
    // The new chunks have no level chosen for the camera yet; the flag makes the next draw choose
    // levels and cull even if the camera stands still.
    _isCameraViewChanged = true;
    return initHeightMap(heightMap);
}

// Null outside the grid is relied on: neighbour links at the border, and the queries below, pass
// any row and column without checking first.
Terrain::Chunk* Terrain::chunkAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= _chunkRows || column >= _chunkColumns)
        return nullptr;
    return _chunks[static_cast<std::size_t>(row) * _chunkColumns + column].get();
}

int Terrain::getChunkLod(int row, int column) const
{
    const Chunk* c = chunkAt(row, column);
    return c ? c->_currentLod : -1;
}

const AABB* Terrain::getChunkBox(int row, int column) const
{
    const Chunk* c = chunkAt(row, column);
    return c ? &c->_aabb : nullptr;
}

std::size_t Terrain::getChunkVertexCount(int row, int column) const
{
    const Chunk* c = chunkAt(row, column);
    return c ? c->_originalVertices.size() : 0;
}

// ---------------------------------------------------------------- queries

float Terrain::getImageHeight(int x, int y) const
{
    if (!_heightMapImage || x < 0 || y < 0 || x >= _imageWidth || y >= _imageHeight)
        return 0.0f;
    // Rows are packed without padding, so the pixel offset is y * width + x, scaled by the bytes
    // per pixel.
    const unsigned char value =
        _heightMapImage->getData()[(static_cast<std::size_t>(y) * _imageWidth + x) * _heightStride];
    const double mapHeight = _terrainData._mapHeight;
    // With a map height of 2, byte 0 gives -1, byte 51 gives 0.2 * 2 - 1 = -0.6 and byte 255 gives
    // 1. The 0 returned outside the map is therefore the middle height, not the lowest.
    return static_cast<float>(value / 255.0 * mapHeight - 0.5 * mapHeight);
}

void Terrain::worldFrame(float* ox, float* oz, float* ex, float* ez) const
{
    const Mat4 world = getNodeToWorldTransform();
    const float scale = _terrainData._mapScale;
    // The origin has w = 1 and takes the node's translation; the extent has w = 0 and takes only
    // its rotation and scale. A map 128 wide at scale 0.1 starts at -6.4 and extends 12.8 before
    // the node's transform.
    Vec4 origin(-scale * _imageWidth * 0.5f, 0.0f, -scale * _imageHeight * 0.5f, 1.0f);
    Vec4 extent(_imageWidth * scale, 0.0f, _imageHeight * scale, 0.0f);
    world.transformVector(&origin);
    world.transformVector(&extent);
    *ox = origin.x;
    *oz = origin.z;
    *ex = extent.x;
    *ez = extent.z;
}

Vec2 Terrain::convertToTerrainSpace(const Vec2& worldSpace) const
{
    float ox, oz, ex, ez;
    worldFrame(&ox, &oz, &ex, &ez);
    // The second component of the 2D point is world z. For an untransformed node with 128 pixels
    // at scale 0.1, world x 0 gives (0 + 6.4) / 12.8 * 128 = pixel 64.
    return Vec2((worldSpace.x - ox) / ex * _imageWidth, (worldSpace.y - oz) / ez * _imageHeight);
}

float Terrain::getHeight(float x, float z, Vec3* normal) const
{
    // The last column and row are excluded, since the interpolation needs the pixel after the one
    // the point falls in.
    const Vec2 p = convertToTerrainSpace(Vec2(x, z));
    // Written so that NaN coordinates fall outside too.
    if (!(p.x < _imageWidth - 1 && p.y < _imageHeight - 1 && p.x >= 0 && p.y >= 0)) {
        if (normal)
            normal->setZero();
        return 0.0f;
    }
    const int i = static_cast<int>(p.x);
    const int j = static_cast<int>(p.y);
    const float u = p.x - i;
    const float v = p.y - j;
    const float sy = getScaleY();
    const float a = getImageHeight(i, j) * sy;
    const float b = getImageHeight(i, j + 1) * sy;
    const float c = getImageHeight(i + 1, j) * sy;
    const float d = getImageHeight(i + 1, j + 1) * sy;
    if (normal) {
        normal->set(c - b, 2.0f, d - a);
        normal->normalize();
    }
    // The four weights add up to 1. For u = 0.25 and v = 0.5 they are 0.375 for a, 0.375 for b,
    // 0.125 for c and 0.125 for d.
    return (1 - u) * (1 - v) * a + (1 - u) * v * b + u * (1 - v) * c + u * v * d;
}

Vec3 Terrain::getNormal(int x, int y) const
{
    // Past the image every height is 0 and the normal points up; the
    // neighbours of the last int would not be ints.
    if (x < 0 || y < 0 || x >= _imageWidth || y >= _imageHeight)
        return Vec3(0.0f, 1.0f, 0.0f);
    const float sy = getScaleY();
    const float a = getImageHeight(x, y) * sy;
    const float b = getImageHeight(x, y + 1) * sy;
    const float c = getImageHeight(x + 1, y) * sy;
    const float d = getImageHeight(x + 1, y + 1) * sy;
    return Vec3(c - b, 2.0f, d - a).getNormalized();
}

// The value for pixel (x, y) lies at y * width + x; a terrain without a height map gives an empty
// list.
std::vector<float> Terrain::getHeightData() const
{
    std::vector<float> data;
    data.reserve(static_cast<std::size_t>(_imageWidth) * _imageHeight);
    for (int i = 0; i < _imageHeight; ++i)
        for (int j = 0; j < _imageWidth; ++j)
            data.push_back(getImageHeight(j, i));
    return data;
}

Vec3 Terrain::gridPosition(int column, int row) const
{
    const float scale = _terrainData._mapScale;
    // The halves are whole divisions on purpose of the sum: with 129 columns, column 64 lies at x
    // = 0 and the ends at -64 and +64 steps.
    return Vec3(column * scale - (_imageWidth / 2) * scale, getImageHeight(column, row),
                row * scale - (_imageHeight / 2) * scale);
}

// The result depends only on the image and the grid position, so two chunks that share a border
// get the same vertex there and no seam in the lighting.
Terrain::TerrainVertex Terrain::gridVertex(int column, int row) const
{
    TerrainVertex v;
    v._position = gridPosition(column, row);
    v._texcoord.set(static_cast<float>(static_cast<double>(column) / _imageWidth),
                    static_cast<float>(static_cast<double>(row) / _imageHeight));
    // The normal: the sum of the unit normals of the grid triangles at the
    // vertex. Cell (i, j) has the triangles (i, j) (i + 1, j) (i, j + 1) and
    // (i, j + 1) (i + 1, j) (i + 1, j + 1), as (row, column); the sum runs in
    // cell order.
    const auto add = [&](int i, int j, int triangle) {
        // Cells beyond the edge of the map add nothing, so a border vertex averages fewer
        // triangles; vertex (0, 0) has just one.
        if (i < 0 || j < 0 || i + 1 >= _imageHeight || j + 1 >= _imageWidth)
            return;
        // gridPosition takes the column first, hence (j, i). The corner order makes the cross
        // product point up for a positive map scale: the step along z crossed with the step along
        // x gives +y.
        const Vec3 corners[2][3] = {{gridPosition(j, i), gridPosition(j, i + 1), gridPosition(j + 1, i)},
                                    {gridPosition(j + 1, i), gridPosition(j, i + 1), gridPosition(j + 1, i + 1)}};
        const Vec3* t = corners[triangle];
        Vec3 n;
        Vec3::cross(t[1] - t[0], t[2] - t[0], &n);
        // Each normal is made unit length before it is added, so a steep, larger triangle weighs
        // no more than a flat one.
        n.normalize();
        v._normal += n;
    };
    // Six triangles meet at an inner vertex: one in the cell diagonally before it, two in each of
    // the cells sharing one side, and one in its own cell.
    add(row - 1, column - 1, 1);
    add(row - 1, column, 0);
    add(row - 1, column, 1);
    add(row, column - 1, 0);
    add(row, column - 1, 1);
    add(row, column, 0);
    v._normal.normalize();
    return v;
}

// ---------------------------------------------------------------- textures and drawing state

Texture2D* Terrain::loadTexture(const std::string& path, bool mipmaps, std::uint32_t wrap)
{
    // The returned texture carries one reference that passes to the caller, who stores it and
    // releases it later.
    LoadBudget::Use load;
    // A load already cut leaves the rest of its maps out.
    if (path.empty() || load->spent())
        return nullptr;
    const std::uint64_t refusals = LoadBudget::refusals();
    auto* image = new (std::nothrow) Image();
    if (!image)
        return nullptr;
    auto* texture = new (std::nothrow) Texture2D();
    if (!image->initWithImageFile(path)) {
        // A map the load's limits cut has been named with the limit.
        if (LoadBudget::refusals() == refusals)
            log("Terrain: cannot read the texture \"%s\"", path.c_str());
    } else if (texture) {
        // GL holds the pixels again, and a third more for the mipmaps it builds.
        const auto uploaded = static_cast<std::uint64_t>(std::max<std::int64_t>(image->getDataLen(), 0));
        // The smaller levels add 1/4 + 1/16 + ..., which tends to 1/3: a 1024 x 1024 RGBA image
        // counts 4194304 bytes plus 1398101.
        if (load->take(LoadBudget::Kind::Bytes, uploaded + (mipmaps ? uploaded / 3 : 0), path))
            texture->initWithImage(image);
    }
    image->release();
    if (!texture)
        return nullptr;
    // A texture whose image was unreadable or refused arrives here as well, so its name is checked
    // before mipmaps are built.
    if (mipmaps && texture->getName())
        texture->generateMipmap();
    // The mipmap filter is chosen only with mipmaps, since GL treats a texture as incomplete when
    // its filter needs levels that are not there.
    texture->setTexParameters(
        {static_cast<std::uint32_t>(mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR), GL_LINEAR, wrap, wrap});
    return texture;
}

// The pointers are cleared so that a second call releases nothing twice and onDraw binds texture 0
// for an empty slot.
void Terrain::releaseTextures()
{
    for (Texture2D*& texture : _detailMapTextures) {
        if (texture)
            texture->release();
        texture = nullptr;
    }
    if (_alphaMap)
        _alphaMap->release();
    _alphaMap = nullptr;
}

bool Terrain::initTextures()
{
    releaseTextures();
    // The alpha map covers the terrain once and is clamped, so its opposite edges do not blend
    // into each other; the detail maps are tiled and must repeat.
    if (!_terrainData._alphaMapSrc.empty()) {
        _alphaMap = loadTexture(_terrainData._alphaMapSrc, false, GL_CLAMP_TO_EDGE);
        for (int i = 0; i < _terrainData._detailMapAmount; ++i)
            _detailMapTextures[i] = loadTexture(_terrainData._detailMaps[i]._detailMapSrc, true, GL_REPEAT);
    } else {
        _detailMapTextures[0] = loadTexture(_terrainData._detailMaps[0]._detailMapSrc, true, GL_REPEAT);
    }
    // For a terrain built from a single texture this is 0, which does no harm: without an alpha
    // map slot 0 is handled on its own and the count is not read.
    _maxDetailMapValue = _terrainData._detailMapAmount;
    return true;
}

bool Terrain::initProperties()
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache ? cache->getGLProgram("Shader3DTerrain") : nullptr;
    // Without the program no state is set; getGLProgram is checked again before locations are
    // looked up and before anything is drawn.
    if (program)
        setGLProgramState(GLProgramState::create(program));
    if (_stateBlock) {
        _stateBlock->setBlend(false);
        _stateBlock->setDepthWrite(true);
        _stateBlock->setDepthTest(true);
        _stateBlock->setCullFace(true);
    }
    setDrawWire(false);
    setIsEnableFrustumCull(true);
    setAnchorPoint(Vec2(0, 0));
    return true;
}

void Terrain::setLODDistance(float lod1, float lod2, float lod3)
{
    _lodDistance[0] = lod1;
    _lodDistance[1] = lod2;
    _lodDistance[2] = lod3;
}

void Terrain::setLightMap(const std::string& fileName)
{
    if (_lightMap)
        _lightMap->release();
    // An empty path loads nothing, so it removes the light map and onDraw switches the shader's
    // light map check off.
    _lightMap = loadTexture(fileName, false, GL_REPEAT);
}

void Terrain::setAlphaMap(Texture2D* texture)
{
    // The new texture is retained before the old one is released, so passing the texture already
    // in use cannot free it in between. Null removes the alpha map and selects single-texture
    // drawing.
    if (texture)
        texture->retain();
    if (_alphaMap)
        _alphaMap->release();
    _alphaMap = texture;
}

void Terrain::setMaxDetailMapAmount(int count)
{
    // The count indexes four-element arrays and doubles as the range of texture units; units 4 and
    // 5 are taken by the alpha map and the light map.
    _maxDetailMapValue = std::clamp(count, 0, kDetailMapCount);
}

void Terrain::onEnter()
{
    Node::onEnter();
    _terrainModelMatrix = getNodeToWorldTransform();
    // Boxes built before the node entered the scene may hold another world transform, so they are
    // brought up to date with the matrix that onDraw compares against.
    if (_quadRoot)
        _quadRoot->updateAABB(_terrainModelMatrix);
    cacheShaderLocations();
}

// Which locations are looked up depends on the alpha map and the detail map count at this moment,
// so both should be settled before the node enters the scene.
void Terrain::cacheShaderLocations()
{
    GLProgram* program = getGLProgram();
    if (!program)
        return;
    _positionLocation = program->getAttribLocation("a_position");
    _texcoordLocation = program->getAttribLocation("a_texCoord");
    _normalLocation = program->getAttribLocation("a_normal");
    _alphaMapLocation = -1;
    // Unused slots are put back to -1, the location for which glUniform calls are silently
    // ignored.
    for (int i = 0; i < kDetailMapCount; ++i)
        _detailMapLocation[i] = _detailMapSizeLocation[i] = -1;
    _alphaIsHasAlphaMapLocation = program->getUniformLocation("u_has_alpha");
    _lightMapCheckLocation = program->getUniformLocation("u_has_light_map");
    char name[32];
    if (_alphaMap) {
        for (int i = 0; i < _maxDetailMapValue; ++i) {
            std::snprintf(name, sizeof(name), "u_texture%d", i);
            _detailMapLocation[i] = program->getUniformLocation(name);
            std::snprintf(name, sizeof(name), "u_detailSize[%d]", i);
            _detailMapSizeLocation[i] = program->getUniformLocation(name);
        }
        _alphaMapLocation = program->getUniformLocation("u_alphaMap");
    } else {
        _detailMapLocation[0] = program->getUniformLocation("u_texture0");
    }
    _lightMapLocation = program->getUniformLocation("u_lightMap");
    _lightDirLocation = program->getUniformLocation("u_lightDir");
}

void Terrain::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // The matrix is captured by value, because the caller's reference need not outlive this call.
    // The terrain itself is captured as a pointer and must still exist when the command runs.
    _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand, this);
}

void Terrain::onDraw(const Mat4& transform, std::uint32_t)
{
    // Cleared before the early return, so an empty terrain reports no drawn chunks instead of an
    // old count.
    _drawnChunks = 0;
    GLProgram* program = getGLProgram();
    if (!_quadRoot || !program)
        return;
    const Mat4 model = getNodeToWorldTransform();
    // The boxes are recomputed only when the node's matrix changed, as that visits the whole tree.
    // A bytewise difference between equal values, such as 0 and -0, costs just one extra update.
    if (std::memcmp(model.m, _terrainModelMatrix.m, sizeof(model.m)) != 0) {
        _terrainModelMatrix = model;
        _quadRoot->updateAABB(_terrainModelMatrix);
    }
    program->use();
    if (_stateBlock)
        _stateBlock->bind();
    std::uint32_t attribs = 0;
    // One bit per attribute array: locations 0, 1 and 2 give the mask 7. An attribute the program
    // lacks has location -1, which must not reach the shift.
    for (int location : {_positionLocation, _texcoordLocation, _normalLocation})
        if (location >= 0 && location < 32)
            attribs |= 1u << location;
    GL::enableVertexAttribs(attribs);
    program->setUniformsForBuiltins(transform);
    if (_glProgramState)
        _glProgramState->applyUniforms();
    program->setUniformLocationWith3f(_lightDirLocation, _lightDir.x, _lightDir.y, _lightDir.z);

    auto bind = [](int unit, Texture2D* texture) { GL::bindTexture2DN(unit, texture ? texture->getName() : 0); };
    if (!_alphaMap) {
        bind(0, _detailMapTextures[0]);
        program->setUniformLocationWith1i(_detailMapLocation[0], 0);
        program->setUniformLocationWith1i(_alphaIsHasAlphaMapLocation, 0);
    } else {
        // Detail map i uses texture unit i, at most 0 to 3, which leaves unit 4 free for the alpha
        // map below.
        for (int i = 0; i < _maxDetailMapValue; ++i) {
            bind(i, _detailMapTextures[i]);
            program->setUniformLocationWith1i(_detailMapLocation[i], i);
            program->setUniformLocationWith1f(_detailMapSizeLocation[i], _terrainData._detailMaps[i]._detailMapSize);
        }
        program->setUniformLocationWith1i(_alphaIsHasAlphaMapLocation, 1);
        bind(4, _alphaMap);
        program->setUniformLocationWith1i(_alphaMapLocation, 4);
    }
    if (_lightMap) {
        program->setUniformLocationWith1i(_lightMapCheckLocation, 1);
        bind(5, _lightMap);
        program->setUniformLocationWith1i(_lightMapLocation, 5);
    } else {
        program->setUniformLocationWith1i(_lightMapCheckLocation, 0);
    }

    const Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        camera = Camera::getDefaultCamera();
    if (camera) {
        const Mat4& view = camera->getViewMatrix();
        // Levels and visibility are kept from draw to draw, and a changed view matrix is one of
        // the things that asks for new ones.
        if (std::memcmp(view.m, _cameraMatrix.m, sizeof(view.m)) != 0) {
            _isCameraViewChanged = true;
            _cameraMatrix = view;
        }
    }
    if (_isCameraViewChanged && camera) {
        const Mat4 cameraToWorld = camera->getNodeToWorldTransform();
        // Elements 12 to 14 of the column-major matrix are its translation, here the camera's
        // position in the world.
        updateChunkLods(Vec3(cameraToWorld.m[12], cameraToWorld.m[13], cameraToWorld.m[14]));
        // Culling only ever clears flags, so all are set first; otherwise a chunk that once left
        // the view would stay hidden.
        _quadRoot->resetNeedDraw(true);
        if (_isEnableFrustumCull)
            _quadRoot->cullByCamera(camera);
    }
    _quadRoot->draw();
    _isCameraViewChanged = false;
    // Unbound so that later code passing client-side pointers does not have them read as offsets
    // into the terrain's buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GL::bindTexture2DN(0, 0);
}

void Terrain::updateChunkLods(const Vec3& cameraPosition)
{
    for (const auto& chunk : _chunks) {
        // _parent is the chunk's leaf, whose box is in world space like the camera position; the
        // chunk's own box is untransformed and serves only when there is no leaf.
        const Vec3 c = chunk->_parent ? chunk->_parent->_worldSpaceAABB.getCenter() : chunk->_aabb.getCenter();
        // Height is left out: a camera high above a chunk counts as near it.
        const float d = Vec2(c.x, c.z).distance(Vec2(cameraPosition.x, cameraPosition.z));
        int lod = kLodCount - 1;
        for (int k = 0; k < kLodCount - 1; ++k) {
            // The first distance not exceeded decides. With 32, 64 and 96, a chunk at 50 gets
            // level 1, one at 96 gets level 2 and one at 97 gets level 3, before the cap by
            // _maxLod.
            if (d <= _lodDistance[k]) {
                lod = k;
                break;
            }
        }
        chunk->_currentLod = std::min(lod, _maxLod);
    }
}

// Only GL objects are made again; the height map, chunk grid, boxes and quad tree are in ordinary
// memory and survive the loss of the context.
void Terrain::reload()
{
    const LoadBudget::Use load;
    for (const auto& chunk : _chunks)
        chunk->uploadVertices();
    initTextures();
    // The old buffers went with the lost context; deleting names that a new
    // context may have handed out again would delete live buffers.
    _lodIndicesCache.clear();
    _lodIndicesSkirtCache.clear();
}

// ---------------------------------------------------------------- quad tree

Terrain::QuadTree::QuadTree(Terrain* terrain, int firstColumn, int firstRow, int columns, int rows, QuadTree* parent)
    : _posX(firstColumn * static_cast<int>(terrain->_chunkSize.width)),
      _posY(firstRow * static_cast<int>(terrain->_chunkSize.height)),
      _height(rows * static_cast<int>(terrain->_chunkSize.height)),
      _width(columns * static_cast<int>(terrain->_chunkSize.width)),
      _parent(parent),
      _terrain(terrain)
{
    if (columns > 1 || rows > 1) {
        // Halves of whole chunks; a side of one chunk is not split.
        const int leftColumns = (columns + 1) / 2;
        // The first half takes the odd chunk: 5 columns by 3 rows split into 3 + 2 and 2 + 1. With
        // a single row the lower half has 0 rows, and those children stay null.
        const int topRows = (rows + 1) / 2;
        auto child = [&](int c0, int r0, int cs, int rs) -> std::unique_ptr<QuadTree> {
            if (cs <= 0 || rs <= 0)
                return nullptr;
            return std::make_unique<QuadTree>(terrain, c0, r0, cs, rs, this);
        };
        _tl = child(firstColumn, firstRow, leftColumns, topRows);
        _tr = child(firstColumn + leftColumns, firstRow, columns - leftColumns, topRows);
        _bl = child(firstColumn, firstRow + topRows, leftColumns, rows - topRows);
        _br = child(firstColumn + leftColumns, firstRow + topRows, columns - leftColumns, rows - topRows);
        // The children are complete once constructed, so a parent's box is the union of boxes that
        // are already final.
        for (const auto* c : {&_tl, &_tr, &_bl, &_br})
            if (*c)
                _localAABB.merge((*c)->_localAABB);
    } else {
        _isTerminal = true;
        // A leaf and its chunk are tied both ways: the leaf draws the chunk, and the chunk reads
        // the leaf's world box when its level is chosen.
        _chunk = terrain->chunkAt(firstRow, firstColumn);
        if (_chunk) {
            _localAABB = _chunk->_aabb;
            _chunk->_parent = this;
        }
    }
    _worldSpaceAABB = _localAABB;
    _worldSpaceAABB.transform(terrain->getNodeToWorldTransform());
}

void Terrain::QuadTree::draw()
{
    // A cleared flag ends the walk for the whole branch, so hidden parts of the terrain cost one
    // test.
    if (!_needDraw)
        return;
    if (_isTerminal) {
        if (_chunk) {
            _chunk->draw();
            ++_terrain->_drawnChunks;
        }
        return;
    }
    for (QuadTree* c : {_tl.get(), _tr.get(), _br.get(), _bl.get()})
        if (c)
            c->draw();
}

// Sets the flag on the whole branch, not just on this node, because draw tests it again at every
// level.
void Terrain::QuadTree::resetNeedDraw(bool value)
{
    _needDraw = value;
    for (QuadTree* c : {_tl.get(), _tr.get(), _bl.get(), _br.get()})
        if (c)
            c->resetNeedDraw(value);
}

void Terrain::QuadTree::cullByCamera(const Camera* camera)
{
    // A box outside the frustum hides everything below it without testing the children. A visible
    // box leaves its flag as it is, which relies on the flags having been set beforehand.
    if (!camera->isVisibleInFrustum(&_worldSpaceAABB)) {
        resetNeedDraw(false);
        return;
    }
    for (QuadTree* c : {_tl.get(), _tr.get(), _bl.get(), _br.get()})
        if (c)
            c->cullByCamera(camera);
}

void Terrain::QuadTree::updateAABB(const Mat4& worldTransform)
{
    // Starts from the local box each time. Transforming the previous world box again would pile
    // one transform on another and let the box grow with every turn of the node.
    _worldSpaceAABB = _localAABB;
    _worldSpaceAABB.transform(worldTransform);
    for (QuadTree* c : {_tl.get(), _tr.get(), _bl.get(), _br.get()})
        if (c)
            c->updateAABB(worldTransform);
}

} // namespace ge
