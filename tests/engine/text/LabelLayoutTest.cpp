#include "TextTestSupport.h"

#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LabelTextLayout.h"

#include <string>
#include <vector>

namespace ge {
namespace test {

namespace {

// A monospaced font of the test's own: every letter 8 x 12 pixels in a
// 10-pixel advance, one pixel right of the pen; spaces advance without a cell.
class GridFont : public Font {
public:
    FontAtlas* createAtlas() override { return nullptr; }
    std::vector<int> kerningForText(const std::u16string&) const override { return {}; }
};

struct GridAtlas {
    GridAtlas() : font(new GridFont()), atlas(new FontAtlas(font))
    {
        font->release();
        LetterDefinition letter;
        letter.width = 8;
        letter.height = 12;
        letter.offsetX = 1;
        letter.valid = true;
        letter.advance = 10;
        for (char16_t c : std::u16string(u"abcdefghijklmnopqrstuvwxyz|\u4E00\u4E8C\u4E09\u56DB"))
            atlas->storeLetterDefinition(c, letter);
        LetterDefinition space;
        space.valid = true;
        space.advance = 10;
        atlas->storeLetterDefinition(u' ', space);
        atlas->setAtlasLineHeight(12);
    }
    ~GridAtlas() { atlas->release(); }
    GridFont* font;
    FontAtlas* atlas;
};

LabelTextLayout::Params params(float maxLineWidth = 0, bool byChar = false)
{
    LabelTextLayout::Params p;
    p.lineHeight = 12;
    p.maxLineWidth = maxLineWidth;
    p.boxWidth = maxLineWidth;
    p.breakWithoutSpaces = byChar;
    return p;
}

// One character per unit: its line number, or '.' for a placeholder.
std::string linesOf(const LabelTextLayout& layout)
{
    std::string out;
    for (int i = 0; i < layout.letterCount; ++i) {
        const LaidOutLetter& l = layout.letters[i];
        out += l.valid ? static_cast<char>('0' + l.line) : '.';
    }
    return out;
}

} // namespace

TEST(LabelLayout, WrappingTable)
{
    struct Case {
        const char16_t* text;
        float maxLineWidth;
        bool byChar;
        const char* lines;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {u"ab", 0, false, "00", {20}},
        {u"a\n\nb", 0, false, "0..2", {10, 0, 10}},
        {u"abc def", 35, false, "0000111", {40, 30}},
        // A word longer than the line is cut inside; its first letter stays.
        {u"abcdefgh", 35, false, "00011122", {30, 30, 20}},
        {u"abcdefgh", 35, true, "00011122", {30, 30, 20}},
        // In a narrow box a word goes letter by letter; the last two stay together
        // since a token's first letter always stays.
        {u"a bcdefghi", 15, false, "0012345677", {20, 10, 10, 10, 10, 10, 10, 20}},
        // Ideographs wrap between any two; a Latin word ends before one.
        {u"\u4E00\u4E8C\u4E09\u56DB", 25, false, "0011", {20, 20}},
        {u"ab\u4E00", 25, false, "001", {20, 10}},
        // A carriage return is a placeholder that takes no room.
        {u"a\rb", 0, false, "0.0", {20}},
        // After a backspace the next letter does not advance the pen.
        {u"a\bbc", 0, false, "0.00", {20}},
        {u"a\n", 0, false, "0.", {10, 0}},
        {u"", 0, false, "", {0}},
    };
    GridAtlas grid;
    for (const Case& c : cases) {
        LabelTextLayout layout;
        layout.layout(c.text, *grid.atlas, {}, params(c.maxLineWidth, c.byChar));
        const std::string label = std::string("case ") + c.lines;
        EXPECT_EQ(linesOf(layout), c.lines) << label;
        EXPECT_EQ(layout.lineWidths, c.widths) << label;
        EXPECT_EQ(layout.lineCount, static_cast<int>(c.widths.size())) << label;
    }
}

TEST(LabelLayout, PenPositionsOfCarriageReturnAndBackspace)
{
    GridAtlas grid;
    LabelTextLayout layout;
    layout.layout(u"a\bbc", *grid.atlas, {}, params());
    EXPECT_FLOAT_EQ(layout.letters[2].penX, 11);
    EXPECT_FLOAT_EQ(layout.letters[3].penX, 11); // drawn where the b is
    layout.layout(u"a\rb", *grid.atlas, {}, params());
    EXPECT_FLOAT_EQ(layout.letters[2].penX, 11);
    // Kerning comes before the next unit.
    layout.layout(u"ab", *grid.atlas, {0, -3}, params());
    EXPECT_FLOAT_EQ(layout.letters[1].penX, 8);
}

TEST(LabelLayout, HeightsAndAlignmentTable)
{
    struct Case {
        const char16_t* text;
        float boxWidth, boxHeight, lineSpacing;
        TextHAlignment h;
        TextVAlignment v;
        bool wrap;
        Size content;
        std::vector<float> offsets;
        float letterOffsetY;
    };
    const Case cases[] = {
        // Box height 0: lines x line height + spacing between them.
        {u"a\nb\nc", 0, 0, 5, TextHAlignment::ALIGN_LEFT, TextVAlignment::ALIGN_TOP, true, Size(10, 46), {0, 0, 0}, 46},
        {u"ab", 100, 50, 0, TextHAlignment::ALIGN_CENTER, TextVAlignment::ALIGN_MIDDLE, true, Size(100, 50), {40}, 31},
        {u"ab", 100, 50, 0, TextHAlignment::ALIGN_RIGHT, TextVAlignment::ALIGN_BOTTOM, true, Size(100, 50), {80}, 12},
        // A line wider than the box, aligned right, starts left of it.
        {u"ab", 15, 0, 0, TextHAlignment::ALIGN_RIGHT, TextVAlignment::ALIGN_TOP, false, Size(15, 12), {-5}, 12},
        {u"a\nbbb", 40, 0, 0, TextHAlignment::ALIGN_CENTER, TextVAlignment::ALIGN_TOP, true, Size(40, 24), {15, 5}, 24},
    };
    GridAtlas grid;
    for (const Case& c : cases) {
        LabelTextLayout::Params p = params();
        p.boxWidth = c.boxWidth;
        p.boxHeight = c.boxHeight;
        p.lineSpacing = c.lineSpacing;
        p.hAlignment = c.h;
        p.vAlignment = c.v;
        p.wrapEnabled = c.wrap;
        LabelTextLayout layout;
        layout.layout(c.text, *grid.atlas, {}, p);
        EXPECT_EQ(layout.contentSize.width, c.content.width);
        EXPECT_EQ(layout.contentSize.height, c.content.height);
        EXPECT_EQ(layout.lineOffsetsX, c.offsets);
        EXPECT_FLOAT_EQ(layout.letterOffsetY, c.letterOffsetY);
    }
}

TEST(LabelLayout, ClampTestsTable)
{
    struct Case {
        const char16_t* text;
        float boxWidth, boxHeight;
        bool wrap;
        bool exceedsWidth, exceedsHeight;
        float x;
        bool out;
    };
    const Case cases[] = {
        {u"ab", 15, 12, false, false, false, 15, false},
        {u"abc", 15, 12, false, true, false, 16, true},
        {u"abc", 15, 10, false, true, true, -1, true},
        // With wrapping a letter is out only on a line wider than the box.
        {u"abc", 100, 12, true, false, false, 120, false},
        {u"abc", 0, 0, false, false, false, 0, false},
    };
    GridAtlas grid;
    for (const Case& c : cases) {
        LabelTextLayout::Params p = params();
        p.boxWidth = c.boxWidth;
        p.boxHeight = c.boxHeight;
        p.wrapEnabled = c.wrap;
        LabelTextLayout layout;
        layout.layout(c.text, *grid.atlas, {}, p);
        EXPECT_EQ(layout.exceedsWidth(*grid.atlas, p), c.exceedsWidth);
        EXPECT_EQ(layout.exceedsHeight(), c.exceedsHeight);
        EXPECT_EQ(layout.isHorizontallyOut(c.x, 0, p), c.out);
    }
}

TEST(LabelLayout, ShrinkFindsTheFirstFittingSizeAndStopsAtOne)
{
    struct Case {
        const char16_t* text;
        float boxWidth, boxHeight;
        float fontSize;
        float expected;
    };
    const Case cases[] = {
        {u"abcdefgh", 35, 12, 20, 0}, // 0: any size below 20 that fits
        {u"ab", 35, 12, 20, 20}, // fits at once
        {u"abcdefgh", 1, 1, 20, 1}, // never fits: size 1, not 0
        {u"abcdefgh", 1, 1, 0.5f, 0.5f}, // nothing below 1 to try
    };
    GridAtlas grid;
    for (const Case& c : cases) {
        LabelTextLayout::Params p = params(c.boxWidth, true);
        p.boxHeight = c.boxHeight;
        LabelTextLayout layout;
        layout.layout(c.text, *grid.atlas, {}, p);
        const auto before = grid.atlas->letterDefinitions().at(u'a').width;
        const float size = layout.shrunkFontSize(c.text, *grid.atlas, {}, p, c.fontSize,
                                                 [](const LabelTextLayout& l) { return l.exceedsHeight(); });
        // The atlas is as it was.
        EXPECT_EQ(grid.atlas->letterDefinitions().at(u'a').width, before);
        EXPECT_FLOAT_EQ(grid.atlas->atlasLineHeight(), 12);
        if (c.expected == 0) {
            EXPECT_LT(size, c.fontSize);
            EXPECT_GE(size, 1);
            // It fits at that size and not one point above.
            auto fits = [&](float s) {
                grid.atlas->scaleLetterDefinitions(s / c.fontSize);
                LabelTextLayout::Params scaled = p;
                scaled.lineHeight = 12 * s / c.fontSize;
                LabelTextLayout trial;
                trial.layout(c.text, *grid.atlas, {}, scaled);
                GridAtlas fresh;
                grid.atlas->letterDefinitions() = fresh.atlas->letterDefinitions();
                return !trial.exceedsHeight();
            };
            EXPECT_TRUE(fits(size));
            EXPECT_FALSE(fits(size + 1));
        } else {
            EXPECT_FLOAT_EQ(size, c.expected);
        }
    }
}

TEST(LabelLayout, ShrinkFromAHugeSizeTakesAFewTrialsAndMovesDown)
{
    // One point at a time, 10^9 took as many trial layouts; past 2^24 a
    // float minus one point is the same float, so the search never moved.
    GridAtlas grid;
    LabelTextLayout::Params p = params(35, true);
    p.boxHeight = 12;
    const std::u16string text = u"abcdefgh";
    for (const float start : {1e9f, 16777216.0f, 33554432.0f, 3e38f, 1000.5f}) {
        LabelTextLayout layout;
        layout.layout(text, *grid.atlas, {}, p);
        int trials = 0;
        const float size = layout.shrunkFontSize(text, *grid.atlas, {}, p, start, [&](const LabelTextLayout& l) {
            ++trials;
            return l.exceedsHeight();
        });
        EXPECT_LE(trials, 20) << start;
        EXPECT_LT(size, start) << start;
        EXPECT_GE(size, 1) << start;
        // The text fits at the size found.
        grid.atlas->scaleLetterDefinitions(size / start);
        LabelTextLayout::Params scaled = p;
        scaled.lineHeight = 12 * size / start;
        LabelTextLayout trial;
        trial.layout(text, *grid.atlas, {}, scaled);
        EXPECT_FALSE(trial.exceedsHeight()) << start;
        GridAtlas fresh;
        grid.atlas->letterDefinitions() = fresh.atlas->letterDefinitions();
    }
}

} // namespace test
} // namespace ge
