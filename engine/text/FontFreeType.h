#pragma once
// TrueType font over FreeType: plain glyphs, outlined glyphs (two channels:
// outline, glyph) and signed distance fields, with kerning.
#include "engine/foundation/Geometry.h"
#include "engine/text/Font.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ge {

class FontFreeType : public Font {
public:
    static constexpr int DISTANCE_MAP_SPREAD = 3;
    // The character map tags of FreeType, as stored by encoding().
    static constexpr std::uint32_t ENCODING_UNICODE = 0x756e6963; // 'unic'
    static constexpr std::uint32_t ENCODING_GB2312 = 0x67622020; // 'gb  '

    // Not autoreleased; createAtlas hands it to its atlas. Null when the file
    // cannot be read or FreeType cannot use it (logged).
    static FontFreeType* create(const std::string& fontName, float fontSize, GlyphSet glyphs, const char* customGlyphs,
                                bool distanceField, float outlineSize);
    // Ends the FreeType library and forgets the shared font files; while any
    // font is alive this waits until the last one is destroyed.
    static void shutdownLibrary();
    // How many shared font files are held (tests).
    static std::size_t cachedFontDataCount();

    ~FontFreeType() override;

    FontAtlas* createAtlas() override;
    std::vector<int> kerningForText(const std::u16string& text) const override;
    int maxHeight() const override { return _lineHeight; }

    int kerningForPair(char16_t first, char16_t second) const;
    int ascender() const;
    float outlineSize() const { return _outlineSize; }
    bool distanceFieldEnabled() const { return _distanceField; }
    std::uint32_t encoding() const { return _encoding; }
    const std::string& fontName() const { return _fontName; }
    // "file at N px" (and its outline), as refusals name the font.
    std::string describe() const;

    // One rendered glyph: coverage bytes (two per pixel on the outline road,
    // one otherwise), their size, the glyph box in pixels (x right of the pen,
    // y the top relative to the baseline, negated) and the pen advance.
    struct Glyph {
        std::unique_ptr<unsigned char[]> owned; // set when the bytes are ours
        const unsigned char* bitmap = nullptr;
        int width = 0;
        int height = 0;
        Rect rect;
        int advance = 0;
    };
    // Measured before it is rendered: a glyph whose cell cannot fit an
    // atlas page is refused (one line) and comes back with its advance only.
    Glyph glyphBitmap(std::uint32_t code) const;
    // Writes a glyph into a page buffer of pageWidth pixels (bytes per pixel
    // as the road needs); the caller made sure the cell fits.
    void renderGlyphAt(unsigned char* page, int pageWidth, int x, int y, const Glyph& glyph) const;
    // The distance map of a coverage image, (w + 6) x (h + 6) bytes.
    static std::unique_ptr<unsigned char[]> buildDistanceMap(const unsigned char* bitmap, int width, int height);

private:
    FontFreeType(bool distanceField, float outlineSize);
    bool loadFace(const std::string& fontName, float fontSize);
    std::unique_ptr<unsigned char[]> outlineBitmap(std::uint32_t code, long box[4]) const;
    // The loaded glyph's bitmap size once rendered, spread and outline
    // included; false (the refusal said) when no page can hold it.
    bool measuredGlyphFits(std::uint32_t code) const;

    struct FaceHandles;
    std::unique_ptr<FaceHandles> _ft;
    std::uint32_t _encoding = ENCODING_UNICODE;
    std::string _fontName;
    float _fontSize = 0;
    bool _distanceField = false;
    float _outlineSize = 0;
    int _lineHeight = 0;
    FontAtlas* _atlas = nullptr;
    GlyphSet _glyphSet = GlyphSet::GLYPHS_LATIN1;
    std::string _customGlyphs;
    bool _holdsFontData = false;
};

} // namespace ge
