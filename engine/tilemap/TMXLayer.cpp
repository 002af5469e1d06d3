/*
 * Draws one map layer as a batch of quads over a single tileset image and lets its tiles be read,
 * changed and taken out as sprites. initWithTilesetInfo copies the layer's data and sizes the
 * atlas; setupTiles has to follow to make the quads, and setTiles can remake them later. Three
 * things must stay in step: the gid of each cell, the cell of each quad in atlas order, and the
 * atlas itself. An edit that adds or drops a quad therefore updates all three and moves the atlas
 * indices of tile sprites behind it. That same order lets visibleQuads find the quads in view by
 * binary search.
 */
#include "engine/tilemap/TMXLayer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/TMXTiles.h"
#include "engine/tilemap/TMXXMLParser.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ge {

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    // The pointers the destructor releases start as null, so a layer whose init failed halfway can
    // be deleted. A finished one is autoreleased: the caller retains it to keep it.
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
    if (_tileSet)
        _tileSet->release();
    if (_reusedTile)
        _reusedTile->release();
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    if (!tilesetInfo || !layerInfo || !mapInfo || !tmxLayerSizesUsable(*layerInfo, *tilesetInfo, *mapInfo))
        return false;
    // The atlas holds a quad for each tile drawn, whatever the layer's size,
    // past an atlas's usual bound if the layer draws that many (it starts
    // small then and grows once), and up to one for every cell as tiles are
    // set: a layer has at most MAX_LAYER_TILES cells.
    const std::int64_t capacity = tmxDrawnTiles(*layerInfo, *tilesetInfo);
    // A refusal here comes before the image is loaded, so a layer that is turned down costs no
    // texture.
    if (!tmxTakeLayerBytes(*layerInfo, *mapInfo, capacity))
        return false;
    Director* director = Director::getInstance();
    Texture2D* texture =
        director->getTextureCache() ? director->getTextureCache()->addImage(tilesetInfo->imagePath) : nullptr;
    if (!texture || !SpriteBatchNode::initWithTexture(texture, capacity > TextureAtlas::MAX_QUADS ? 1 : capacity))
        return false;
    // The bound is raised before the resize below, which asks for more than MAX_QUADS. It also
    // leaves room for tiles set later in cells that are empty now.
    getTextureAtlas()->setMostQuads(std::max(TextureAtlas::MAX_QUADS, TMXMapInfo::MAX_LAYER_TILES));
    if (capacity > TextureAtlas::MAX_QUADS && !getTextureAtlas()->resizeCapacity(capacity))
        return false;
    // This check needs the image's real pixel size, so it waits for the texture. It also comes
    // before the gids are copied into _tiles.
    tmxCheckTilesInTileset(*layerInfo, *tilesetInfo, *mapInfo, texture->getContentSizeInPixels());
    const Size size = layerInfo->layerSize;

    _layerName = layerInfo->name;
    _layerSize = size;
    _tiles = layerInfo->tiles;
    _opacity = layerInfo->opacity;
    _properties = layerInfo->properties;
    _contentScaleFactor = director->getContentScaleFactor();
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();

    // computeLayerOffset reads the tile size, orientation and stagger fields, so they are all set
    // by now. Its result is in pixels and the node's position in points, hence the division.
    const Vec2 offset = computeLayerOffset(layerInfo->offset);
    setPosition(offset.x / _contentScaleFactor, offset.y / _contentScaleFactor);
    _atlasIndices.clear();
    _atlasIndices.reserve(static_cast<std::size_t>(capacity));

    const float tw = _mapTileSize.width, th = _mapTileSize.height;
    const float lw = _layerSize.width, lh = _layerSize.height;
    Size pixels(lw * tw, lh * th);
    // Two staggered columns together advance by tw + _hexSideLength, and an odd last column adds
    // its full width. With tw 32, a side of 16 and 5 columns that is 48 * 2 + 32 = 128 pixels. The
    // other axis is half a tile longer for the shifted columns or rows.
    if (_layerOrientation == ORIENTATION_HEXAGONAL) {
        if (_staggerAxis == STAGGER_AXIS_X)
            pixels = Size((tw + _hexSideLength) * static_cast<int>(lw * 0.5f) + tw * (static_cast<int>(lw) % 2),
                          th * (lh + 0.5f));
        else
            pixels = Size(tw * (lw + 0.5f),
                          (th + _hexSideLength) * static_cast<int>(lh * 0.5f) + th * (static_cast<int>(lh) % 2));
    }
    setContentSize(Size(pixels.width / _contentScaleFactor, pixels.height / _contentScaleFactor));
    _useAutomaticVertexZ = false;
    _vertexZValue = 0;
    return true;
}

void TMXLayer::setTileSet(TMXTilesetInfo* info)
{
    assignRetained(_tileSet, info);
}

// Drops the cell data but leaves the atlas alone, so existing quads stay. With the indices gone
// their count no longer matches the atlas, and visibleQuads answers null instead of working from
// an empty list.
void TMXLayer::releaseMap()
{
    _tiles.clear();
    _atlasIndices.clear();
}

bool TMXLayer::setTiles(std::vector<std::uint32_t> gids)
{
    // Cells are whole: a fractional side holds as many as its integer part.
    const std::int64_t cells = static_cast<std::int64_t>(std::max(0, clampToInt(_layerSize.width))) *
                               std::max(0, clampToInt(_layerSize.height));
    if (static_cast<std::int64_t>(gids.size()) != cells)
        return false;
    // Tile sprites and quads show the old gids: they go, and the new gids get
    // their quads (once the layer has been set up).
    const KeepAlive keep(this);
    SpriteBatchNode::doRemoveAllChildren(true);
    _tiles = std::move(gids);
    // Before setupTiles the vertex z and the tileset's image size are not set yet, so the gids are
    // only stored and setupTiles makes the quads.
    if (_tilesSetUp)
        makeTileQuads();
    return true;
}

std::string TMXLayer::getDescription() const
{
    return StringUtils::format("<TMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(_mapTileSize.width),
                               static_cast<int>(_mapTileSize.height));
}

// Takes an offset counted in tiles and returns pixels with y pointing up. An orthogonal offset of
// (2, 3) with tiles of 32 by 32 gives (64, -96).
Vec2 TMXLayer::computeLayerOffset(const Vec2& offset) const
{
    const float tw = _mapTileSize.width, th = _mapTileSize.height;
    switch (_layerOrientation) {
    case ORIENTATION_ORTHOGONAL: return Vec2(offset.x * tw, -offset.y * th);
    case ORIENTATION_ISOMETRIC: return Vec2(tw * 0.5f * (offset.x - offset.y), th * 0.5f * (-offset.x - offset.y));
    case ORIENTATION_STAGGERED:
        // Odd rows sit half a tile to the right. fabs makes negative rows count too: -3 % 2 is -1
        // in C++ and would fail the comparison with 1.
        return Vec2(offset.x * tw + (clampToInt(std::fabs(offset.y)) % 2 == 1 ? tw * 0.5f : 0), offset.y * th * -0.5f);
    case ORIENTATION_HEXAGONAL:
        // Neighbouring columns overlap by their slanted edges, so a step is less than a tile: with
        // tw 32 and a side of 16 it is 32 - 16 * 0.5 = 24 pixels. The half tile shift is cut to
        // whole pixels, so a height of 35 gives 17.
        if (_staggerAxis == STAGGER_AXIS_X)
            return Vec2(offset.x * (tw - (tw - _hexSideLength) * 0.5f),
                        (_staggerIndex == STAGGER_INDEX_ODD ? static_cast<float>(static_cast<int>(th * 0.5f)) : 0) -
                            offset.y * th);
        return Vec2((_staggerIndex == STAGGER_INDEX_EVEN ? static_cast<float>(static_cast<int>(tw * 0.5f)) : 0) +
                        offset.x * tw,
                    -offset.y * (th - (th - _hexSideLength) * 0.5f));
    default: return Vec2::ZERO;
    }
}

// Reads how deep the tiles lie: "automatic" gives each tile a z from its position, any other value
// is one integer for the whole layer. It has to run before quads are made, as tileVertexZ uses the
// result.
void TMXLayer::readLayerProperties()
{
    auto it = _properties.find("ge_vertexz");
    if (it == _properties.end())
        return;
    if (it->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        auto alpha = _properties.find("ge_alpha_func");
        const float alphaValue = alpha != _properties.end() ? alpha->second.asFloat() : 0.0f;
        // With a depth per tile, the transparent parts of a quad would still write depth and hide
        // what is drawn later behind them; the alpha test discards those pixels.
        setGLProgramState(
            GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColorAlphaTest", getTexture()));
        if (GLProgram* program = getGLProgram()) {
            // OpenGL sets a uniform on the program in use, so the program is bound first.
            program->use();
            program->setUniformLocationWith1f(program->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE),
                                              alphaValue);
        }
    } else {
        _vertexZValue = it->second.asInt();
    }
}

// In automatic mode tiles nearer the bottom of the map get a higher z and lie in front. With 10
// rows, row 0 gets -10 and row 9 gets -1; an isometric layer of 10 by 10 runs from -20 at (0, 0)
// to -2 at (9, 9).
int TMXLayer::tileVertexZ(const Vec2& pos) const
{
    if (!_useAutomaticVertexZ)
        return _vertexZValue;
    switch (_layerOrientation) {
    case ORIENTATION_ORTHOGONAL:
    case ORIENTATION_HEXAGONAL:
    // A script's position may be any float: the sums saturate instead of overflowing.
    case ORIENTATION_STAGGERED: return clampToInt(double{pos.y} - _layerSize.height);
    case ORIENTATION_ISOMETRIC:
        return clampToInt(double{pos.x} + pos.y - (double{_layerSize.width} + _layerSize.height));
    default: return 0;
    }
}

Vec2 TMXLayer::hexTilePosition(const Vec2& pos) const
{
    const float tw = _mapTileSize.width, th = _mapTileSize.height;
    // The sign chooses which way odd columns or rows move: with an odd stagger index an odd column
    // goes down half a tile or an odd row goes right, and otherwise they go the opposite way.
    const float s = _staggerIndex == STAGGER_INDEX_ODD ? 1.0f : -1.0f;
    float x, y;
    if (_staggerAxis == STAGGER_AXIS_X) {
        x = pos.x * (tw - (tw - _hexSideLength) * 0.5f);
        y = th * (_layerSize.height - pos.y - 1);
        if (clampToInt(pos.x) % 2 != 0)
            y -= s * th * 0.5f;
    } else if (_staggerAxis == STAGGER_AXIS_Y) {
        x = pos.x * tw;
        if (clampToInt(pos.y) % 2 != 0)
            x += s * tw * 0.5f;
        y = (_layerSize.height - pos.y - 1) * (th - (th - _hexSideLength) * 0.5f);
    } else {
        return Vec2::ZERO;
    }
    return Vec2(_tileSet->tileOffset.x + x, y - _tileSet->tileOffset.y);
}

// Map rows count from the top while node positions count from the bottom, so y is turned over: in
// a layer 10 rows high with 32 pixel tiles, row 0 lies at y 288 and row 9 at 0. The sums are in
// pixels and the result in points. An unknown orientation puts every tile at the origin.
Vec2 TMXLayer::getPositionAt(const Vec2& pos) const
{
    const float tw = _mapTileSize.width, th = _mapTileSize.height;
    const float lw = _layerSize.width, lh = _layerSize.height;
    Vec2 p;
    switch (_layerOrientation) {
    case ORIENTATION_ORTHOGONAL: p = Vec2(pos.x * tw, th * (lh - pos.y - 1)); break;
    case ORIENTATION_ISOMETRIC:
        p = Vec2(tw * 0.5f * (lw + pos.x - pos.y - 1), th * 0.5f * (2 * lh - pos.x - pos.y - 2));
        break;
    case ORIENTATION_STAGGERED:
        p = Vec2(tw * pos.x + (clampToInt(pos.y) % 2 != 0 ? tw * 0.5f : 0), th * (lh - pos.y - 1) * 0.5f);
        break;
    case ORIENTATION_HEXAGONAL: p = hexTilePosition(pos); break;
    default: break;
    }
    return Vec2(p.x / _contentScaleFactor, p.y / _contentScaleFactor);
}

Rect TMXLayer::tileRect(std::uint32_t gid) const
{
    Rect r = _tileSet->getRectForGID(gid);
    return Rect(r.origin.x / _contentScaleFactor, r.origin.y / _contentScaleFactor, r.size.width / _contentScaleFactor,
                r.size.height / _contentScaleFactor);
}

int TMXLayer::cellIndex(const Vec2& pos) const
{
    return tmxCellIndex(_layerSize, _tiles.size(), pos);
}

// One sprite serves as a stamp for all quads that have no sprite of their own. Each call
// overwrites its rect, so a caller must write the quad to the atlas before asking again. It is not
// a child of the layer; the retain alone keeps it alive.
Sprite* TMXLayer::reusedTile(const Rect& rect)
{
    if (!_reusedTile) {
        _reusedTile = Sprite::createWithTexture(getTexture(), rect);
        if (!_reusedTile)
            return nullptr;
        _reusedTile->setBatchNode(this);
        _reusedTile->retain();
    } else {
        _reusedTile->setBatchNode(nullptr);
        _reusedTile->setTextureRect(rect, false, rect.size);
        _reusedTile->setBatchNode(this);
    }
    return _reusedTile;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, std::uint32_t gid)
{
    placeTileSprite(sprite, getPositionAt(pos), static_cast<float>(tileVertexZ(pos)), _opacity, gid);
}

// Appends a quad at the end of the atlas, so it suits only makeTileQuads, which starts from an
// empty one. Later additions go through insertTileQuad.
void TMXLayer::addTileQuad(std::uint32_t gid, const Vec2& pos)
{
    // The flip flags are masked off for the comparison only; the full gid goes on to
    // setupTileSprite. A gid below firstGid belongs to an earlier tileset, and this layer has just
    // one image to draw from.
    const std::uint32_t masked = gid & GID_MASK;
    if (masked == 0 || masked < static_cast<std::uint32_t>(_tileSet->firstGid))
        return;
    Sprite* tile = reusedTile(tileRect(gid));
    if (!tile)
        return;
    setupTileSprite(tile, pos, gid);
    const int index = static_cast<int>(_atlasIndices.size());
    const std::int64_t before = getTextureAtlas()->getTotalQuads();
    insertQuadFromSprite(tile, index);
    if (getTextureAtlas()->getTotalQuads() == before)
        return; // the atlas is full: the tile keeps its gid but has no quad
    const int z = cellIndex(pos);
    // Once a cell comes after a higher one the flag stays false until the next makeTileQuads, and
    // lookups scan the list instead of bisecting it.
    if (!_atlasIndices.empty() && _atlasIndices.back() > z)
        _atlasIndicesAscending = false;
    _atlasIndices.push_back(z);
}

void TMXLayer::setupTiles()
{
    // Without smoothing, a tile's edge does not pick up colour from its neighbours in the tileset
    // image.
    getTexture()->setAliasTexParameters();
    _tileSet->imageSize = getTexture()->getContentSizeInPixels();
    readLayerProperties();
    // Set before the size check, so that a layer which has too few gids now still gets quads when
    // setTiles supplies them.
    _tilesSetUp = true;
    const int w = clampToInt(_layerSize.width), h = clampToInt(_layerSize.height);
    if (static_cast<std::int64_t>(w) * h > static_cast<std::int64_t>(_tiles.size()))
        return; // a layer without its tiles draws nothing
    makeTileQuads();
}

void TMXLayer::makeTileQuads()
{
    // The atlas takes every tile at once rather than growing by steps, each
    // of which would copy the quads and upload them again.
    const auto tiles = std::count_if(_tiles.begin(), _tiles.end(), [](std::uint32_t gid) { return gid != 0; });
    TextureAtlas* atlas = getTextureAtlas();
    atlas->removeAllQuads();
    if (atlas->getCapacity() < tiles)
        atlas->resizeCapacity(tiles);
    _atlasIndices.clear();
    _atlasIndicesAscending = true;
    const int w = clampToInt(_layerSize.width), h = clampToInt(_layerSize.height);
    const bool interleaved = _layerOrientation == ORIENTATION_HEXAGONAL && _staggerAxis == STAGGER_AXIS_X;
    const float half = _layerSize.width * 0.5f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int column = x;
            if (interleaved) {
                // Quads added later cover earlier ones, so the columns that sit lower come second.
                // For 5 columns an odd stagger index visits 0, 2, 4, 1, 3 and an even one 1, 3, 0,
                // 2, 4.
                if (_staggerIndex == STAGGER_INDEX_ODD)
                    column = x < half ? 2 * x : (x - static_cast<int>(std::ceil(half))) * 2 + 1;
                else
                    column = x < static_cast<int>(half) ? 2 * x + 1 : 2 * x - 2 * static_cast<int>(half);
            }
            if (column < 0 || column >= w)
                continue;
            // Cells are stored row by row: in a layer 10 wide, column 3 of row 2 is entry 23. The
            // quads' entries in _atlasIndices use the same numbers.
            const std::uint32_t gid = _tiles[column + y * w];
            if (gid != 0)
                addTileQuad(gid, Vec2(static_cast<float>(column), static_cast<float>(y)));
        }
    }
    // Tile sprites (none are left by the callers) index quads of their own.
    _grid = _children.empty() ? cullingLayout() : std::nullopt;
    // Taken after the last insertion, so that the count matches until something else writes to the
    // atlas.
    _gridChanges = atlas->getChanges();
}

bool TMXLayer::GridLayout::operator==(const GridLayout& other) const
{
    return columns == other.columns && rows == other.rows && cellWidth == other.cellWidth &&
           cellHeight == other.cellHeight && layerHeight == other.layerHeight && reach == other.reach && z == other.z;
}

std::optional<TMXLayer::GridLayout> TMXLayer::cullingLayout() const
{
    if (_layerOrientation != ORIENTATION_ORTHOGONAL || _useAutomaticVertexZ || !_tileSet)
        return std::nullopt;
    GridLayout grid;
    grid.columns = std::max(0, clampToInt(_layerSize.width));
    grid.rows = std::max(0, clampToInt(_layerSize.height));
    grid.cellWidth = _mapTileSize.width / _contentScaleFactor;
    grid.cellHeight = _mapTileSize.height / _contentScaleFactor;
    grid.layerHeight = _layerSize.height;
    // A quad turned by a diagonal flip spans the tile's height across.
    grid.reach = std::max(_tileSet->tileSize.width, _tileSet->tileSize.height) / _contentScaleFactor;
    grid.z = static_cast<float>(_vertexZValue);
    // Written as a negated whole so that NaN is refused as well: a NaN size fails the > 0 test.
    // Past this point visibleQuads can divide by the cell sizes.
    if (!(grid.cellWidth > 0 && grid.cellHeight > 0 && std::isfinite(grid.reach) &&
          std::isfinite(grid.cellWidth * grid.columns) && std::isfinite(grid.cellHeight * grid.layerHeight)))
        return std::nullopt;
    return grid;
}

bool TMXLayer::gridOrderKnown() const
{
    const TextureAtlas* atlas = getTextureAtlas();
    return _grid && _atlasIndicesAscending && atlas->getChanges() == _gridChanges &&
           atlas->getTotalQuads() == static_cast<std::int64_t>(_atlasIndices.size());
}

TMXLayer::GridOrderEdit::GridOrderEdit(TMXLayer& layer)
    : _layer(&layer), _known(layer.gridOrderKnown() && layer._children.empty())
{}

// Runs on every way out of an edit, early returns included. The edit itself raised the atlas's
// change count, so the new count is adopted. The layout is compared again because setters such as
// setMapTileSize change it without moving existing quads; old and new quads would then lie on
// different grids.
TMXLayer::GridOrderEdit::~GridOrderEdit()
{
    if (_known && _layer->_grid == _layer->cullingLayout())
        _layer->_gridChanges = _layer->getTextureAtlas()->getChanges();
    else
        _layer->_grid.reset();
}

// Finds the quads in view as runs of atlas positions, by turning the clip volume back into a
// rectangle of cells. Null means the view could not be worked out, while an empty list means no
// tile is in view. The list is a member that the next call overwrites.
const std::vector<QuadRange>* TMXLayer::visibleQuads(const Mat4& transform)
{
    if (!gridOrderKnown())
        return nullptr;
    const GridLayout& grid = *_grid;
    // The layer's plane through the transform and the projection the draw
    // runs under. Only when that scales and moves each axis on its own (no
    // turn, no perspective across the plane) is the view a range of columns
    // by a range of rows.
    const Mat4 clip = _director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION) * transform;
    const float* m = clip.m;
    // The matrix is stored by columns: 1 and 4 mix x with y, 3 and 7 make w depend on x or y. A
    // zero scale in 0 or 5 could not be divided by below.
    if (m[1] != 0 || m[3] != 0 || m[4] != 0 || m[7] != 0 || m[0] == 0 || m[5] == 0)
        return nullptr;
    const double w = double{m[11]} * grid.z + m[15];
    if (!(w > 0) || !std::isfinite(w))
        return nullptr;
    // The layer's x and y that clip space reaches, -w to w on each axis.
    const double cx = double{m[8]} * grid.z + m[12], cy = double{m[9]} * grid.z + m[13];
    // Solves m[0] * x + cx = -w and = w. For a flat projection 800 units wide, m[0] is 0.0025, cx
    // is -1 and w is 1, which gives 0 and 800. A mirrored axis swaps the two ends, so min and max
    // sort them.
    const double xa = (-w - cx) / m[0], xb = (w - cx) / m[0];
    const double ya = (-w - cy) / m[5], yb = (w - cy) / m[5];
    const double left = std::min(xa, xb), right = std::max(xa, xb);
    const double bottom = std::min(ya, yb), top = std::max(ya, yb);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top))
        return nullptr;
    // Column c's quad spans x from c * cellWidth for reach; row r's spans y
    // from (layerHeight - r - 1) * cellHeight. One more cell on every side
    // covers rounding.
    const auto clampCell = [](double cell, int count) {
        return static_cast<int>(std::min<double>(std::max<double>(cell, -1), count));
    };
    const int firstColumn = clampCell(std::floor((left - grid.reach) / grid.cellWidth) - 1, grid.columns);
    const int lastColumn = clampCell(std::floor(right / grid.cellWidth) + 1, grid.columns);
    const int firstRow = clampCell(std::floor(grid.layerHeight - 1 - top / grid.cellHeight) - 1, grid.rows);
    const int lastRow =
        clampCell(std::ceil(grid.layerHeight - 1 - (bottom - grid.reach) / grid.cellHeight) + 1, grid.rows);
    _visibleQuads.clear();
    const int columnFrom = std::max(firstColumn, 0), columnTo = std::min(lastColumn, grid.columns - 1);
    if (columnFrom > columnTo)
        return &_visibleQuads;
    for (int row = std::max(firstRow, 0); row <= std::min(lastRow, grid.rows - 1); ++row) {
        const std::int64_t rowStart = static_cast<std::int64_t>(row) * grid.columns;
        // Gives the position of the first quad whose cell is not below the given one; this needs
        // the ascending order that gridOrderKnown has checked. With entries 0, 3, 7 and 4 columns,
        // row 1 seen whole asks for cells 4 and 8 and gets 2 and 3: one quad, at position 2. Empty
        // cells need no handling of their own.
        const auto cellQuad = [this](std::int64_t cell) {
            return std::lower_bound(_atlasIndices.begin(), _atlasIndices.end(), cell,
                                    [](int entry, std::int64_t value) { return entry < value; }) -
                   _atlasIndices.begin();
        };
        const std::int64_t first = cellQuad(rowStart + columnFrom), past = cellQuad(rowStart + columnTo + 1);
        if (past <= first)
            continue;
        // Rows seen whole join into one run.
        if (!_visibleQuads.empty() && _visibleQuads.back().first + _visibleQuads.back().count == first)
            _visibleQuads.back().count += past - first;
        else
            _visibleQuads.push_back({first, past - first});
    }
    return &_visibleQuads;
}

int TMXLayer::atlasIndexOfZ(int z) const
{
    if (_atlasIndicesAscending) {
        auto it = std::lower_bound(_atlasIndices.begin(), _atlasIndices.end(), z);
        return it != _atlasIndices.end() && *it == z ? static_cast<int>(it - _atlasIndices.begin()) : -1;
    }
    // Interleaved hexagonal layers add their quads out of order.
    auto it = std::find(_atlasIndices.begin(), _atlasIndices.end(), z);
    return it != _atlasIndices.end() ? static_cast<int>(it - _atlasIndices.begin()) : -1;
}

// The new quad goes before the first one with a higher cell, which keeps an ascending list
// ascending: cell 5 among 0, 3, 7 gets position 2.
int TMXLayer::insertionIndexForZ(int z) const
{
    for (std::size_t i = 0; i < _atlasIndices.size(); ++i)
        if (_atlasIndices[i] > z)
            return static_cast<int>(i);
    return static_cast<int>(_atlasIndices.size());
}

void TMXLayer::shiftChildAtlasIndices(int from, int delta)
{
    for (Node* child : _children) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite && sprite->getAtlasIndex() >= from)
            sprite->setAtlasIndex(sprite->getAtlasIndex() + delta);
    }
}

// The sprite takes over the quad its cell already has, so no quad is added and _atlasIndices stays
// as it is. It is tagged with the cell number, by which later calls find the same sprite again.
Sprite* TMXLayer::getTileAt(const Vec2& pos)
{
    const int cell = cellIndex(pos);
    if (cell < 0)
        return nullptr;
    const std::uint32_t gid = _tiles[cell] & GID_MASK;
    if (gid == 0)
        return nullptr;
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(cell)))
        return existing;
    const int atlasIndex = atlasIndexOfZ(cell);
    if (atlasIndex < 0)
        return nullptr; // a tile of another tileset has no quad here
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid));
    if (!tile)
        return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(getPositionAt(pos));
    tile->setPositionZ(static_cast<float>(tileVertexZ(pos)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(_opacity);
    addSpriteWithoutQuad(tile, atlasIndex, cell);
    return tile;
}

// Outside the layer this logs the position and gives gid 0, and the flags, if asked for, are 0
// too.
std::uint32_t TMXLayer::getTileGIDAt(const Vec2& pos, std::uint32_t* flags) const
{
    const int cell = cellIndex(pos);
    if (cell < 0)
        tmxLogGidOutsideLayer(_layerName, _layerSize, pos);
    const std::uint32_t gid = cell >= 0 ? _tiles[cell] : 0;
    if (flags)
        *flags = gid & GID_FLIP_ALL;
    return gid & GID_MASK;
}

void TMXLayer::insertTileQuad(std::uint32_t gid, const Vec2& pos)
{
    const std::uint32_t masked = gid & GID_MASK;
    const int z = cellIndex(pos);
    if (masked == 0 || masked < static_cast<std::uint32_t>(_tileSet->firstGid) || z < 0)
        return;
    Sprite* tile = reusedTile(tileRect(gid));
    if (!tile)
        return;
    setupTileSprite(tile, pos, gid);
    const int index = insertionIndexForZ(z);
    const std::int64_t before = getTextureAtlas()->getTotalQuads();
    insertQuadFromSprite(tile, index);
    // With no quad added, the cell stays empty and the indices stay untouched, so the lists still
    // agree with the atlas.
    if (getTextureAtlas()->getTotalQuads() == before)
        return;
    _atlasIndices.insert(_atlasIndices.begin() + index, z);
    // The reused sprite is not a child; the children after it move up.
    for (Node* child : _children) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite && sprite != tile && sprite->getAtlasIndex() >= index)
            sprite->setAtlasIndex(sprite->getAtlasIndex() + 1);
    }
    _tiles[z] = gid;
}

// Overwrites the cell's quad in place, so no other quad moves. A cell without a quad still takes
// the new gid.
void TMXLayer::refreshTileQuad(std::uint32_t gid, const Vec2& pos)
{
    const int z = cellIndex(pos);
    if (z < 0)
        return;
    const int atlasIndex = atlasIndexOfZ(z);
    if (atlasIndex >= 0) {
        Sprite* tile = reusedTile(tileRect(gid));
        if (tile) {
            setupTileSprite(tile, pos, gid);
            tile->setAtlasIndex(atlasIndex);
            tile->setDirty(true);
            tile->updateTransform();
        }
    }
    _tiles[z] = gid;
}

void TMXLayer::setTileGID(std::uint32_t gid, const Vec2& pos, std::uint32_t flags)
{
    const GridOrderEdit edit(*this);
    const int cell = cellIndex(pos);
    std::uint32_t current = 0;
    if (cell < 0 || !tmxTileNeedsSetting(*this, gid, pos, flags, current))
        return;
    const std::uint32_t combined = gid | flags;
    // An empty cell needs a new quad. A tile already handed out by getTileAt is changed through
    // its sprite, so pointers to it stay good. Any other tile has its quad rewritten.
    if (current == 0) {
        insertTileQuad(combined, pos);
    } else if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell))) {
        sprite->setTextureRect(tileRect(gid), false, tileRect(gid).size);
        if (flags)
            setupTileSprite(sprite, pos, combined);
        _tiles[cell] = combined;
    } else {
        refreshTileQuad(combined, pos);
    }
}

void TMXLayer::removeTileAt(const Vec2& pos)
{
    const GridOrderEdit edit(*this);
    const int cell = cellIndex(pos);
    if (cell < 0 || (_tiles[cell] & GID_MASK) == 0)
        return;
    // Looked up before the entry is erased, as it cannot be found afterwards.
    const int atlasIndex = atlasIndexOfZ(cell);
    _tiles[cell] = 0;
    if (atlasIndex < 0)
        return;
    _atlasIndices.erase(_atlasIndices.begin() + atlasIndex);
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(cell))) {
        const KeepAlive keepThis(this), keepSprite(sprite);
        // The base version is called directly because the gid and the entry are already gone: this
        // class's doRemoveChild would erase a second entry, that of the next tile.
        SpriteBatchNode::doRemoveChild(sprite, true);
    } else {
        getTextureAtlas()->removeQuadAtIndex(atlasIndex);
        // Quads behind the removed one move down a place. With entries 0, 3, 7, removing cell 3
        // takes the sprite of cell 7 from index 2 to 1.
        shiftChildAtlasIndices(atlasIndex, -1);
    }
}

void TMXLayer::addChild(Node*, int, int)
{
    // Tiles become children only through getTileAt.
}

// Removing a tile's sprite removes the tile: its atlas index leads to the cell, which is emptied.
// This is done before the base call, while the sprite's index still matches _atlasIndices.
// Children that are not sprites are left alone.
void TMXLayer::doRemoveChild(Node* child, bool cleanup)
{
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite)
        return;
    const std::int64_t atlasIndex = sprite->getAtlasIndex();
    if (atlasIndex >= 0 && atlasIndex < static_cast<std::int64_t>(_atlasIndices.size())) {
        const int cell = _atlasIndices[atlasIndex];
        if (cell >= 0 && cell < static_cast<int>(_tiles.size()))
            _tiles[cell] = 0;
        _atlasIndices.erase(_atlasIndices.begin() + atlasIndex);
    }
    SpriteBatchNode::doRemoveChild(child, cleanup);
}

Value TMXLayer::getProperty(const std::string& propertyName) const
{
    return tmxPropertyNamed(_properties, propertyName, "TMXLayer:getProperty", "layer '" + _layerName + "'");
}

} // namespace ge
