#pragma once
// Glyph pages (512 x 512 textures) and one letter definition per UTF-16 unit.
// A TrueType atlas makes its first page when its first text is laid out, and
// keeps on the CPU only the rows of the current page that glyphs may still be
// drawn into: an atlas a label passes through while it is configured in
// steps, or that holds no text, holds no page memory.
#include "engine/foundation/Ref.h"
#include "engine/foundation/Retained.h"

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
    // Pixels around each glyph cell, so that filtering never reads a neighbour.
    static constexpr int LETTER_EDGE_EXTEND = 2;
    static const char* const CMD_PURGE_FONTATLAS;
    static const char* const CMD_RESET_FONTATLAS;

    using LetterMap = std::unordered_map<char16_t, LetterDefinition>;

    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    // Whether a glyph drawing this many pixels (its spread included) fits a
    // page with the edge around it; no page holds a negative size. Summed
    // wide, as scripts may ask about any int.
    static bool fitsAPage(int drawnWidth, int drawnHeight)
    {
        return drawnWidth >= 0 && drawnHeight >= 0 && std::int64_t{drawnWidth} + LETTER_EDGE_EXTEND <= PAGE_WIDTH &&
               std::int64_t{drawnHeight} + LETTER_EDGE_EXTEND + 1 <= PAGE_HEIGHT;
    }
    // The memory of one page (its texture) and of a new TrueType atlas (its
    // face, the buffer glyphs are drawn in and its first page: charged when
    // the atlas is made, for the load that asks for it, though the page comes
    // with the first text).
    static std::uint64_t pageBytes(bool outlined);
    static std::uint64_t newAtlasBytes(bool outlined);
    // What this atlas's pages and buffer may hold.
    std::uint64_t heldBytes() const { return _heldBytes; }
    // The bytes of the CPU rows kept for the current page (tests and tools).
    std::size_t bufferBytes() const { return _pageBuffer.capacity(); }
    // Labels drawing the atlas say so each frame; the cache gives back the
    // pages of atlases not drawn lately first.
    void noteShown();
    bool shownLately() const;
    // While one lives, the purge and reset events of every atlas wait, and go
    // out when the last one ends. Work that places glyphs, lays a label out
    // or makes an atlas holds one: a purge it causes (to make room) tells no
    // listener, a script's among them, in its middle, where the listener
    // could purge, free or lay out again what the work goes on with.
    class HeldEvents {
    public:
        HeldEvents();
        ~HeldEvents();
        HeldEvents(const HeldEvents&) = delete;
        HeldEvents& operator=(const HeldEvents&) = delete;
        // Whether events wait to go out when the last hold ends.
        static bool waiting();
    };
    // While one lives the atlas is in use (placing glyphs, or a label of it
    // being laid out) and stays alive: a purge to make room for another
    // atlas's page leaves its pages, definitions and buffer alone. It holds
    // the events too.
    class Use {
    public:
        explicit Use(FontAtlas* atlas);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        HeldEvents _held; // ends last: the events go out once the atlas is let go
        Retained<FontAtlas> _atlas;
    };
    bool inUse() const { return _uses > 0; }

    // Renders the units of the text that have no definition yet (TrueType
    // only), each once, inside the load in progress (or one of its own):
    // each new page is charged to it and to the cache's bound. Units a
    // refused page would hold stay without a definition. False when nothing
    // was new.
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
    // purge and the reset events with the atlas as user data (when the last
    // hold ends, if events are held).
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
    // The rows of the current page kept in the buffer: from _bufferTop down.
    std::size_t rowBytes() const { return static_cast<std::size_t>(PAGE_WIDTH) * _bytesPerPixel; }
    int bufferBottom() const { return _bufferTop + static_cast<int>(_pageBuffer.size() / rowBytes()); }
    void keepRowsTo(int bottom);
    void dropRowsAbove(int row);
    // Room for one more page, or the refusal said.
    bool admitPage();
    void announcePurge();

    std::unordered_map<int, Texture2D*> _pages;
    LetterMap _letters;
    float _lineHeight = 0;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    void* _iconv = nullptr;
    bool _iconvTried = false;
    int _currentPage = 0;
    // Rows _bufferTop onwards of the current page: those above the pen's row
    // are uploaded and final.
    std::vector<unsigned char> _pageBuffer;
    int _bufferTop = 0;
    int _bytesPerPixel = 1;
    float _penX = 0;
    float _penY = 0;
    int _letterPadding = 0;
    std::uint64_t _heldBytes = 0;
    std::uint32_t _shownFrame = 0;
    int _uses = 0;
    int _fontAscender = 0;
    bool _antialias = true;
    int _rowHeight = 0;
    Upload _lastUpload;
};

} // namespace ge
