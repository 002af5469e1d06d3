/*
 * Turns a string into textured quads, one per byte, by cutting fixed-size cells out of a
 * character-map texture. The create overloads that take a string end in an initWithString
 * overload, and these narrow down to the one given a texture, which sets up the atlas and then
 * calls setString. setString makes room in the atlas before it stores the text, then has
 * updateAtlasValues rewrite positions, texture coordinates and colours, while updateColor touches
 * colours alone. Until a texture is set there is no atlas, and the text and colour methods return
 * without effect.
 */
#include "engine/text/LabelAtlas.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/platform/ResourceName.h"

namespace ge {

LabelAtlas* LabelAtlas::create()
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label)
        label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& string, const std::string& charMapFile, int itemWidth, int itemHeight,
                               int startCharMap)
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label && label->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap)) {
        label->autorelease();
        return label;
    }
    // The label joins the autorelease pool only after a successful init, so a failed one still
    // belongs to this function. Deleting null after a failed allocation does nothing.
    delete label;
    return nullptr;
}

LabelAtlas* LabelAtlas::create(const std::string& string, const std::string& fntFile)
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label && label->initWithString(string, fntFile)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

bool LabelAtlas::initWithString(const std::string& string, const std::string& charMapFile, int itemWidth,
                                int itemHeight, int startCharMap)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(charMapFile) : nullptr;
    return initWithString(string, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    // The byte count is passed as the atlas capacity, so the first setString normally finds enough
    // room.
    if (!texture || !AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(string.size())))
        return false;
    // Must be stored before setString, which works out every cell relative to it.
    _mapStartChar = startCharMap;
    setString(string);
    return true;
}

bool LabelAtlas::initWithString(const std::string& string, const std::string& fntFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fntFile);
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = (slash == std::string::npos ? path : path.substr(0, slash)) + "/";
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(path);
    const std::string image = dict["textureFilename"].asString();
    // Checked before any texture is loaded, so a refused image name leaves the label without an
    // atlas.
    if (!isNameInGameFolders(path, image)) {
        log("LabelAtlas: image %s of %s lies outside the game's folders", image.c_str(), fntFile.c_str());
        return false;
    }
    const float csf = Director::getInstance()->getContentScaleFactor();
    // Sizes are divided by the content scale: 32 at a scale of 2 becomes 16. Negative sizes become
    // 0 first, because casting a negative float to unsigned is undefined.
    const auto width = static_cast<unsigned>(std::max(0.0f, dict["itemWidth"].asInt() / csf));
    const auto height = static_cast<unsigned>(std::max(0.0f, dict["itemHeight"].asInt() / csf));
    return initWithString(string, directory + image, static_cast<int>(width), static_cast<int>(height),
                          dict["firstChar"].asInt());
}

void LabelAtlas::setString(const std::string& label)
{
    // A label made without a texture has no atlas to write to.
    if (!_textureAtlas)
        return;
    const std::int64_t length = static_cast<std::int64_t>(label.size());
    // Growing comes before any change, so when it fails the old text, size and quad count still
    // agree.
    if (length > _textureAtlas->getCapacity() && !_textureAtlas->resizeCapacity(length))
        return;
    _string = label;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    // A shorter string leaves older quads behind in the atlas; this count covers only the current
    // text.
    _quadsToDraw = length;
}

void LabelAtlas::updateAtlasValues()
{
    // A row of zero cells would make the division and remainder below divide by zero.
    if (_itemsPerRow == 0 || !_textureAtlas)
        return;
    Texture2D* texture = _textureAtlas->getTexture();
    // Undoes the content scale, since the texture is measured in pixels here.
    const float csf = _ignoreContentScaleFactor ? 1.0f : Director::getInstance()->getContentScaleFactor();
    const float itemW = _itemWidth * csf, itemH = _itemHeight * csf;
    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    const std::size_t n = std::min<std::size_t>(_string.size(), static_cast<std::size_t>(_textureAtlas->getCapacity()));
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes wrap at 256, whatever the first character.
        const auto a = static_cast<unsigned char>(static_cast<unsigned char>(_string[i]) -
                                                  static_cast<unsigned int>(_mapStartChar));
        // With a first character of 48 and 10 cells per row, byte 51 gives a = 3, so column 3, row
        // 0. Byte 46 wraps to 254, so column 4, row 25.
        const int column = a % _itemsPerRow, row = a / _itemsPerRow;
        const float left = itemW * column / texW, right = left + itemW / texW;
        const float top = itemH * row / texH, bottom = top + itemH / texH;
        const float x0 = static_cast<float>(i * _itemWidth), x1 = static_cast<float>((i + 1) * _itemWidth);
        const float y1 = static_cast<float>(_itemHeight);
        V3F_C4B_T2F_Quad& q = quads[i];
        // Vertices grow upwards while texture rows grow downwards, so the top corners pair y1 with
        // the smaller texture coordinate.
        q.tl = {Vec3(x0, y1, 0), color, Vec2(left, top)};
        q.bl = {Vec3(x0, 0, 0), color, Vec2(left, bottom)};
        q.tr = {Vec3(x1, y1, 0), color, Vec2(right, top)};
        q.br = {Vec3(x1, 0, 0), color, Vec2(right, bottom)};
    }
    // The atlas total is only ever raised here.
    if (n > 0 && static_cast<std::int64_t>(n) > _textureAtlas->getTotalQuads())
        _textureAtlas->addToTotalQuads(static_cast<std::int64_t>(n) - _textureAtlas->getTotalQuads());
}

void LabelAtlas::updateColor()
{
    if (!_textureAtlas)
        return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Premultiplied colours are scaled by the opacity: 200 at opacity 128 becomes 100.
    if (_isOpacityModifyRGB) {
        color.r = static_cast<std::uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<std::uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<std::uint8_t>(color.b * _displayedOpacity / 255);
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    const std::size_t n = std::min<std::size_t>(_string.size(), static_cast<std::size_t>(_textureAtlas->getCapacity()));
    for (std::size_t i = 0; i < n; ++i)
        quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = color;
}

std::string LabelAtlas::getDescription() const
{
    return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

} // namespace ge
