/*
 * Turns the pixels of a TGA image into textured quads, one for each cell whose red byte is not
 * zero. Initialisation loads the image, counts those cells to size the atlas, then walks them
 * again to write the quads and record which index each cell received. Later edits go through that
 * record, so changing a cell rewrites one quad instead of the whole map. The image stays in memory
 * after loading, because reads and edits of cells work on its pixels.
 */
#include "engine/tilemap/TileMapAtlas.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/TGAlib.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"

#include <cmath>
#include <sstream>

namespace ge {

TileMapAtlas* TileMapAtlas::create(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight)
{
    auto* map = new (std::nothrow) TileMapAtlas();
    if (map && map->initWithTileFile(tile, mapFile, tileWidth, tileHeight)) {
        map->autorelease();
        return map;
    }
    // A failed init may leave the map image loaded; the destructor frees it. Deleting null does
    // nothing.
    delete map;
    return nullptr;
}

TileMapAtlas::~TileMapAtlas()
{
    releaseMap();
}

// May be called repeatedly, as the pointer is cleared after the destroy. Afterwards getTileAt
// gives black and setTile does nothing, while the quads already written stay.
void TileMapAtlas::releaseMap()
{
    if (_TGAInfo)
        tgaDestroy(_TGAInfo);
    _TGAInfo = nullptr;
}

bool TileMapAtlas::initWithTileFile(const std::string& tile, const std::string& mapFile, int tileWidth, int tileHeight)
{
    loadTGAfile(mapFile);
    // Cells are read as three bytes: anything but a decoded 24-bit image is refused.
    if (!_TGAInfo || _TGAInfo->status != TGA_OK || _TGAInfo->pixelDepth != 24 || !_TGAInfo->imageData) {
        log("TileMapAtlas: %s is not a readable 24-bit TGA map", mapFile.c_str());
        releaseMap();
        return false;
    }
    // The count comes before the base init, which takes it as the number of quads.
    calculateItemsToRender();
    if (!AtlasNode::initWithTileFile(tile, tileWidth, tileHeight, _itemsToRender))
        return false;
    updateAtlasValues();
    // A map of 20 x 10 cells with 32 x 32 tiles gets a content size of 640 x 320.
    setContentSize(
        Size(static_cast<float>(_TGAInfo->width * _itemWidth), static_cast<float>(_itemHeight * _TGAInfo->height)));
    return true;
}

void TileMapAtlas::loadTGAfile(const std::string& file)
{
    // Initialised again (a script may): the map read before goes.
    releaseMap();
    _TGAInfo = tgaLoad(FileUtils::getInstance()->fullPathForFilename(file));
}

long TileMapAtlas::cellOffset(const Vec2& position) const
{
    // The negated comparisons also reject NaN, so the casts below only see values inside the map.
    if (!_TGAInfo || !(position.x >= 0) || !(position.y >= 0) || position.x >= _TGAInfo->width ||
        position.y >= _TGAInfo->height)
        return -1;
    // Fractions are dropped: in a map 10 wide, (3.7, 2) gives 3 * (3 + 2 * 10) = 69.
    return 3L * (static_cast<long>(position.x) + static_cast<long>(position.y) * _TGAInfo->width);
}

// Needs a loaded map. The test for an empty cell must match the one in updateAtlasValues, or the
// count and the quads written would differ.
void TileMapAtlas::calculateItemsToRender()
{
    _itemsToRender = 0;
    for (int x = 0; x < _TGAInfo->width; ++x)
        for (int y = 0; y < _TGAInfo->height; ++y)
            if (_TGAInfo->imageData[3 * (x + y * _TGAInfo->width)] != 0)
                ++_itemsToRender;
}

Color3B TileMapAtlas::getTileAt(const Vec2& position) const
{
    const long offset = cellOffset(position);
    if (offset < 0)
        return Color3B();
    const unsigned char* p = _TGAInfo->imageData + offset;
    return Color3B(p[0], p[1], p[2]);
}

namespace {

// "x,y" with each float printed as a stream prints it by default.
std::string positionKey(float x, float y)
{
    std::ostringstream key;
    key << x << "," << y;
    return key.str();
}

} // namespace

void TileMapAtlas::setTile(const Color3B& tile, const Vec2& position)
{
    const long offset = cellOffset(position);
    if (offset < 0)
        return;
    unsigned char* p = _TGAInfo->imageData + offset;
    // An empty cell was given no quad at load, so there is none to change.
    if (p[0] == 0)
        return;
    p[0] = tile.r;
    p[1] = tile.g;
    p[2] = tile.b;
    auto it = _posToAtlasIndex.find(positionKey(position.x, position.y));
    const int index = it != _posToAtlasIndex.end() ? it->second.asInt() : 0;
    updateAtlasValueAt(position, tile, index);
}

void TileMapAtlas::updateAtlasValueAt(const Vec2& pos, const Color3B& value, int index)
{
    if (!_textureAtlas || index < 0 || index >= _textureAtlas->getCapacity())
        return;
    const int r = value.r;
    // With 16 tiles per row, red 35 picks column 3, row 2, counted from the top left of the
    // texture.
    const int column = _itemsPerRow ? r % _itemsPerRow : r;
    const int row = _itemsPerRow ? r / _itemsPerRow : 0;
    const float csf = Director::getInstance()->getContentScaleFactor();
    // The texture is measured in pixels, so the tile size is scaled to pixels before dividing; the
    // vertices below keep the unscaled size.
    const float itemW = _itemWidth * csf, itemH = _itemHeight * csf;
    const float texW = static_cast<float>(_textureAtlas->getTexture()->getPixelsWide());
    const float texH = static_cast<float>(_textureAtlas->getTexture()->getPixelsHigh());
    const float left = column * itemW / texW, right = left + itemW / texW;
    const float top = row * itemH / texH, bottom = top + itemH / texH;
    const float x0 = static_cast<float>(static_cast<int>(pos.x) * _itemWidth);
    const float y0 = static_cast<float>(static_cast<int>(pos.y) * _itemHeight);
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    V3F_C4B_T2F_Quad quad;
    // Map y grows upwards on screen: image row 0 is drawn at the bottom of the node.
    quad.tl = {Vec3(x0, y0 + _itemHeight, 0), color, Vec2(left, top)};
    quad.bl = {Vec3(x0, y0, 0), color, Vec2(left, bottom)};
    quad.tr = {Vec3(x0 + _itemWidth, y0 + _itemHeight, 0), color, Vec2(right, top)};
    quad.br = {Vec3(x0 + _itemWidth, y0, 0), color, Vec2(right, bottom)};
    _textureAtlas->updateQuad(quad, index);
}

void TileMapAtlas::updateAtlasValues()
{
    if (!_TGAInfo)
        return;
    int n = 0;
    for (int x = 0; x < _TGAInfo->width; ++x) {
        // Indices run column by column, skipping empty cells; the bound on n keeps them within the
        // number of quads counted.
        for (int y = 0; y < _TGAInfo->height && n < _itemsToRender; ++y) {
            const unsigned char* p = _TGAInfo->imageData + 3 * (x + y * _TGAInfo->width);
            if (p[0] == 0)
                continue;
            updateAtlasValueAt(Vec2(static_cast<float>(x), static_cast<float>(y)), Color3B(p[0], p[1], p[2]), n);
            // Whole floats print without decimals, so cell (3, 4) is stored as "3,4", the key
            // setTile builds for the same position.
            _posToAtlasIndex[positionKey(static_cast<float>(x), static_cast<float>(y))] = Value(n);
            ++n;
        }
    }
}

} // namespace ge
