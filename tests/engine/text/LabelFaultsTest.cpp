/*
 * Checks labels and text fields against awkward input: kerning pairs, outlined spaces, huge or NaN
 * sizes, a purged atlas cache, missing font files and broken UTF-8. A test builds its labels
 * through the public factories, makes them lay out by asking for the content size or drawing, then
 * compares pen positions, sizes, pixels or log lines. The bitmap tests share a tiny font that
 * SetUp writes to a fresh folder, so their expected numbers can be worked out by hand. Pixels are
 * read from the copy that the last draw stored, so draw has to come before at.
 */
#include "LabelFixture.h"
#include "TextTestSupport.h"

#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"
#include "engine/text/TextFieldTTF.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <string>
#include <vector>

namespace ge {
namespace test {

namespace {

// Read from the host system, not from the test folder, so the TrueType tests need the font
// installed at this exact path.
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A label that says whether its content waits for a rebuild.
struct ProbedLabel : Label {
    // Gives back a bare label with no font or text; the caller sets both. The autorelease pool
    // holds the reference, so tests never release the label themselves.
    static ProbedLabel* create()
    {
        auto* label = new ProbedLabel();
        label->autorelease();
        return label;
    }
    bool contentDirty() const { return _contentDirty; }
};

} // namespace

class LabelFaultsTest : public LabelFixture {
protected:
    void SetUp() override
    {
        LabelFixture::SetUp();
        dir = freshFolder("label-faults");
        // 8 x 8 cells: A white, V red, X green; every letter advances 8.
        std::vector<Color4B> cells(24 * 8);
        // Rows are 24 pixels wide, so a pixel's index is y * 24 + x, and the column alone picks
        // the colour.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 24; ++x)
                cells[y * 24 + x] = x < 8    ? Color4B(255, 255, 255, 255)
                                    : x < 16 ? Color4B(255, 0, 0, 255)
                                             : Color4B(0, 255, 0, 255);
        writePng(dir + "cells.png", 24, 8, cells);
        // Ids 65, 86 and 88 are A, V and X. The single kerning entry covers A followed by V, which
        // puts V at 8 - 5 = 3 after an A at 0; any other pair keeps the full advance of 8.
        writeFile(dir + "cells.fnt", "info face=\"cells\" size=8\ncommon lineHeight=8\npage id=0 file=\"cells.png\"\n"
                                     "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                     "char id=86 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                     "char id=88 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                     "kerning first=65 second=86 amount=-5\n");
    }
    // The content size is asked for only for its effect: a pending layout has to be done before
    // the letters are read. The positions are in label space, before the node's own position is
    // applied.
    std::vector<float> penXs(Label* label)
    {
        label->getContentSize();
        std::vector<float> xs;
        const LabelTextLayout& layout = label->layoutResult();
        for (int i = 0; i < layout.letterCount; ++i)
            xs.push_back(layout.letters[i].penX);
        return xs;
    }
    // An index past the last letter throws from at() and fails the test instead of reading stray
    // memory.
    float penX(Label* label, int index) { return penXs(label).at(index); }

    // File names are appended directly, with no separator put in between.
    std::string dir;
};

TEST_F(LabelFaultsTest, BitmapKerningMovesTheSecondLetterOfItsPair)
{
    struct Case {
        const char* text;
        std::vector<float> xs;
    };
    // Worked through for XAV: X at 0, A at 0 + 8 = 8, V at 8 + 8 - 5 = 11. Kerning applied one
    // letter late would leave V at 16 in AV and in XAV.
    const Case cases[] = {
        {"AV", {0, 3}}, // the pair's own kerning
        {"XAV", {0, 8, 11}}, // not one letter late: X-A keeps its width
        {"AVA", {0, 3, 11}},
        {"VA", {0, 8}}, // pairs are ordered
    };
    for (const Case& c : cases) {
        Label* label = Label::createWithBMFont(dir + "cells.fnt", c.text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(penXs(label), c.xs) << c.text;
    }
    // On screen: V's red starts 3 pixels after A's white.
    Label* label = Label::createWithBMFont(dir + "cells.fnt", "AV");
    label->setAnchorPoint(Vec2::ZERO);
    // With the origin at x = 10, A covers columns 10 to 17 and V columns 13 to 20. Column 12 is
    // therefore A alone, 14 and 19 belong to V, and 21 is the first empty one. Green tells white
    // from red.
    label->setPosition(10, 10);
    draw(label);
    EXPECT_GT(at(12, 13).g, 200); // A alone
    EXPECT_GT(at(14, 13).r, 200); // V drawn over A's last columns
    EXPECT_LT(at(14, 13).g, 40);
    EXPECT_EQ(at(19, 13).a, 255); // V reaches x = 13 + 8
    EXPECT_EQ(at(21, 13).a, 0);
}

TEST_F(LabelFaultsTest, OutlinedTrueTypeSpacesKeepTheirAdvance)
{
    // The second string is the UTF-8 form of the no-break space, U+00A0. Either space is one
    // letter, so b has index 2 in the spaced label and 1 in the tight one, and the difference of
    // their pens is the space's advance.
    for (const char* space : {" ", "\xC2\xA0"}) {
        for (int outline : {0, 2}) {
            TTFConfig config(kSans, 20);
            config.outlineSize = outline;
            Label* spaced = Label::createWithTTF(config, std::string("a") + space + "b");
            Label* tight = Label::createWithTTF(config, "ab");
            ASSERT_NE(spaced, nullptr);
            ASSERT_NE(tight, nullptr);
            // DejaVu's space is 6 pixels wide at 20 points.
            EXPECT_NEAR(penX(spaced, 2) - penX(tight, 1), 6, 1.5) << outline << " " << space;
            EXPECT_GT(spaced->getContentSize().width, tight->getContentSize().width + 4) << outline;
        }
    }
}

TEST_F(LabelFaultsTest, ShrinkingFromHugeSizesEndsAndFits)
{
    // At 33554432, which is 2^25, subtracting 1 from a float rounds back to the same value, and
    // near 1e9 neighbouring floats are 64 apart. A search that went down by single points would
    // never end from there.
    for (const float size : {1e9f, 16777216.0f, 33554432.0f}) {
        Label* label = Label::createWithBMFont(dir + "cells.fnt", "AVXAVX AVXAVX");
        ASSERT_NE(label, nullptr);
        label->setDimensions(40, 20);
        label->setOverflow(Label::OverflowMode::OVERFLOW_SHRINK_FONT);
        label->setBMFontSize(size);
        // Asking for the size runs the shrinking, so the font size read next is the reduced one
        // and not the one set above.
        label->getContentSize();
        EXPECT_LT(label->getBMFontSize(), 40) << size;
        EXPECT_GE(label->getBMFontSize(), 1) << size;
        EXPECT_LE(label->layoutResult().textHeight, 20) << size;
    }
}

// Scripts give platform labels any float as size or box: text that cannot
// become a texture renders as nothing rather than a huge bitmap or a cast
// out of range.
TEST_F(LabelFaultsTest, PlatformTextOfHostileSizesStaysWithinATexture)
{
    const float nan = std::nanf("");
    const struct {
        float size, width, height;
    } cases[] = {
        {-1e30f, 0, 0}, {1e30f, 0, 0},   {nan, 0, 0},       {3e9f, 0, 0},    {9000, 0, 0},    {12, 1e30f, 1e30f},
        {12, 5e9f, 20}, {12, 20000, 20}, {12, nan, -1e30f}, {12, 20, 20000}, {1e30f, 40, 40}, {-5, 1e30f, -1e30f},
    };
    for (const auto& c : cases) {
        Label* label = Label::createWithSystemFont("ab", "Helvetica", c.size);
        ASSERT_NE(label, nullptr);
        label->setDimensions(c.width, c.height);
        label->enableUnderline();
        const Size size = label->getContentSize();
        // A NaN width or height fails here as well, because a comparison with NaN is false.
        EXPECT_LE(size.width, 8192) << c.size << " " << c.width << " " << c.height;
        EXPECT_LE(size.height, 8192) << c.size << " " << c.width << " " << c.height;
    }
}

TEST_F(LabelFaultsTest, PurgedLabelsShareTheFreshAtlas)
{
    // Same file and same size, so both labels are expected to use one atlas although their letters
    // differ.
    Label* first = Label::createWithTTF("ab", kSans, 18);
    Label* second = Label::createWithTTF("cd", kSans, 18);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->getFontAtlas(), second->getFontAtlas());
    // Purged while both labels are alive: each must end up with an atlas again, and with the same
    // one, not a private copy.
    FontAtlasCache::purgeCachedData();
    ASSERT_NE(first->getFontAtlas(), nullptr);
    EXPECT_EQ(first->getFontAtlas(), second->getFontAtlas());
    // A label made after the purge gets the same atlas as the purged ones.
    Label* later = Label::createWithTTF("ef", kSans, 18);
    EXPECT_EQ(later->getFontAtlas(), first->getFontAtlas());
    EXPECT_EQ(FontAtlasCache::size(), 1u);
    first->setPosition(20, 30);
    draw(first);
    // Counts clearly opaque pixels to show that letters really are drawn from the new atlas. The
    // limit of 20 is loose so that it does not depend on exact glyph shapes.
    int lit = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            lit += at(x, y).a > 100;
    EXPECT_GT(lit, 20);
}

TEST_F(LabelFaultsTest, OutOfRangeColourNumbersSaturate)
{
    struct Case {
        float channel;
        uint8_t byte;
    };
    // The fraction is cut off, not rounded: 0.5 * 255 = 127.5 gives 127. NaN has no nearest end of
    // the range and is expected to become 0.
    const Case cases[] = {{0.5f, 127}, {1.0f, 255},        {1.01f, 255},    {1e30f, 255},  {-0.2f, 0},
                          {-1e30f, 0}, {std::nanf(""), 0}, {INFINITY, 255}, {-INFINITY, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(clampedColorByte(c.channel), c.byte) << c.channel;
    // The wrapping conversion stays defined far outside 0..1 too.
    EXPECT_EQ(Color4B(Color4F(1e30f, -1e30f, std::nanf(""), 0.5f)).a, 127);

    // A font definition from a script with a shadow opacity above 1 gives an opaque shadow.
    Label* label = Label::createWithSystemFont("x", "Helvetica", 12);
    // Starts from the label's own definition so that the shadow fields are the only ones changed.
    FontDefinition definition = label->getFontDefinition();
    definition._shadow._shadowEnabled = true;
    definition._shadow._shadowOpacity = 1e20f;
    label->setFontDefinition(definition);
    EXPECT_FLOAT_EQ(label->getShadowColor().a, 1.0f);

    // Drawn colours saturate as well.
    DrawNode* dots = DrawNode::create();
    dots->drawDot(Vec2(10, 10), 4, Color4F(3.0f, -2.0f, 1e30f, 7.0f));
    draw(dots);
    const RGBA dot = at(10, 10);
    EXPECT_EQ(dot.r, 255);
    EXPECT_EQ(dot.g, 0);
    EXPECT_EQ(dot.b, 255);
}

TEST_F(LabelFaultsTest, DecoratedBitmapLabelsAreNotLaidOutEveryFrame)
{
    using Setup = void (*)(Label*);
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const Setup setups[] = {
        [](Label* l) { l->enableShadow(Color4B(0, 0, 255, 255), Size(0, -8)); },
        [](Label* l) { l->enableBold(); },
    };
    for (Setup setup : setups) {
        ProbedLabel* label = ProbedLabel::create();
        ASSERT_TRUE(label->setBMFontFilePath(dir + "cells.fnt"));
        label->setString("AX");
        setup(label);
        label->enableUnderline();
        label->setAnchorPoint(Vec2::ZERO);
        // A's cell now covers x 10 to 17 and y 20 to 27, so pixel (13, 23) lies inside the white
        // A. A leftover blue shadow tint would make its red and green low.
        label->setPosition(10, 20);
        draw(label);
        // The second draw matters: a decoration that marked the content dirty while being drawn
        // would cause a new layout on each frame, and the flag would still be set afterwards.
        draw(label);
        EXPECT_FALSE(label->contentDirty());
        // The letters keep their own colours after the shadow pass.
        EXPECT_GT(at(13, 23).g, 200);
        EXPECT_GT(at(13, 23).r, 200);
    }
}

TEST_F(LabelFaultsTest, AMissingFontFileIsNamedOnce)
{
    LogCapture log;
    struct Case {
        const char* what;
        std::string file;
        std::function<Label*(const std::string&)> make;
    };
    const Case cases[] = {
        {"ttf", dir + "nope.ttf", [](const std::string& f) { return Label::createWithTTF("x", f, 12); }},
        {"ttf config", dir + "nope2.ttf",
         [](const std::string& f) { return Label::createWithTTF(TTFConfig(f, 12), "x"); }},
        {"bitmap font", dir + "nope.fnt", [](const std::string& f) { return Label::createWithBMFont(f, "x"); }},
        {"char map image", dir + "nope.png",
         [](const std::string& f) { return Label::createWithCharMap(f, 8, 8, '0'); }},
        {"char map description", dir + "nope.plist", [](const std::string& f) { return Label::createWithCharMap(f); }},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count below covers one factory call only.
        log.clear();
        EXPECT_EQ(c.make(c.file), nullptr) << c.what;
        const std::vector<std::string> lines = log.lines();
        // Has to stop the test on failure, since the next check reads the first line.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], "Label: font file not found: " + c.file) << c.what;
    }
    // A description that exists but whose page image does not: the font names
    // its image once (the image loader adds its own line about the file).
    writeFile(dir + "lost.fnt", "common lineHeight=8\npage id=0 file=\"lost.png\"\n"
                                "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
    log.clear();
    EXPECT_EQ(Label::createWithBMFont(dir + "lost.fnt", "A"), nullptr);
    std::vector<std::string> fontLines;
    // Keeps just the lines that mention the description file, which leaves out the image loader's
    // own message.
    for (const std::string& line : log.lines())
        if (line.find(dir + "lost.fnt") != std::string::npos)
            fontLines.push_back(line);
    ASSERT_EQ(fontLines.size(), 1u);
    EXPECT_NE(fontLines[0].find(dir + "lost.png"), std::string::npos) << fontLines[0];
}

TEST_F(LabelFaultsTest, TextFieldRefusesTextThatIsNotUTF8)
{
    TextFieldTTF* field = TextFieldTTF::textFieldWithPlaceHolder("name", kSans, 16);
    ASSERT_NE(field, nullptr);
    for (bool cursor : {false, true}) {
        field->setCursorEnabled(cursor);
        field->setString("ok");
        // The byte FF cannot occur in UTF-8. The whole string is refused, not just the bad byte,
        // so the earlier "ok" has to survive.
        field->setString("bad\xFF");
        EXPECT_EQ(field->getString(), "ok") << cursor;
        // The qualified call reads the text through Label's own getString, so the field and its
        // base class are both checked for the refused text.
        EXPECT_EQ(field->Label::getString(), "ok") << cursor;
        // Later valid typing is taken; invalid typing is not.
        field->typeText("!");
        // C3 opens a two-byte sequence, and without its second byte the input is incomplete.
        field->typeText("\xC3");
        EXPECT_EQ(field->getString(), "ok!") << cursor;
        EXPECT_EQ(field->Label::getString(), "ok!") << cursor;
        EXPECT_EQ(field->getCharCount(), 3u) << cursor;
        field->setCursorEnabled(false);
    }
}

TEST_F(LabelFaultsTest, CursorAfterAnEmojiStillBlinks)
{
    TextFieldTTF* field = TextFieldTTF::textFieldWithPlaceHolder("name", kSans, 16);
    ASSERT_NE(field, nullptr);
    field->setCursorEnabled(true);
    ASSERT_TRUE(field->attachWithIME());
    // The emoji is four bytes in UTF-8 and two units in UTF-16 but one character, so the cursor
    // position is 2 while letters are indexed by unit.
    field->typeText("a\xF0\x9F\x98\x80"); // a, then a character outside the 16-bit plane
    EXPECT_EQ(field->getCursorPosition(), 2u);
    // "a", the two units of the emoji, the mark: the cursor is letter 4.
    field->getContentSize();
    Sprite* cursor = field->getLetter(4);
    ASSERT_NE(cursor, nullptr);
    // Time is passed in by hand, so the blink does not depend on a real clock: the cursor is
    // hidden after 1.2 seconds and visible again at 1.7.
    field->update(1.2f);
    EXPECT_EQ(cursor->getOpacity(), 0);
    field->update(0.5f);
    EXPECT_EQ(cursor->getOpacity(), 255);
    // Undoes the attach before the fixture drains the pool that holds the field.
    field->detachWithIME();
}

} // namespace test
} // namespace ge
