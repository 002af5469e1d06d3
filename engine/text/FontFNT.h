#pragma once
// Bitmap fonts: the ".fnt" description (text or binary) and the font that
// turns it into an atlas.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Vec2.h"
#include "engine/text/Font.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

struct BitmapCharDef {
    std::uint32_t code = 0;
    Rect cell; // pixels
    std::int16_t drawOffsetX = 0;
    std::int16_t drawOffsetY = 0;
    std::int16_t advanceX = 0;
};

class BMFontConfiguration : public Ref {
public:
    struct Padding {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    // The cached configuration of a description file (keyed by the name as
    // given), parsed on a miss; null when the file is unreadable or malformed.
    static BMFontConfiguration* cachedForFile(const std::string& fntFile);
    // Autoreleased, or null.
    static BMFontConfiguration* create(const std::string& fntFile);
    // Parses description bytes; page names resolve against fntFile. Null
    // (with a log line for malformed input) on failure.
    static BMFontConfiguration* createWithData(const unsigned char* bytes, std::size_t size,
                                               const std::string& fntFile);
    static void purgeCache();

    // Records in file order; a code defined twice finds the later record.
    const std::vector<BitmapCharDef>& characters() const { return _characters; }
    const BitmapCharDef* findCharacter(std::uint32_t code) const;
    const std::set<std::uint32_t>& characterCodes() const { return _characterCodes; }
    // Kerning amount of a key (first << 16) | second, 0 when absent.
    int kerningAmount(std::uint32_t key) const;
    std::size_t kerningCount() const { return _kernings.size(); }
    bool hasKerning() const { return !_kernings.empty(); }
    int commonLineHeight() const { return _commonLineHeight; }
    const Padding& padding() const { return _padding; }
    const std::string& atlasFile() const { return _atlasFile; }
    int fontSize() const { return _fontSize; }

private:
    BMFontConfiguration() = default;
    bool parseText(const char* text, std::size_t size, const std::string& fntFile);
    bool parseBinary(const unsigned char* bytes, std::size_t size, const std::string& fntFile);
    void addCharacter(const BitmapCharDef& def);
    void setAtlasFile(const std::string& page, const std::string& fntFile);

    std::vector<BitmapCharDef> _characters;
    std::unordered_map<std::uint32_t, std::size_t> _characterIndex;
    int _commonLineHeight = 0;
    Padding _padding;
    std::string _atlasFile;
    std::unordered_map<std::uint32_t, int> _kernings;
    std::set<std::uint32_t> _characterCodes;
    int _fontSize = 0;
};

class FontFNT : public Font {
public:
    // Autoreleased, or null when the description or its page image does not load.
    static FontFNT* create(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO);
    // Forgets every cached description.
    static void purgeCachedData();

    ~FontFNT() override;

    FontAtlas* createAtlas() override;
    std::vector<int> kerningForText(const std::u16string& text) const override;
    int kerningForPair(char16_t first, char16_t second) const;
    int designFontSize() const;
    void setFontSize(float size) { _fontSize = size; }
    float fontSize() const { return _fontSize; }
    BMFontConfiguration* configuration() const { return _configuration; }

private:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);

    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
    float _fontSize;
};

} // namespace ge
