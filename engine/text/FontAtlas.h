#pragma once
// Glyph pages (512 x 512 textures) and one letter definition per UTF-16 unit.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Font;
class FontFreeType;
class Texture2D;

struct LetterDefinition {
    float u = 0; // top-left in the page, points
    float v = 0;
    float width = 0; // cell size, points
    float height = 0;
    float offsetX = 0; // pixels from the pen to the cell's left
    float offsetY = 0; // pixels from the line top down to the cell's top
    int page = 0;
    bool valid = false;
    int advance = 0; // pixels
};

class FontAtlas : public Ref {
public:
    static constexpr int PAGE_WIDTH = 512;
    static constexpr int PAGE_HEIGHT = 512;
    static const char* const CMD_PURGE_FONTATLAS;
    static const char* const CMD_RESET_FONTATLAS;

    using LetterMap = std::unordered_map<char16_t, LetterDefinition>;

    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    // Renders the units of the text that have no definition yet (TrueType
    // only); false when nothing was new.
    bool prepareLetters(const std::u16string& utf16Text);
    // False without an entry; else the entry's valid flag.
    bool findLetterDefinition(char16_t unit, LetterDefinition& out) const;
    // The entry of a unit (valid or not), or null.
    const LetterDefinition* letterDefinition(char16_t unit) const;
    void storeLetterDefinition(char16_t unit, const LetterDefinition& definition);
    void scaleLetterDefinitions(float scale);
    // Shrinking measures with scaled copies and puts the originals back.
    LetterMap& letterDefinitions() { return _letters; }

    // Null when the page does not exist.
    Texture2D* pageTexture(int page) const;
    void addPage(Texture2D* texture, int page);
    const std::unordered_map<int, Texture2D*>& pages() const { return _pages; }

    void setAtlasLineHeight(float height) { _lineHeight = height; }
    float atlasLineHeight() const { return _lineHeight; }
    Font* font() const { return _font; }
    void setAntiAlias(bool antialias) { _antialias = antialias; }

    // TrueType atlases: drops every page and definition, then dispatches the
    // purge and the reset events with the atlas as user data.
    void purgePages();

    // Rows of the current page sent by the last upload (for tests and tools).
    struct Upload {
        int page = -1;
        int firstRow = 0;
        int rows = 0;
    };
    const Upload& lastUpload() const { return _lastUpload; }

private:
    std::vector<std::pair<char16_t, std::uint32_t>> collectNewCharacters(const std::u16string& text);
    void convertToGB2312(const std::u16string& units, std::vector<std::pair<char16_t, std::uint32_t>>& codes);
    void uploadRows(int firstRow, int rows);
    Texture2D* newPageTexture() const;

    std::unordered_map<int, Texture2D*> _pages;
    LetterMap _letters;
    float _lineHeight = 0;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    void* _iconv = nullptr;
    bool _iconvTried = false;
    int _currentPage = 0;
    std::vector<unsigned char> _pageBuffer;
    int _bytesPerPixel = 1;
    float _penX = 0;
    float _penY = 0;
    int _letterPadding = 0;
    int _letterEdgeExtend = 2;
    int _fontAscender = 0;
    bool _antialias = true;
    int _rowHeight = 0;
    Upload _lastUpload;
};

} // namespace ge
