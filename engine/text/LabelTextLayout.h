#pragma once
// The line layout of atlas labels: pen positions per UTF-16 unit, word or
// character wrapping, line widths, alignment offsets, the clamp tests and the
// shrink-to-fit search. Metrics come in pixels, results are in points.
#include "engine/foundation/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace ge {

class FontAtlas;

enum class TextHAlignment : int {
    ALIGN_LEFT = 0,
    ALIGN_CENTER = 1,
    ALIGN_RIGHT = 2,
};

enum class TextVAlignment : int {
    ALIGN_TOP = 0,
    ALIGN_MIDDLE = 1,
    ALIGN_BOTTOM = 2,
};

struct LaidOutLetter {
    char16_t unit = 0;
    bool valid = false;
    float penX = 0; // top-left of the cell, points, y up from the first line's top
    float penY = 0;
    int quadIndex = -1;
    int line = 0;
};

class LabelTextLayout {
public:
    struct Params {
        float contentScale = 1; // pixels per point
        float fontScale = 1; // bitmap-font scale; 1 for the other kinds
        float lineHeight = 0; // pixels
        float lineSpacing = 0; // points
        float additionalKerning = 0; // pixels
        float maxLineWidth = 0; // points; 0 = no wrapping
        float boxWidth = 0; // points; 0 = follow the text
        float boxHeight = 0;
        bool wrapEnabled = true;
        bool breakWithoutSpaces = false;
        TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT;
        TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP;
    };

    // Lays the text out: by word when a wrap width is set and breaking
    // without spaces is off, else by character; then the line offsets.
    void layout(const std::u16string& text, const FontAtlas& atlas, const std::vector<int>& kerning,
                const Params& params);
    void wrapText(const std::u16string& text, const FontAtlas& atlas, const std::vector<int>& kerning,
                  const Params& params, bool byWord);
    void computeLineOffsets(const Params& params);

    // Clamp tests.
    bool isHorizontallyOut(float x, int line, const Params& params) const;
    bool exceedsHeight() const { return textHeight > contentSize.height; }
    bool exceedsWidth(const FontAtlas& atlas, const Params& params) const;

    // The largest font size whole points below fontSize (down to 1, and no
    // larger than LARGEST_SHRINK_SIZE) at which the test passes, measured
    // with scaled letter definitions; fontSize itself when the test passes at
    // once. The atlas is left as it was.
    static constexpr float LARGEST_SHRINK_SIZE = 65535;
    using FitTest = std::function<bool(const LabelTextLayout&)>;
    float shrunkFontSize(const std::u16string& text, FontAtlas& atlas, const std::vector<int>& kerning,
                         const Params& params, float fontSize, const FitTest& exceeds) const;

    std::vector<LaidOutLetter> letters; // records are reused between layouts
    int letterCount = 0;
    std::vector<float> lineWidths;
    int lineCount = 0;
    float textHeight = 0;
    Size contentSize;
    std::vector<float> lineOffsetsX;
    float letterOffsetY = 0;
    float clipTop = 0;
    float clipBottom = 0;

private:
    int firstWordTokenLength(const std::u16string& text, int start, const FontAtlas& atlas, const Params& params) const;
    LaidOutLetter& recordAt(int index);
    void recordPlaceholder(int index, char16_t unit);
    void recordLetter(int index, char16_t unit, bool valid, float x, float y, int line);
};

} // namespace ge
