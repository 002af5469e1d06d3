/*
 * Reads bitmap font descriptions, in text or binary form, and makes letter atlases from them.
 * Parsed configurations are cached by file name until a purge, and each font retains its own, so a
 * purge does not take it from a living font. Both parsers fill the same character list, page name
 * and kerning table. FontFNT::create refuses a font whose page image does not load, and
 * createAtlas later turns the character list into letter definitions and adds that image as page
 * 0.
 */
#include "engine/text/FontFNT.h"

#include "engine/foundation/Data.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/platform/ResourceName.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace ge {

namespace {

// Longer text lines are cut to this many bytes before they are searched, so a key past the cut
// counts as absent.
constexpr std::size_t MAX_LINE = 511;
constexpr std::size_t MAX_PAGE_NAME = 254;

// Returns the pointer itself by reference, so that cachedForFile can create the map and purgeCache
// can delete it and set it back to null. The first call also registers the purge with the
// director's hooks, once.
std::unordered_map<std::string, BMFontConfiguration*>*& configCache()
{
    static std::unordered_map<std::string, BMFontConfiguration*>* cache = nullptr;
    static const bool hooked = [] {
        DirectorHooks::addToPurgeAndReset(DirectorHooks::BITMAP_FONTS, "bitmap fonts", &FontFNT::purgeCachedData);
        return true;
    }();
    (void)hooked;
    return cache;
}

// Pixels per point; without a director it is 1, so pixels and points are the same.
float contentScale()
{
    Director* director = Director::getInstance();
    return director ? director->getContentScaleFactor() : 1.0f;
}

// The text after the first "key" at or after *pos; pos moves past the key
// so that the next search starts there. Null when the key is absent.
const char* valueAfter(const std::string& line, const char* key, std::size_t* pos)
{
    // When the key is absent pos stays where it was, so the next field is still found. The pointer
    // returned leads into the line's own characters and is valid only while the line lives
    // unchanged.
    const std::size_t at = line.find(key, *pos);
    if (at == std::string::npos)
        return nullptr;
    *pos = at + std::strlen(key);
    return line.c_str() + *pos;
}

// The fallback stands in for an absent key only; a key followed by no number gives 0, as strtol
// does.
long longAfter(const std::string& line, const char* key, std::size_t* pos, long fallback = 0)
{
    const char* value = valueAfter(line, key, pos);
    return value ? std::strtol(value, nullptr, 10) : fallback;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would commonly give -25536.
std::int16_t shortOf(long value)
{
    return static_cast<std::int16_t>(value < SHRT_MIN ? SHRT_MIN : value > SHRT_MAX ? SHRT_MAX : value);
}

float floatAfter(const std::string& line, const char* key, std::size_t* pos)
{
    const char* value = valueAfter(line, key, pos);
    return value ? std::strtof(value, nullptr) : 0.0f;
}

// Put together byte by byte, so neither alignment nor the machine's byte order matters. The top
// byte is widened to unsigned first, as shifting a value of 128 or more by 24 would overflow an
// int.
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

// The result is borrowed: a caller that keeps it past a purge must retain it. A file that fails to
// parse is not remembered, so the next request reads it again.
BMFontConfiguration* BMFontConfiguration::cachedForFile(const std::string& fntFile)
{
    auto*& cache = configCache();
    if (!cache)
        cache = new std::unordered_map<std::string, BMFontConfiguration*>();
    auto it = cache->find(fntFile);
    if (it != cache->end())
        return it->second;
    BMFontConfiguration* config = create(fntFile);
    if (config) {
        // The cache's own reference; create returns an autoreleased object, which would otherwise
        // go with the pool and leave a dangling entry.
        config->retain();
        (*cache)[fntFile] = config;
    }
    return config;
}

void BMFontConfiguration::purgeCache()
{
    auto*& cache = configCache();
    if (!cache)
        return;
    // Released, not deleted, as fonts may still hold these configurations.
    for (auto& entry : *cache)
        entry.second->release();
    delete cache;
    cache = nullptr;
}

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile)
{
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    if (FileUtils::getInstance()->getContents(fntFile, &buffer) != FileUtils::Status::OK)
        return nullptr;
    return createWithData(data.getBytes(), static_cast<std::size_t>(data.getSize()), fntFile);
}

BMFontConfiguration* BMFontConfiguration::createWithData(const unsigned char* bytes, std::size_t size,
                                                         const std::string& fntFile)
{
    if (!bytes || size == 0)
        return nullptr;
    auto* config = new (std::nothrow) BMFontConfiguration();
    if (!config)
        return nullptr;
    bool ok;
    // The three letters "BMF" select the binary parser; anything else is taken as text, unless it
    // begins with a zero byte. The size test keeps the comparison inside the data.
    if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0)
        ok = config->parseBinary(bytes, size, fntFile);
    else
        ok = bytes[0] != 0 && config->parseText(reinterpret_cast<const char*>(bytes), size, fntFile);
    if (!ok) {
        // Deleted directly, which is possible only because autorelease comes after a successful
        // parse.
        delete config;
        return nullptr;
    }
    config->autorelease();
    return config;
}

void BMFontConfiguration::addCharacter(const BitmapCharDef& def)
{
    // The index stores a position rather than a pointer, as the vector moves its elements when it
    // grows. For a repeated code findCharacter gives the latest definition, though the earlier one
    // stays in the list.
    _characterIndex[def.code] = _characters.size();
    _characters.push_back(def);
    _characterCodes.insert(def.code);
}

// The pointer leads into the character vector, so adding another character may invalidate it.
const BitmapCharDef* BMFontConfiguration::findCharacter(std::uint32_t code) const
{
    auto it = _characterIndex.find(code);
    return it == _characterIndex.end() ? nullptr : &_characters[it->second];
}

int BMFontConfiguration::kerningAmount(std::uint32_t key) const
{
    auto it = _kernings.find(key);
    return it == _kernings.end() ? 0 : it->second;
}

// A refused page name leaves the atlas file empty without failing the parse; FontFNT::create then
// turns the font down. With several pages the last name set is the one kept.
void BMFontConfiguration::setAtlasFile(const std::string& page, const std::string& fntFile)
{
    if (!isNameInGameFolders(FileUtils::getInstance()->fullPathForFilename(fntFile), page)) {
        log("BMFontConfiguration: page file %s of %s lies outside the game's folders", page.c_str(), fntFile.c_str());
        _atlasFile.clear();
        return;
    }
    _atlasFile = FileUtils::getInstance()->fullPathFromRelativeFile(page, fntFile);
}

bool BMFontConfiguration::parseText(const char* text, std::size_t size, const std::string& fntFile)
{
    // Reading stops at the first zero byte, or at the end of the data if there is none.
    const std::size_t length = strnlen(text, size);
    std::size_t start = 0;
    while (start < length) {
        const void* newline = std::memchr(text + start, '\n', length - start);
        if (!newline)
            break; // a last line without a line feed is not read
        const std::size_t end = static_cast<const char*>(newline) - text;
        const std::string line(text + start, std::min(end - start, MAX_LINE));
        // Moves past the whole line even when it was cut, so the tail of a long line is not read
        // as a line of its own.
        start = end + 1;

        std::size_t pos = 0;
        if (line.compare(0, 9, "info face") == 0) {
            _fontSize = static_cast<int>(longAfter(line, "size=", &pos));
            // Searched from the line's start again, so padding is found on either side of the
            // size.
            pos = 0;
            if (const char* value = valueAfter(line, "padding=", &pos))
                std::sscanf(value, "%d,%d,%d,%d", &_padding.top, &_padding.right, &_padding.bottom, &_padding.left);
        } else if (line.compare(0, 17, "common lineHeight") == 0) {
            _commonLineHeight = static_cast<int>(longAfter(line, "lineHeight=", &pos));
        } else if (line.compare(0, 7, "page id") == 0) {
            const std::size_t open = line.find('"');
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos)
                continue;
            setAtlasFile(line.substr(open + 1, std::min(close - open - 1, MAX_PAGE_NAME)), fntFile);
        } else if (line.compare(0, 7, "chars c") == 0) {
            // A line such as "chars count=95" also begins with "char", so this test has to stand
            // before the shorter one.
            continue;
        } else if (line.compare(0, 4, "char") == 0) {
            const char* id = valueAfter(line, "id=", &pos);
            if (!id)
                continue;
            // Each search begins after the previous key, so the fields must follow the order read
            // here; one that stands earlier in the line is missed and reads as 0.
            BitmapCharDef def;
            def.code = static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10));
            def.cell.origin.x = floatAfter(line, "x=", &pos);
            def.cell.origin.y = floatAfter(line, "y=", &pos);
            def.cell.size.width = floatAfter(line, "width=", &pos);
            def.cell.size.height = floatAfter(line, "height=", &pos);
            def.drawOffsetX = shortOf(longAfter(line, "xoffset=", &pos));
            def.drawOffsetY = shortOf(longAfter(line, "yoffset=", &pos));
            def.advanceX = shortOf(longAfter(line, "xadvance=", &pos));
            addCharacter(def);
        } else if (line.compare(0, 13, "kerning first") == 0) {
            const auto first = static_cast<std::uint32_t>(longAfter(line, "first=", &pos));
            const auto second = static_cast<std::uint32_t>(longAfter(line, "second=", &pos));
            const int amount = static_cast<int>(longAfter(line, "amount=", &pos));
            // The first code goes in the upper 16 bits and the second in the lower: 65 and 86 give
            // 65 * 65536 + 86 = 4259926. kerningForPair builds the same key.
            _kernings[(first << 16) | second] = amount;
        }
    }
    return true;
}

// After the four leading bytes come blocks: a type byte, a four-byte little-endian size, then that
// many bytes of data. False means a block is cut short, and the caller then discards the whole
// configuration.
bool BMFontConfiguration::parseBinary(const unsigned char* bytes, std::size_t size, const std::string& fntFile)
{
    std::size_t pos = 4; // "BMF" and the version byte
    while (pos < size) {
        if (size - pos < 5) {
            log("BMFontConfiguration: %s ends inside a block header", fntFile.c_str());
            return false;
        }
        const unsigned type = bytes[pos];
        const std::uint32_t blockSize = le32(bytes + pos + 1);
        pos += 5;
        // Compared with the bytes left rather than by adding to pos, so a huge size cannot
        // overflow the sum.
        if (blockSize > size - pos) {
            log("BMFontConfiguration: block %u of %s runs past the end of the file", type, fntFile.c_str());
            return false;
        }
        const unsigned char* data = bytes + pos;
        switch (type) {
        case 1:
            // Each field is read only if the block is long enough to hold it; otherwise it keeps
            // its earlier value.
            if (blockSize >= 2)
                _fontSize = le16(data);
            if (blockSize >= 11) {
                _padding.top = data[7];
                _padding.right = data[8];
                _padding.bottom = data[9];
                _padding.left = data[10];
            }
            break;
        case 2:
            if (blockSize >= 2)
                _commonLineHeight = le16(data);
            break;
        case 3: {
            // The name ends at its zero byte or at the end of the block, so a missing terminator
            // is no overrun. Further names in the block are not read.
            const std::size_t nameLength = strnlen(reinterpret_cast<const char*>(data), blockSize);
            setAtlasFile(std::string(reinterpret_cast<const char*>(data), nameLength), fntFile);
            break;
        }
        case 4:
            // Records are 20 bytes and an incomplete last one is skipped: a block of 50 bytes
            // gives two characters.
            for (std::uint32_t i = 0; i + 20 <= blockSize; i += 20) {
                const unsigned char* r = data + i;
                BitmapCharDef def;
                def.code = le32(r);
                def.cell = Rect(le16(r + 4), le16(r + 6), le16(r + 8), le16(r + 10));
                // Offsets and advance are signed: the stored value 0xFFFE becomes -2.
                def.drawOffsetX = static_cast<std::int16_t>(le16(r + 12));
                def.drawOffsetY = static_cast<std::int16_t>(le16(r + 14));
                def.advanceX = static_cast<std::int16_t>(le16(r + 16));
                addCharacter(def);
            }
            break;
        case 5:
            for (std::uint32_t i = 0; i + 10 <= blockSize; i += 10) {
                const unsigned char* r = data + i;
                // Only the low 16 bits of each code enter the key, the shift dropping the upper
                // half of the first.
                const std::uint32_t key = (le32(r) << 16) | (le32(r + 4) & 0xFFFF);
                _kernings[key] = static_cast<std::int16_t>(le16(r + 8));
            }
            break;
        default: break;
        }
        // Steps over the whole block however much of it was used, which is also how unknown types
        // are skipped.
        pos += blockSize;
    }
    return true;
}

// ---------------------------------------------------------------- FontFNT

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration), _imageOffset(imageOffset), _fontSize(static_cast<float>(configuration->fontSize()))
{
    _configuration->retain();
}

FontFNT::~FontFNT()
{
    _configuration->release();
}

FontFNT* FontFNT::create(const std::string& fntFile, const Vec2& imageOffset)
{
    BMFontConfiguration* config = BMFontConfiguration::cachedForFile(fntFile);
    if (!config)
        return nullptr;
    Director* director = Director::getInstance();
    TextureCache* textures = director ? director->getTextureCache() : nullptr;
    // The image is loaded here so that a font without its page is refused early; createAtlas asks
    // the texture cache for it again.
    if (config->atlasFile().empty() || !textures || !textures->addImage(config->atlasFile())) {
        log("FontFNT: the page image \"%s\" of %s does not load", config->atlasFile().c_str(), fntFile.c_str());
        return nullptr;
    }
    const float csf = contentScale();
    // The offset arrives in pixels and is kept in points: 100 at a content scale of 2 becomes 50.
    auto* font = new (std::nothrow) FontFNT(config, Vec2(imageOffset.x / csf, imageOffset.y / csf));
    if (font)
        font->autorelease();
    return font;
}

void FontFNT::purgeCachedData()
{
    BMFontConfiguration::purgeCache();
}

int FontFNT::designFontSize() const
{
    return _configuration->fontSize();
}

int FontFNT::kerningForPair(char16_t first, char16_t second) const
{
    return _configuration->kerningAmount((static_cast<std::uint32_t>(first) << 16) | (second & 0xFFFF));
}

std::vector<int> FontFNT::kerningForText(const std::u16string& text) const
{
    if (text.empty())
        return {};
    // Entry i belongs before unit i, as the layout reads it: the pair (i - 1, i).
    std::vector<int> table(text.size(), 0);
    // The first entry stays 0, as nothing stands before it: for "AV" the table is 0, then the
    // kerning of A with V.
    for (std::size_t i = 1; i < text.size(); ++i)
        table[i] = kerningForPair(text[i - 1], text[i]);
    return table;
}

FontAtlas* FontFNT::createAtlas()
{
    if (_configuration->characters().empty() || _configuration->commonLineHeight() == 0)
        return nullptr;
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (!atlas)
        return nullptr;
    const float designSize = static_cast<float>(_configuration->fontSize());
    // The factor is 1 when the sizes match or the design size is 0, which avoids dividing by zero.
    // A design size of 32 shown at 48 gives 1.5, so a line height of 40 becomes 60; the cells
    // below are not scaled by it.
    const float factor =
        std::abs(_fontSize - designSize) < 1.1920929e-7f || designSize == 0 ? 1.0f : _fontSize / designSize;
    atlas->setAtlasLineHeight(_configuration->commonLineHeight() * factor);
    const float csf = contentScale();
    for (const BitmapCharDef& def : _configuration->characters()) {
        // A letter is one 16-bit unit, so larger codes are left out; cut to 16 bits, 65601 would
        // take the place of 65, the letter A.
        if (def.code >= 65536)
            continue;
        LetterDefinition letter;
        // Cells are in points while offsets and advance stay in pixels: x 64 at a content scale of
        // 2 with an image offset of 10 gives u = 42.
        letter.u = def.cell.origin.x / csf + _imageOffset.x;
        letter.v = def.cell.origin.y / csf + _imageOffset.y;
        letter.width = def.cell.size.width / csf;
        letter.height = def.cell.size.height / csf;
        letter.offsetX = def.drawOffsetX;
        letter.offsetY = def.drawOffsetY;
        letter.page = 0;
        letter.valid = true;
        letter.advance = def.advanceX;
        atlas->storeLetterDefinition(static_cast<char16_t>(def.code), letter);
    }
    Director* director = Director::getInstance();
    Texture2D* texture = director && director->getTextureCache()
                             ? director->getTextureCache()->addImage(_configuration->atlasFile())
                             : nullptr;
    if (!texture) {
        // The atlas has not been handed to anyone yet, so its creation reference is given back
        // here.
        atlas->release();
        return nullptr;
    }
    atlas->addPage(texture, 0);
    return atlas;
}

} // namespace ge
