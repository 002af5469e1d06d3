#pragma once
// The font behind a font atlas: TrueType, bitmap font or character map.
#include "engine/foundation/Ref.h"

#include <string>
#include <vector>

namespace ge {

class FontAtlas;

// Which characters a TrueType atlas renders when it is created.
enum class GlyphSet : int {
    GLYPHS_DYNAMIC = 0,
    GLYPHS_PRINTABLE = 1,
    GLYPHS_LATIN1 = 2,
    GLYPHS_CUSTOM = 3,
};

// A TrueType label's font configuration, copied whole into every holder.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;
    GlyphSet glyphs = GlyphSet::GLYPHS_DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;

    TTFConfig() = default;
    TTFConfig(const std::string& filePath, float size = 12, GlyphSet glyphSet = GlyphSet::GLYPHS_DYNAMIC,
              const char* custom = nullptr, bool useDistanceField = false, int outline = 0)
        : fontFilePath(filePath),
          fontSize(size),
          glyphs(glyphSet),
          customGlyphs(custom),
          distanceFieldEnabled(useDistanceField),
          outlineSize(outline)
    {}
};

class Font : public Ref {
public:
    // The atlas of this font, made on first call; null on failure.
    virtual FontAtlas* createAtlas() = 0;
    // Entry i is the kerning (pixels) to apply before unit i; empty when the
    // font has none for this text.
    virtual std::vector<int> kerningForText(const std::u16string& text) const = 0;
    // Line height in pixels (0 for fonts whose atlas sets it).
    virtual int maxHeight() const { return 0; }
};

} // namespace ge
