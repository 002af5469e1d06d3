/*
 * Builds a font atlas from an image cut into equal cells. The property-list create checks the
 * image name and passes the image path on, the image create loads the texture, and the texture
 * create makes the object, so each form ends in the last one. createAtlas then numbers the cells
 * row by row from the first character code and stores one letter definition per cell. The fonts
 * come back autoreleased, while the atlas goes to the caller with the reference it was made with.
 */
#include "engine/text/FontCharMap.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/platform/ResourceName.h"

namespace ge {

namespace {

Texture2D* loadImage(const std::string& path)
{
    Director* director = Director::getInstance();
    return director && director->getTextureCache() ? director->getTextureCache()->addImage(path) : nullptr;
}

} // namespace

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
    : _texture(texture), _firstChar(startChar), _cellWidth(itemWidth), _cellHeight(itemHeight)
{}

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = (slash == std::string::npos ? path : path.substr(0, slash)) + "/";
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(path);
    const std::string image = dict["textureFilename"].asString();
    if (image.empty()) {
        log("FontCharMap: %s names no image", plistFile.c_str());
        return nullptr;
    }
    // The image name is read from the description itself, so it is checked before it is joined to
    // a path and loaded.
    if (!isNameInGameFolders(path, image)) {
        log("FontCharMap: image %s of %s lies outside the game's folders", image.c_str(), plistFile.c_str());
        return nullptr;
    }
    return create(directory + image, dict["itemWidth"].asInt(), dict["itemHeight"].asInt(), dict["firstChar"].asInt());
}

FontCharMap* FontCharMap::create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar)
{
    Texture2D* texture = loadImage(imageFile);
    if (!texture) {
        log("FontCharMap: image %s does not load", imageFile.c_str());
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startChar);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    auto* font = new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startChar);
    if (font)
        font->autorelease();
    return font;
}

FontAtlas* FontCharMap::createAtlas()
{
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (!atlas)
        return nullptr;
    const Size pixels = _texture ? _texture->getContentSizeInPixels() : Size();
    // A cell size of 0 or less gives no cells rather than a division by zero.
    const int rows = _cellHeight > 0 ? static_cast<int>(pixels.height / _cellHeight) : 0;
    // The division is cut to whole cells: an image 100 pixels wide with cells of 32 gives 3
    // columns, and the last 4 pixels are ignored.
    const int columns = _cellWidth > 0 ? static_cast<int>(pixels.width / _cellWidth) : 0;
    atlas->setAtlasLineHeight(static_cast<float>(_cellHeight));
    Director* director = Director::getInstance();
    const float csf = director ? director->getContentScaleFactor() : 1.0f;

    // Cell positions and sizes are in points but the advance stays in pixels: at a content scale
    // of 2, a cell 32 pixels wide has width 16 and advance 32.
    LetterDefinition def;
    def.width = _cellWidth / csf;
    def.height = _cellHeight / csf;
    def.valid = true;
    def.advance = _cellWidth;
    // Letters are 16-bit units: the codes wrap there, whatever the first one.
    auto code = static_cast<unsigned int>(_firstChar);
    // Codes run on from the end of one row to the start of the next: with 16 columns and a first
    // code of 32, row 1, column 2 holds 32 + 16 + 2 = 50.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            def.u = column * _cellWidth / csf;
            def.v = row * _cellHeight / csf;
            atlas->storeLetterDefinition(static_cast<char16_t>(code & 0xFFFFu), def);
            ++code;
        }
    }
    atlas->addPage(_texture, 0);
    return atlas;
}

} // namespace ge
