/*
 * Draws a tile layer from one buffer of quads, choosing the visible ones by index, and builds maps
 * out of such layers. Initialisation copies the gids and fixes how tiles map to node space. After
 * that draw runs rebuildQuads, cullTiles, uploadIndices and refreshPrimitives in that order, each
 * reading what the one before left in the members. Changing a gid only marks the layer dirty, so
 * the work waits for the next draw or quadOfTile. A tile asked for as a sprite moves from _tiles
 * to _spriteContainer, so that it is not drawn twice.
 */
#include "engine/tilemap/FastTMXMap.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/VertexIndexBuffer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/tilemap/TMXTiles.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ge {
namespace experimental {

namespace {

// Four vertices a quad make 65536 in all, and the last index is 16383 * 4 + 3 = 65535, the highest
// that 16 bits hold.
constexpr int MAX_SHORT_INDEXED_QUADS = 16384;

// OpenGL ES 2.0 needs an extension for 32-bit indices. glGetString gives null when no context is
// current, which counts as no support.
bool hasWideIndices()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_OES_element_index_uint");
}

// The columns and rows the layer's tiles fill. A size a script set that the
// tiles held do not fill (or beyond the int range) draws nothing.
struct Grid {
    int width = 0;
    int height = 0;
};

// The product is taken in 64 bits because two ints can overflow 32. With 90 tiles held, 10 by 10
// gives an empty grid and 9 by 10 passes, so x + y * width stays inside _tiles. Negative sizes
// become zero.
Grid drawnGrid(const Size& size, std::size_t tiles)
{
    const int width = std::max(0, clampToInt(size.width)), height = std::max(0, clampToInt(size.height));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > tiles)
        return {};
    return {width, height};
}

} // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    auto* layer = new (std::nothrow) TMXLayer();
    if (layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

TMXLayer::~TMXLayer()
{
    for (Ref* held : std::initializer_list<Ref*>{_tileSet, _texture, _vertexBuffer, _vData, _indexBuffer})
        if (held)
            held->release();
    for (auto& entry : _primitives)
        entry.second->release();
}

// Checks the sizes and loads the texture before setting a member, so a failed layer still holds
// its defaults. setupTiles has to follow, as the vertex z property is read there.
bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    if (!tilesetInfo || !layerInfo || !mapInfo || !tmxLayerSizesUsable(*layerInfo, *tilesetInfo, *mapInfo) ||
        !tmxTakeLayerBytes(*layerInfo, *mapInfo, tmxDrawnTiles(*layerInfo, *tilesetInfo)))
        return false;
    Director* director = Director::getInstance();
    Texture2D* texture =
        director->getTextureCache() ? director->getTextureCache()->addImage(tilesetInfo->imagePath) : nullptr;
    if (!texture)
        return false;
    tmxCheckTilesInTileset(*layerInfo, *tilesetInfo, *mapInfo, texture->getContentSizeInPixels());
    assignRetained(_texture, texture);
    _layerName = layerInfo->name;
    _layerSize = layerInfo->layerSize;
    _tiles = layerInfo->tiles;
    _quadsDirty = true;
    setOpacity(layerInfo->opacity);
    _properties = layerInfo->properties;
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();

    const float csf = director->getContentScaleFactor();
    const float tw = _mapTileSize.width, th = _mapTileSize.height;
    const Vec2 o = layerInfo->offset;
    // The layer offset is in tiles with y running down, while node y runs up. An isometric offset
    // of (2, 1) with 64 by 32 tiles gives x = 32 * (2 - 1) = 32 and y = -3 * 32 * 0.5 = -48. Other
    // orientations keep zero.
    Vec2 offset;
    if (_layerOrientation == ORIENTATION_ORTHOGONAL)
        offset = Vec2(o.x * tw, -o.y * th);
    else if (_layerOrientation == ORIENTATION_ISOMETRIC)
        offset = Vec2(tw * 0.5f * (o.x - o.y), (-o.x - o.y) * th * 0.5f);
    setPosition(offset.x / csf, offset.y / csf);
    setContentSize(Size(_layerSize.width * tw / csf, _layerSize.height * th / csf));

    const float w = tw / csf, h = th / csf;
    const float lw = _layerSize.width, lh = _layerSize.height;
    // The matrix takes a tile to the bottom-left corner of its cell, with row 0 on top.
    // Orthogonal, 32 by 32 points and 10 rows: tile (2, 3) lands at x = 64, y = -96 + 32 * 9 =
    // 192. Isometric, 64 by 32 points and 10 by 10 tiles: tile (0, 0) lands at x = 32 * 9 = 288, y
    // = 16 * 18 = 288.
    _affineLayout = true;
    if (_layerOrientation == ORIENTATION_ORTHOGONAL)
        _tileToNodeTransform = Mat4(w, 0, 0, 0, 0, -h, 0, h * (lh - 1), 0, 0, 1, 0, 0, 0, 0, 1);
    else if (_layerOrientation == ORIENTATION_ISOMETRIC)
        _tileToNodeTransform = Mat4(w * 0.5f, -w * 0.5f, 0, w * 0.5f * (lw - 1), -h * 0.5f, -h * 0.5f, 0,
                                    h * 0.5f * (2 * lh - 2), 0, 0, 1, 0, 0, 0, 0, 1);
    else
        _affineLayout = false; // staggered and hexagonal rows shift: placed tile by tile
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", _texture));
    _useAutomaticVertexZ = false;
    _vertexZvalue = 0;
    return true;
}

void TMXLayer::setTileSet(TMXTilesetInfo* info)
{
    assignRetained(_tileSet, info);
}

std::string TMXLayer::getDescription() const
{
    return StringUtils::format("<FastTMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(_mapTileSize.width),
                               static_cast<int>(_mapTileSize.height));
}

// Gives the bottom-left corner of a tile's cell in points, for quads and sprites alike.
// Coordinates are not checked: a tile outside the layer gets the spot it would have if the grid
// went on.
Vec2 TMXLayer::tileOrigin(int x, int y) const
{
    if (_affineLayout) {
        Vec3 p(static_cast<float>(x), static_cast<float>(y), 0);
        _tileToNodeTransform.transformPoint(&p);
        return Vec2(p.x, p.y);
    }
    // Staggered and hexagonal layers place odd rows half a tile over, as the
    // plain layer does.
    const float csf = Director::getInstance()->getContentScaleFactor();
    const float tw = _mapTileSize.width / csf, th = _mapTileSize.height / csf;
    const float lh = _layerSize.height;
    // Tile (1, 3) in 10 rows of 64 by 32 points: the shift is 32, so x = 96. Staggered rows step
    // by half a height, y = 32 * 6 * 0.5 = 96, and hexagonal ones by three quarters, y = 24 * 6 =
    // 144.
    const float shift = (y % 2) ? tw * 0.5f : 0;
    if (_layerOrientation == ORIENTATION_STAGGERED)
        return Vec2(tw * x + shift, th * (lh - y - 1) * 0.5f);
    return Vec2(tw * x + shift, th * 0.75f * (lh - y - 1));
}

Vec2 TMXLayer::getPositionAt(const Vec2& pos) const
{
    return tileOrigin(clampToInt(pos.x), clampToInt(pos.y));
}

// Callers take a negative result as outside the layer and must test for it before indexing _tiles.
int TMXLayer::cellIndex(const Vec2& pos) const
{
    return tmxCellIndex(_layerSize, _tiles.size(), pos);
}

// In automatic mode, rows further down get a higher z: of 10 orthogonal rows, row 0 is -10 and row
// 9 is -1. An isometric 10 by 10 layer runs from -20 at (0, 0) to -2 at (9, 9). The sums are done
// in double so that clamped script coordinates cannot overflow an int.
int TMXLayer::tileVertexZ(int x, int y) const
{
    if (!_useAutomaticVertexZ)
        return _vertexZvalue;
    if (_layerOrientation == ORIENTATION_ORTHOGONAL)
        return clampToInt(static_cast<double>(y) - _layerSize.height);
    if (_layerOrientation == ORIENTATION_ISOMETRIC)
        return clampToInt(static_cast<double>(x) + y - (double{_layerSize.width} + _layerSize.height));
    return 0;
}

Rect TMXLayer::tileRect(std::uint32_t gid) const
{
    const float csf = Director::getInstance()->getContentScaleFactor();
    Rect r = _tileSet->getRectForGID(gid);
    return Rect(r.origin.x / csf, r.origin.y / csf, r.size.width / csf, r.size.height / csf);
}

// Without ge_vertexz the layer keeps z 0 and its plain shader. The value "automatic" derives z
// from the tile position and brings in the alpha test shader; another value is read as one integer
// z for the whole layer.
void TMXLayer::readLayerProperties()
{
    auto it = _properties.find("ge_vertexz");
    if (it == _properties.end())
        return;
    if (it->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        auto alpha = _properties.find("ge_alpha_func");
        const float alphaValue = alpha != _properties.end() ? alpha->second.asFloat() : 0.0f;
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest");
        if (program) {
            setGLProgramState(GLProgramState::getOrCreateWithGLProgram(program));
            // OpenGL sets uniforms on the program in use, so this one has to be current before the
            // alpha value is set.
            program->use();
            program->setUniformLocationWith1f(program->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                                              alphaValue);
        }
    } else {
        _vertexZvalue = it->second.asInt();
    }
}

// Needs _tileSet and _texture, so it comes after a successful init. It has to run before the first
// draw, because rebuildQuads divides texture coordinates by the image size set here.
void TMXLayer::setupTiles()
{
    _tileSet->imageSize = _texture->getContentSizeInPixels();
    // Nearest-pixel sampling keeps a tile's edge from blending with its neighbour in the tileset
    // image.
    _texture->setAliasTexParameters();
    readLayerProperties();
}

// Makes one quad for each non-zero gid in row order and notes its number in _tileToQuadIndex, with
// -1 for cells without a quad. It also works out where each vertex z starts in the index list,
// which cullTiles relies on, and settles the index width for uploadIndices.
void TMXLayer::rebuildQuads()
{
    const float csf = Director::getInstance()->getContentScaleFactor();
    const float tw = _tileSet->tileSize.width / csf, th = _tileSet->tileSize.height / csf;
    const float texW = _tileSet->imageSize.width, texH = _tileSet->imageSize.height;
    const Grid grid = drawnGrid(_layerSize, _tiles.size());
    const int w = grid.width, h = grid.height;
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    _tileToQuadIndex.assign(cells, -1);
    _totalQuads.clear();
    _totalQuads.reserve(cells);
    _indicesVertexZOffsets.clear();
    _wideIndices = false;
    std::size_t q = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int index = x + y * w;
            const std::uint32_t gid = _tiles[index];
            if (gid == 0)
                continue;
            // Quad 16384 is the first that 16-bit indices cannot reach. The extension is looked up
            // only when a layer gets that far, and _wideIndices keeps later quads from asking
            // again.
            if (q >= static_cast<std::size_t>(MAX_SHORT_INDEXED_QUADS) && !_wideIndices) {
                if (!hasWideIndices()) {
                    log("FastTMXLayer: layer %s has more tiles than 16-bit indices reach; the rest are not drawn",
                        _layerName.c_str());
                    // Moving y to the end stops the outer loop too; break alone would go on with
                    // the next row.
                    y = h;
                    break;
                }
                _wideIndices = true;
            }
            _tileToQuadIndex[index] = static_cast<int>(q);
            const Vec2 p = tileOrigin(x, y);
            const int z = tileVertexZ(x, y);
            ++_indicesVertexZOffsets[z];
            float a = tw, b = th;
            if (gid & GID_FLIP_DIAGONAL)
                std::swap(a, b);
            // Horizontal and vertical flips swap positions and leave texture coordinates alone, so
            // the tile still covers the same area. With p.x 64 and a width of 32, left and right
            // go from 64 and 96 to 96 and 64.
            float left = p.x, right = p.x + a, bottom = p.y, top = p.y + b;
            if (gid & GID_FLIP_HORIZONTAL)
                std::swap(left, right);
            if (gid & GID_FLIP_VERTICAL)
                std::swap(bottom, top);
            const Rect r = _tileSet->getRectForGID(gid);
            // In the image v grows downwards, so the rectangle's origin is its top edge: y 32 and
            // height 32 in a 128-pixel image give vTop 0.25 and vBottom 0.5.
            const float uLeft = r.origin.x / texW, uRight = uLeft + r.size.width / texW;
            const float vTop = r.origin.y / texH, vBottom = vTop + r.size.height / texH;
            V3F_C4B_T2F_Quad quad;
            const Color4B white(255, 255, 255, 255);
            const float zf = static_cast<float>(z);
            if (gid & GID_FLIP_DIAGONAL) {
                // Mirrors the image about its main diagonal: its top-left corner stays at left,
                // top, its top-right goes to left, bottom and its bottom-left to right, top. Sides
                // swapped above by the other flips carry through.
                quad.tl = {Vec3(right, top, zf), white, Vec2(uLeft, vBottom)};
                quad.bl = {Vec3(left, top, zf), white, Vec2(uLeft, vTop)};
                quad.tr = {Vec3(right, bottom, zf), white, Vec2(uRight, vBottom)};
                quad.br = {Vec3(left, bottom, zf), white, Vec2(uRight, vTop)};
            } else {
                quad.tl = {Vec3(left, bottom, zf), white, Vec2(uLeft, vBottom)};
                quad.bl = {Vec3(left, top, zf), white, Vec2(uLeft, vTop)};
                quad.tr = {Vec3(right, bottom, zf), white, Vec2(uRight, vBottom)};
                quad.br = {Vec3(right, top, zf), white, Vec2(uRight, vTop)};
            }
            _totalQuads.push_back(quad);
            ++q;
        }
    }
    // Turns the counts into running starts: 3 quads at z -2 and 5 at z -1 become offsets 0 and 3.
    int offset = 0;
    for (auto& entry : _indicesVertexZOffsets) {
        const int count = entry.second;
        entry.second = offset;
        offset += count;
    }
    // Buffers are sized for the quads there are; a bigger layer makes new ones.
    const int vertices = static_cast<int>(std::max<std::size_t>(_totalQuads.size(), 1) * 4);
    // The vertex data and the primitives were built on the old buffer, so they have to go with it.
    // refreshPrimitives makes new primitives.
    if (_vertexBuffer && _vertexBuffer->getVertexNumber() < vertices) {
        _vertexBuffer->release();
        _vertexBuffer = nullptr;
        _vData->release();
        _vData = nullptr;
        for (auto& entry : _primitives)
            entry.second->release();
        _primitives.clear();
    }
    if (!_vertexBuffer) {
        _vertexBuffer = VertexBuffer::create(sizeof(V3F_C4B_T2F), vertices, GL_STATIC_DRAW);
        _vData = VertexData::create();
        if (!_vertexBuffer || !_vData)
            return;
        _vertexBuffer->retain();
        _vData->retain();
        // The stream offsets follow V3F_C4B_T2F: three position floats take 12 bytes, four colour
        // bytes end at 16, and the texture coordinates come next.
        _vData->setStream(_vertexBuffer, {false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3});
        _vData->setStream(_vertexBuffer, {true, 12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4});
        _vData->setStream(_vertexBuffer, {false, 16, GLProgram::VERTEX_ATTRIB_TEX_COORD, GL_FLOAT, 2});
    }
    GL::bindVAO(0);
    if (!_totalQuads.empty())
        _vertexBuffer->updateVertices(_totalQuads.data(), static_cast<int>(_totalQuads.size() * 4), 0);
    // _culledDirty is left alone, so when quadOfTile caused this rebuild the next draw still makes
    // new indices.
    _quadsDirty = false;
}

// Writes six indices for each quad near the visible rectangle, which is in node space. An empty
// rectangle, or a layout the matrix does not describe, takes the whole grid.
void TMXLayer::cullTiles(const Rect& visible)
{
    const Grid grid = drawnGrid(_layerSize, _tiles.size());
    const int w = grid.width, h = grid.height;
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (_affineLayout && visible.size.width > 0) {
        // All four corners go back to tile space, since an isometric matrix turns the rectangle
        // and the extremes may lie at any of them.
        const Mat4 nodeToTile = _tileToNodeTransform.getInversed();
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const Vec2& c : {visible.origin, Vec2(visible.getMaxX(), visible.origin.y),
                              Vec2(visible.origin.x, visible.getMaxY()), Vec2(visible.getMaxX(), visible.getMaxY())}) {
            Vec3 p(c.x, c.y, 0);
            nodeToTile.transformPoint(&p);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // One tile of margin on every side covers tiles larger than the grid.
        const float csf = Director::getInstance()->getContentScaleFactor();
        // A tile 64 wide on a 32-wide grid gives ceil(2) - 1 = 1 extra, so the margin becomes 2.
        const float big = std::max(_tileSet->tileSize.width, _tileSet->tileSize.height) / csf;
        // A camera far off the layer gives tile coordinates beyond the int range.
        const std::int64_t margin = 1 + std::max(0, clampToInt(std::ceil(big / (_mapTileSize.width / csf))) - 1);
        // Columns 3.4 to 8.2 with margin 1 in a grid 20 wide give x0 = 3 - 1 = 2 and x1 = 9 + 1 +
        // 1 = 11, which is the first column not visited.
        const auto first = [margin](float low) {
            return static_cast<int>(std::max<std::int64_t>(0, clampToInt(std::floor(low)) - margin));
        };
        const auto past = [margin](float high, int size) {
            return static_cast<int>(std::min<std::int64_t>(size, clampToInt(std::ceil(high)) + 1 + margin));
        };
        x0 = first(minX);
        x1 = past(maxX, w);
        y0 = first(minY);
        y1 = past(maxY, h);
    }
    // There is room for every quad, visible or not. Each z packs its visible quads at the front of
    // its range; slots behind them may hold old values, which the counts taken at the end leave
    // out.
    _indices.resize(_totalQuads.size() * 6);
    // Write positions advance in a copy, because refreshPrimitives still needs the offsets
    // themselves.
    std::unordered_map<int, int> cursor;
    for (const auto& entry : _indicesVertexZOffsets)
        cursor[entry.first] = entry.second;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int cell = x + y * w;
            if (cell >= static_cast<int>(_tileToQuadIndex.size()))
                continue;
            const int qi = _tileToQuadIndex[cell];
            if (qi < 0)
                continue;
            // tileVertexZ must give the same z here as in rebuildQuads, whose counts sized the
            // ranges. If quad 7 comes first in a range starting at 3, indices 18 to 23 become 28,
            // 29, 30, 31, 30, 29: two triangles sharing an edge.
            const int s = cursor[tileVertexZ(x, y)]++;
            const std::uint32_t base = static_cast<std::uint32_t>(qi) * 4;
            std::uint32_t* out = &_indices[static_cast<std::size_t>(s) * 6];
            out[0] = base;
            out[1] = base + 1;
            out[2] = base + 2;
            out[3] = base + 3;
            out[4] = base + 2;
            out[5] = base + 1;
        }
    }
    _indicesVertexZNumber.clear();
    for (const auto& entry : _indicesVertexZOffsets) {
        const int count = cursor[entry.first] - entry.second;
        if (count > 0)
            _indicesVertexZNumber[entry.first] = count;
    }
}

// Replaces the index buffer when it is too small or of the other index width. Primitives refer to
// the old buffer and go with it. The count is at least 6, so an empty layer asks for a valid size.
void TMXLayer::uploadIndices()
{
    const int count = static_cast<int>(std::max<std::size_t>(_indices.size(), 6));
    const IndexBuffer::IndexType type =
        _wideIndices ? IndexBuffer::IndexType::INDEX_TYPE_UINT_32 : IndexBuffer::IndexType::INDEX_TYPE_SHORT_16;
    if (_indexBuffer && (_indexBuffer->getIndexNumber() < count || _indexBuffer->getType() != type)) {
        _indexBuffer->release();
        _indexBuffer = nullptr;
        for (auto& entry : _primitives)
            entry.second->release();
        _primitives.clear();
    }
    if (!_indexBuffer) {
        _indexBuffer = IndexBuffer::create(type, count, GL_STATIC_DRAW);
        if (!_indexBuffer)
            return;
        _indexBuffer->retain();
    }
    if (_indices.empty())
        return;
    if (_wideIndices) {
        _indexBuffer->updateIndices(_indices.data(), static_cast<int>(_indices.size()), 0);
    } else {
        // No index in use is cut off by the narrowing, because rebuildQuads stops at 16384 quads
        // unless it has switched to wide indices.
        std::vector<std::uint16_t> shorts(_indices.begin(), _indices.end());
        _indexBuffer->updateIndices(shorts.data(), static_cast<int>(shorts.size()), 0);
    }
}

void TMXLayer::refreshPrimitives()
{
    for (auto& entry : _primitives)
        entry.second->setCount(0); // a z with no visible quad this time draws nothing
    if (!_vData || !_indexBuffer)
        return;
    for (const auto& entry : _indicesVertexZNumber) {
        Primitive*& primitive = _primitives[entry.first];
        if (!primitive) {
            primitive = Primitive::create(_vData, _indexBuffer, GL_TRIANGLES);
            if (!primitive) {
                // The lookup above has put a null in the map. It must come out, as other loops use
                // entries without a check.
                _primitives.erase(entry.first);
                continue;
            }
            primitive->retain();
        }
        // Offsets and counts are in quads of six indices: offset 3 with 5 visible quads gives
        // start 18 and count 30.
        primitive->setStart(_indicesVertexZOffsets[entry.first] * 6);
        primitive->setCount(entry.second * 6);
    }
}

// Culls again only if the flags, a changed tile or a moved camera call for it; otherwise the
// indices and primitives of an earlier draw serve again. Commands are submitted either way.
void TMXLayer::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (_quadsDirty)
        rebuildQuads();
    const Camera* camera = Camera::getVisitingCamera();
    const Vec2 cameraAt = camera ? Vec2(camera->getPositionX(), camera->getPositionY()) : Vec2::ZERO;
    // _lastCamera starts as NaN, which equals nothing, so the first draw gets in here whatever the
    // flags.
    if (flags != 0 || _culledDirty || !(cameraAt == _lastCamera)) {
        Rect visible;
        // Without a camera the view is the window from the origin.
        const Size size = camera ? Director::getInstance()->getVisibleSize() : Director::getInstance()->getWinSize();
        const Vec2 centre = camera ? cameraAt : Vec2(size.width / 2, size.height / 2);
        if (size.width > 0 && size.height > 0) {
            // The bounding box of the view's corners in node space may be larger than the view on
            // a rotated layer, but leaves no part of it out.
            const Mat4 inverse = transform.getInversed();
            float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const Vec2& c : {Vec2(centre.x - size.width / 2, centre.y - size.height / 2),
                                  Vec2(centre.x + size.width / 2, centre.y - size.height / 2),
                                  Vec2(centre.x - size.width / 2, centre.y + size.height / 2),
                                  Vec2(centre.x + size.width / 2, centre.y + size.height / 2)}) {
                Vec3 p(c.x, c.y, 0);
                inverse.transformPoint(&p);
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            visible = Rect(minX, minY, maxX - minX, maxY - minY);
        }
        cullTiles(visible); // an empty view (no window yet) culls nothing
        uploadIndices();
        refreshPrimitives();
        _lastCamera = cameraAt;
        _culledDirty = false;
    }
    // The renderer is handed raw pointers, and holding commands by unique_ptr keeps their
    // addresses when the vector grows.
    if (_renderCommands.size() < _primitives.size())
        _renderCommands.resize(_primitives.size());
    const BlendFunc blend =
        _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _submittedCommands = 0;
    _submittedQuads = 0;
    std::size_t next = 0;
    for (const auto& entry : _primitives) {
        if (entry.second->getCount() <= 0)
            continue;
        std::unique_ptr<PrimitiveCommand>& command = _renderCommands[next++];
        if (!command)
            command.reset(new PrimitiveCommand());
        command->init(static_cast<float>(entry.first), _texture->getName(), _glProgramState, blend, entry.second,
                      _modelViewTransform, flags);
        renderer->addCommand(command.get(), this);
        ++_submittedCommands;
        _submittedQuads += entry.second->getCount() / 6;
    }
}

// May rebuild first and so create GL buffers. The pointer leads into _totalQuads and is good only
// until the next rebuild. A tile turned into a sprite gives null.
const V3F_C4B_T2F_Quad* TMXLayer::quadOfTile(const Vec2& pos)
{
    if (_quadsDirty)
        rebuildQuads();
    const int cell = cellIndex(pos);
    if (cell < 0 || cell >= static_cast<int>(_tileToQuadIndex.size()) || _tileToQuadIndex[cell] < 0)
        return nullptr;
    return &_totalQuads[_tileToQuadIndex[cell]];
}

// A zero in _tiles means an empty cell or a tile that became a sprite, so the sprite's gid is
// looked up before answering 0. Flip bits go to flags and are masked out of the result; outside
// the layer both are 0.
std::uint32_t TMXLayer::getTileGIDAt(const Vec2& pos, std::uint32_t* flags) const
{
    const int cell = cellIndex(pos);
    if (cell < 0)
        tmxLogGidOutsideLayer(_layerName, _layerSize, pos);
    std::uint32_t gid = cell >= 0 ? _tiles[cell] : 0;
    if (cell >= 0 && gid == 0) {
        auto it = _spriteContainer.find(cell);
        if (it != _spriteContainer.end())
            gid = it->second.second;
    }
    if (flags)
        *flags = gid & GID_FLIP_ALL;
    return gid & GID_MASK;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, std::uint32_t gid)
{
    // A script's position: through clampToInt, never a bare cast.
    const float z = static_cast<float>(tileVertexZ(clampToInt(pos.x), clampToInt(pos.y)));
    placeTileSprite(sprite, getPositionAt(pos), z, getOpacity(), gid);
}

// Moves a tile out of the static quads into a child sprite the caller can change by itself. Later
// calls give the same sprite for as long as it stays a child.
Sprite* TMXLayer::getTileAt(const Vec2& pos)
{
    const int cell = cellIndex(pos);
    if (cell < 0 || getTileGIDAt(pos) == 0)
        return nullptr;
    auto it = _spriteContainer.find(cell);
    if (it != _spriteContainer.end())
        return it->second.first;
    const std::uint32_t gid = _tiles[cell] & GID_MASK;
    Sprite* tile = Sprite::createWithTexture(_texture, tileRect(gid));
    if (!tile)
        return nullptr;
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setPosition(getPositionAt(pos));
    // Plain casts are in range here, because cellIndex has already accepted pos.
    tile->setPositionZ(static_cast<float>(tileVertexZ(static_cast<int>(pos.x), static_cast<int>(pos.y))));
    tile->setOpacity(getOpacity());
    tile->setTag(cell);
    // The cell serves as draw order and as tag, so sprites keep row order and doRemoveChild can
    // find the entry.
    addChild(tile, cell, cell);
    _spriteContainer[cell] = {tile, gid};
    // Clearing the gid takes the quad away at the next rebuild. From here on getTileGIDAt answers
    // from _spriteContainer.
    if (_tiles[cell] != 0) {
        _tiles[cell] = 0;
        markDirty();
    }
    return tile;
}

// Handles a tile held as a gid and one held as a sprite. The sprite's map entry is erased in
// doRemoveChild, not here.
void TMXLayer::removeTileAt(const Vec2& pos)
{
    const int cell = cellIndex(pos);
    if (cell < 0 || getTileGIDAt(pos) == 0)
        return;
    if (_tiles[cell] != 0) {
        _tiles[cell] = 0;
        markDirty();
    }
    auto it = _spriteContainer.find(cell);
    if (it != _spriteContainer.end())
        removeChild(it->second.first, true);
}

// Removing a tile's sprite removes the tile. The entry goes before the base class lets go of the
// child, so the map keeps no pointer to a freed sprite. Comparing pointers stops an ordinary child
// with a matching tag from erasing a tile.
void TMXLayer::doRemoveChild(Node* child, bool cleanup)
{
    if (child) {
        // Found by its cell, its tag, unless someone has changed that tag.
        auto it = _spriteContainer.find(child->getTag());
        if (it == _spriteContainer.end() || it->second.first != child)
            it = std::find_if(_spriteContainer.begin(), _spriteContainer.end(),
                              [child](const auto& entry) { return entry.second.first == child; });
        if (it != _spriteContainer.end())
            _spriteContainer.erase(it);
    }
    Node::doRemoveChild(child, cleanup);
}

void TMXLayer::doRemoveAllChildren(bool cleanup)
{
    _spriteContainer.clear(); // the tiles go with their sprites
    Node::doRemoveAllChildren(cleanup);
}

// A tile without a sprite is changed in _tiles, and only a real difference causes a rebuild. One
// with a sprite is changed in place, and the quads stay as they are.
void TMXLayer::setTileGID(std::uint32_t gid, const Vec2& pos, std::uint32_t flags)
{
    const int cell = cellIndex(pos);
    std::uint32_t current = 0;
    if (cell < 0 || !tmxTileNeedsSetting(*this, gid, pos, flags, current))
        return;
    const std::uint32_t combined = gid | flags;
    auto it = _spriteContainer.find(cell);
    if (current == 0 || it == _spriteContainer.end()) {
        if (_tiles[cell] != combined) {
            _tiles[cell] = combined;
            markDirty();
        }
        return;
    }
    Sprite* sprite = it->second.first;
    const Rect rect = tileRect(gid);
    sprite->setTextureRect(rect, false, rect.size);
    reorderChild(sprite, cell);
    if (flags)
        setupTileSprite(sprite, pos, combined);
    // Stored with its flip bits, since getTileGIDAt reads them from here while _tiles holds 0.
    it->second.second = combined;
}

Value TMXLayer::getProperty(const std::string& propertyName) const
{
    return tmxPropertyNamed(_properties, propertyName, "TMXLayer:getProperty", "layer '" + _layerName + "'");
}

// ---------------------------------------------------------------- the map

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile)
{
    // The tilesets' images and the layers count against the map's load too.
    LoadBudget::Use load;
    auto* map = new (std::nothrow) TMXTiledMap();
    TMXMapInfo* info = map ? TMXMapInfo::create(tmxFile) : nullptr;
    if (info && map->build(info)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath)
{
    // Held until return, so that building the layers counts against the same load as the parsing.
    LoadBudget::Use load;
    auto* map = new (std::nothrow) TMXTiledMap();
    TMXMapInfo* info = map ? TMXMapInfo::createWithXML(tmxString, resourcePath) : nullptr;
    if (info && map->build(info)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

// Only a negative result from buildLayers is a failure; zero still gives a map.
bool TMXTiledMap::build(TMXMapInfo* mapInfo)
{
    setContentSize(Size::ZERO);
    return buildLayers<TMXLayer>(this, mapInfo) >= 0;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const
{
    return layerNamed<TMXLayer>(_children, layerName);
}

std::string TMXTiledMap::getDescription() const
{
    return StringUtils::format("<FastTMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

} // namespace experimental
} // namespace ge
