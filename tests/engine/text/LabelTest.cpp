/*
 * Builds labels from TrueType, bitmap, char map and platform fonts and checks them by their layout
 * values and by the pixels they leave. Pixel tests place a label at a known position, draw it,
 * then count coloured pixels in regions worked out from that position, with row 0 at the bottom.
 * Expectations on glyph shapes are mostly loose bounds, while images written by the tests
 * themselves allow exact positions. Where a test reads a value that layout changes, such as a
 * shrunk font size, it first calls getContentSize or draw.
 */
#include "LabelFixture.h"
#include "TextTestSupport.h"

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"

#include <functional>

namespace ge {
namespace test {

namespace {

// Both fonts are loaded by absolute system path, so these tests need them installed. The CJK face
// is there for ideographs, which DejaVu Sans does not cover.
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kCJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Half-open pixel rectangle: x1 and y1 lie just outside, so {x, 0, x + 1, kSize} is exactly one
// column. If an end does not exceed its start, the region counts as empty.
struct Region {
    int x0, y0, x1, y1;
};

} // namespace

class LabelTest : public LabelFixture {
protected:
    // Pixels of the region for which the test holds.
    int count(const Region& r, const std::function<bool(RGBA)>& test) const
    {
        // Each true result adds 1, as bool converts to int in the sum below.
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                n += test(at(x, y));
        return n;
    }
    int lit(const Region& r = {0, 0, kSize, kSize}) const
    {
        // The sum runs to 765, so one full channel is enough: pure red or blue (255) is lit, while
        // a faint edge pixel of 40, 40, 40 sums to 120 and is not.
        return count(r, [](RGBA p) { return p.r + p.g + p.b > 120; });
    }
    // Leftmost and lowest lit columns and rows.
    int firstLitColumn() const
    {
        // Tests one-pixel-wide strips from the left and stops at the first with a lit pixel; a
        // blank frame gives -1, which would satisfy an upper bound on its own.
        for (int x = 0; x < kSize; ++x)
            if (lit({x, 0, x + 1, kSize}))
                return x;
        return -1;
    }
    int lastLitColumn() const
    {
        for (int x = kSize - 1; x >= 0; --x)
            if (lit({x, 0, x + 1, kSize}))
                return x;
        return -1;
    }
    int firstLitRow() const
    {
        // Row 0 is the bottom of the frame, so the first lit row is the lowest one, and a higher
        // result means the drawing moved up.
        for (int y = 0; y < kSize; ++y)
            if (lit({0, y, kSize, y + 1}))
                return y;
        return -1;
    }

    Label* ttf(const std::string& text, float size = 20, const char* font = kSans)
    {
        Label* label = Label::createWithTTF(text, font, size);
        EXPECT_NE(label, nullptr);
        // With the anchor at the corner, the position is the label's bottom-left corner. Tests
        // using this helper rely on the text starting at x 4, y 20.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(4, 20);
        return label;
    }
};

TEST_F(LabelTest, TrueTypeLatinAndCJKTextDrawInTheTextColour)
{
    Label* latin = ttf("Hi");
    latin->setTextColor(Color4B(255, 0, 0, 255));
    draw(latin);
    const Size size = latin->getContentSize();
    EXPECT_GT(size.width, 10);
    // The region is the label's own box: its corner at (4, 20) plus the measured content size.
    EXPECT_GT(lit({4, 20, 4 + static_cast<int>(size.width), 20 + static_cast<int>(size.height)}), 20);
    // White text would light the green channel as well, so the absence of green shows that the red
    // text colour reached every glyph pixel.
    EXPECT_EQ(count({0, 0, kSize, kSize}, [](RGBA p) { return p.g > 60; }), 0);
    EXPECT_EQ(lit({0, 0, kSize, 18}), 0); // nothing below the label

    // Each ideograph is three UTF-8 bytes, so six bytes make two characters. At size 20 one
    // full-width glyph is about 20 wide, and a width above 30 needs both.
    Label* cjk = ttf("\xE4\xB8\xAD\xE6\x96\x87", 20, kCJK); // two ideographs
    draw(cjk);
    EXPECT_GT(lit(), 40);
    EXPECT_GT(cjk->getContentSize().width, 30);
}

TEST_F(LabelTest, OutlineShadowAndGlow)
{
    // The cap on red keeps white letter pixels, which have full blue too, from counting as outline
    // or glow.
    auto blueish = [](RGBA p) { return p.b > 120 && p.r < 80; };
    auto greenish = [](RGBA p) { return p.g > 120 && p.r < 80 && p.b < 80; };

    Label* outlined = ttf("H", 28);
    outlined->enableOutline(Color4B(0, 0, 255, 255), 2);
    EXPECT_EQ(outlined->getLabelEffectType(), Label::TextEffect::EFFECT_OUTLINE);
    draw(outlined);
    EXPECT_GT(count({0, 0, kSize, kSize}, blueish), 10);
    // The letter's own white fill must survive beside the outline, not be painted over by it.
    EXPECT_GT(count({0, 0, kSize, kSize}, [](RGBA p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 10);

    Label* shadowed = ttf("H", 28);
    // The offset moves the shadow right and down, so part of it shows from behind the white
    // letter.
    shadowed->enableShadow(Color4B(0, 255, 0, 255), Size(3, -3));
    draw(shadowed);
    EXPECT_GT(count({0, 0, kSize, kSize}, greenish), 10);

    Label* glowing = ttf("H", 28);
    glowing->enableGlow(Color4B(0, 0, 255, 255));
    EXPECT_EQ(glowing->getLabelEffectType(), Label::TextEffect::EFFECT_GLOW);
    // Enabling glow switches the label's font configuration to distance-field glyphs; the caller
    // does not ask for them.
    EXPECT_TRUE(glowing->getTTFConfig().distanceFieldEnabled);
    draw(glowing);
    EXPECT_GT(count({0, 0, kSize, kSize}, blueish), 5);
    EXPECT_GT(lit(), 20);
}

TEST_F(LabelTest, EffectsSwitchOffTogether)
{
    Label* label = ttf("ab");
    const float kerning = label->getAdditionalKerning();
    label->enableBold();
    // The second call must change nothing: bold widens the kerning by 1 once, not by 1 per call.
    label->enableBold();
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), kerning + 1);
    label->enableOutline(Color4B(0, 0, 255, 255), 1);
    label->enableUnderline();
    label->enableItalics();
    // One call has to undo everything set above: the kerning from bold, the outline and its size
    // in the font configuration, the skew from italics, and any child node an effect added.
    label->disableEffect();
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), kerning);
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_EQ(label->getLabelEffectType(), Label::TextEffect::EFFECT_NONE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 0);
    EXPECT_EQ(label->getChildrenCount(), 0u);
    // Glow does nothing on a bitmap or platform label; outline of size 0 neither.
    Label* platform = Label::createWithSystemFont("x", "Helvetica", 12);
    platform->enableGlow(Color4B(255, 0, 0, 255));
    platform->enableOutline(Color4B(255, 0, 0, 255), 0);
    EXPECT_EQ(platform->getLabelEffectType(), Label::TextEffect::EFFECT_NONE);
}

TEST_F(LabelTest, UnderlineAndStrikethroughFollowTheLines)
{
    // None of these letters has a descender, so only an underline can light the rows at the very
    // bottom of the label.
    Label* label = ttf("ab\ncd", 16);
    label->enableUnderline();
    draw(label);
    const int bottom = firstLitRow();
    EXPECT_LE(bottom, 21); // the underline of the second line sits at the label's bottom
    label->enableStrikethrough();
    draw(label);
    // Strikethrough replaces the underline. With the line at the bottom gone, the lowest lit row
    // moves up to the feet of the second line's letters.
    EXPECT_GT(firstLitRow(), bottom);
    EXPECT_EQ(label->getStringNumLines(), 2);
}

TEST_F(LabelTest, BitmapFontAndCharMapLabels)
{
    const std::string dir = freshFolder("label-fonts");
    // Two 8 x 8 cells: white A at x 0, red B at x 8.
    std::vector<Color4B> cells(16 * 8, Color4B(255, 255, 255, 255));
    // Row y starts at index y * 16, and columns 8 to 15 of it belong to the B cell; the rest stay
    // white.
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            cells[y * 16 + x] = Color4B(255, 0, 0, 255);
    writePng(dir + "cells.png", 16, 8, cells);
    // Both characters advance by 8 with no offsets, so "AB" measures exactly 16 and its letters
    // touch without a gap.
    writeFile(dir + "cells.fnt", "info face=\"cells\" size=8\ncommon lineHeight=8\npage id=0 file=\"cells.png\"\n"
                                 "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                 "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
    Label* bitmap = Label::createWithBMFont(dir + "cells.fnt", "AB");
    ASSERT_NE(bitmap, nullptr);
    bitmap->setAnchorPoint(Vec2::ZERO);
    bitmap->setPosition(10, 10);
    draw(bitmap);
    EXPECT_EQ(bitmap->getContentSize().width, 16);
    // With the label at x 10, A covers columns 10 to 17 and B 18 to 25, so 13 and 21 fall inside
    // the two cells and 28 lies past the text.
    const RGBA a = at(13, 13), b = at(21, 13);
    EXPECT_GT(a.g, 200);
    EXPECT_GT(b.r, 200);
    EXPECT_LT(b.g, 40);
    EXPECT_EQ(at(28, 13).r, 0);
    // With a shadow the letters are drawn twice: the shadow pass in its colour first.
    bitmap->enableShadow(Color4B(0, 0, 255, 255), Size(0, -8));
    draw(bitmap);
    // The shadow is shifted down by a full cell, from rows 10 to 17 to rows 2 to 9. Row 5 is
    // therefore pure shadow and row 13 pure letter, with no overlap to blur the result.
    EXPECT_GT(at(13, 5).b, 200);
    EXPECT_LT(at(13, 5).r, 40);
    EXPECT_GT(at(13, 13).g, 200); // the letters themselves keep their colours
    EXPECT_GT(at(21, 13).r, 200);
    EXPECT_EQ(Label::createWithBMFont(dir + "missing.fnt", "AB"), nullptr);

    // Char map: cells "0" to "3" across one row of 4 x 10 pixel colours.
    std::vector<Color4B> digits(40 * 10);
    const Color4B colours[] = {Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255),
                               Color4B(255, 255, 255, 255)};
    // x / 10 picks the cell, so column 37 takes colours[3], white, which is the image of "3".
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            digits[y * 40 + x] = colours[x / 10];
    writePng(dir + "digits.png", 40, 10, digits);
    Label* charMap = Label::createWithCharMap(dir + "digits.png", 10, 10, '0');
    ASSERT_NE(charMap, nullptr);
    // The digits are out of cell order on purpose of the check: '3' minus the start character '0'
    // gives cell 3, drawn first at columns 0 to 9. Sampling at x 5, 15, 25 and 35 hits the middle
    // of each letter.
    charMap->setString("3102");
    charMap->setAnchorPoint(Vec2::ZERO);
    charMap->setPosition(0, 30);
    draw(charMap);
    EXPECT_GT(at(5, 35).r + at(5, 35).g + at(5, 35).b, 700); // 3: white
    EXPECT_GT(at(15, 35).g, 200); // 1: green
    EXPECT_GT(at(25, 35).r, 200); // 0: red
    EXPECT_GT(at(35, 35).b, 200); // 2: blue
    // A char map label does not take the shrink mode: the call leaves its overflow at none.
    charMap->setOverflow(Label::OverflowMode::OVERFLOW_SHRINK_FONT);
    EXPECT_EQ(charMap->getOverflow(), Label::OverflowMode::OVERFLOW_NONE);
}

TEST_F(LabelTest, PlatformTextRendersThroughTheDeviceRenderer)
{
    Label* label = Label::createWithSystemFont("Hello", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(2, 20);
    draw(label);
    EXPECT_EQ(label->getLabelKind(), Label::LabelKind::PLATFORM_TEXT);
    EXPECT_GT(label->getContentSize().width, 20);
    EXPECT_GT(lit(), 30);
    // Platform text is not made of separate letter sprites, so even a valid index yields null.
    EXPECT_EQ(label->getLetter(0), nullptr);
    // The closing line feed ends the second line without opening a third.
    Label* lines = Label::createWithSystemFont("a\nb\n", "Verdana", 12);
    EXPECT_EQ(lines->getStringNumLines(), 2);
}

TEST_F(LabelTest, HorizontalAndVerticalAlignmentInABox)
{
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
    };
    // Horizontal extents are recorded for the first vertical setting and lowest rows for the first
    // horizontal one, since each axis is judged on its own.
    int lefts[3] = {}, rights[3] = {}, bottoms[3] = {};
    for (int h = 0; h < 3; ++h) {
        for (int v = 0; v < 3; ++v) {
            // The casts rely on both enums running from 0 to 2, as left, centre, right and top,
            // centre, bottom; the checks after the loop depend on that order.
            Label* label = Label::createWithTTF("i", kSans, 14, Size(60, 60), static_cast<TextHAlignment>(h),
                                                static_cast<TextVAlignment>(v));
            label->setAnchorPoint(Vec2::ZERO);
            label->setPosition(2, 2);
            draw(label);
            if (v == 0) {
                lefts[h] = firstLitColumn();
                rights[h] = lastLitColumn();
            }
            if (h == 0)
                bottoms[v] = firstLitRow();
        }
    }
    EXPECT_LT(lefts[0], 10);
    // The box spans 2 to 62, so its centre is 32. Averaging the first and last lit columns gives
    // the glyph's middle whatever its width.
    EXPECT_NEAR((lefts[1] + rights[1]) / 2.0, 32, 3);
    EXPECT_GT(rights[2], 54);
    EXPECT_GT(bottoms[0], bottoms[1]);
    EXPECT_GT(bottoms[1], bottoms[2]);
    EXPECT_LT(bottoms[2], 8);
}

TEST_F(LabelTest, WrappingShrinkAndClip)
{
    // A height of 0 leaves the box open downwards: the text wraps at 40 wide and takes as many
    // lines as it needs.
    Label* wrapped = Label::createWithTTF("one two three four", kSans, 12, Size(40, 0));
    EXPECT_GE(wrapped->getStringNumLines(), 3);
    EXPECT_FLOAT_EQ(wrapped->getContentSize().width, 40);

    Label* shrunk = Label::createWithTTF("one two three four five six", kSans, 20, Size(60, 20));
    shrunk->setOverflow(Label::OverflowMode::OVERFLOW_SHRINK_FONT);
    // Called for its layout, which is where the font shrinks; the size itself is not needed.
    shrunk->getContentSize();
    EXPECT_LT(shrunk->getTTFConfig().fontSize, 20);
    EXPECT_GE(shrunk->getTTFConfig().fontSize, 1);
    EXPECT_LE(shrunk->layoutResult().textHeight, 20);

    // Without wrapping a line too wide for the box shrinks the font too.
    Label* narrow = Label::createWithTTF("WWWWWWWW", kSans, 20, Size(40, 30));
    narrow->enableWrap(false);
    narrow->setOverflow(Label::OverflowMode::OVERFLOW_SHRINK_FONT);
    // Allows up to three layouts for the font to shrink and stops as soon as its size drops below
    // 20.
    for (int i = 0; i < 3 && narrow->getTTFConfig().fontSize >= 20; ++i)
        narrow->getContentSize();
    EXPECT_LT(narrow->getTTFConfig().fontSize, 20);
    EXPECT_GE(narrow->getTTFConfig().fontSize, 1);

    Label* clipped = Label::createWithTTF("WWWWWWWWWW", kSans, 14, Size(30, 20));
    clipped->enableWrap(false);
    clipped->setOverflow(Label::OverflowMode::OVERFLOW_CLIP);
    clipped->setAnchorPoint(Vec2::ZERO);
    clipped->setPosition(0, 20);
    draw(clipped);
    EXPECT_GT(lit({0, 0, 30, kSize}), 10);
    // The box ends at column 30; columns 30 to 33 are left unchecked as a margin for the clipped
    // edge.
    EXPECT_EQ(lit({34, 0, kSize, kSize}), 0);

    Label* grow = Label::createWithTTF("x", kSans, 12);
    grow->setOverflow(Label::OverflowMode::OVERFLOW_GROW_HEIGHT);
    // In this mode the height follows the text, so the width of 50 is accepted but the given
    // height is dropped to 0.
    grow->setDimensions(50, 50);
    EXPECT_FLOAT_EQ(grow->getDimensions().height, 0);
}

TEST_F(LabelTest, LettersAndText)
{
    Label* label = ttf("ab\ncd");
    Sprite* a = label->getLetter(0);
    ASSERT_NE(a, nullptr);
    // Asking again returns the same sprite, so a caller's changes to a letter stay with it.
    EXPECT_EQ(label->getLetter(0), a);
    EXPECT_EQ(label->getLetter(2), nullptr); // the line feed
    EXPECT_EQ(label->getLetter(99), nullptr);
    // Indices count the line feed: a 0, b 1, line feed 2, c 3, d 4.
    Sprite* d = label->getLetter(4);
    ASSERT_NE(d, nullptr);
    // A handed-out letter goes with a shorter text.
    label->setString("ab");
    // Layout brings the children in line with the new text: the sprite for index 4 goes and the
    // one for index 0 stays, leaving one child.
    label->getContentSize();
    EXPECT_EQ(label->getChildrenCount(), 1u);
    // Hiding a letter clears its quad's alpha.
    a->setVisible(false);
    draw(label);
    // The a starts at x 4, so the columns below 14 are its place; the b to the right must still be
    // lit.
    EXPECT_EQ(lit({0, 0, 14, kSize}), 0);
    EXPECT_GT(lit(), 5);

    // Text that is not UTF-8 is refused whole: what is stored is what is shown.
    label->setString("ok");
    // The byte FF cannot occur in UTF-8, so the whole string is rejected, including its valid
    // start, and the earlier text stays.
    label->setString("bad\xFF");
    EXPECT_EQ(label->getString(), "ok");
    EXPECT_EQ(label->getStringLength(), 2);
}

TEST_F(LabelTest, PurgedLabelsRebuildTheirAtlas)
{
    Label* label = ttf("Hi");
    draw(label);
    const int before = lit();
    FontAtlas* atlas = label->getFontAtlas();
    ASSERT_NE(atlas, nullptr);
    // The label must get a new atlas by itself and stay a TrueType label; the equal count of lit
    // pixels below shows that the glyphs came back unchanged.
    FontAtlasCache::purgeCachedData();
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLabelKind(), Label::LabelKind::TTF);
    draw(label);
    EXPECT_EQ(lit(), before);
}

TEST_F(LabelTest, PointSizesHoldAtAnyContentScale)
{
    const Size atOne = ttf("Hello", 20)->getContentSize();
    // Glyphs are rendered for the scale in force when their atlas is made.
    Director::getInstance()->setContentScaleFactor(2);
    // Without the purge the second label could reuse the atlas made at scale 1, and the comparison
    // would prove nothing.
    FontAtlasCache::purgeCachedData();
    const Size atTwo = ttf("Hello", 20)->getContentSize();
    // The director is shared, so the scale goes back to 1 before later tests use it.
    Director::getInstance()->setContentScaleFactor(1);
    EXPECT_NEAR(atTwo.width, atOne.width, 2);
    EXPECT_NEAR(atTwo.height, atOne.height, 2);
}

TEST_F(LabelTest, FailedFontsLeaveAnEmptyPlatformLabel)
{
    const std::string dir = freshFolder("label-bad");
    // Covers a file that exists but holds no font; none.ttf below covers a file that is absent.
    // Creation returns null for both.
    writeFile(dir + "junk.ttf", "not a font at all");
    EXPECT_EQ(Label::createWithTTF("x", dir + "junk.ttf", 12), nullptr);
    EXPECT_EQ(Label::createWithTTF("x", dir + "none.ttf", 12), nullptr);
    Label* label = Label::create();
    // On an existing label the failure is reported by the return value instead, and the label must
    // remain drawable with zero width.
    EXPECT_FALSE(label->setTTFConfig(TTFConfig(dir + "junk.ttf", 12)));
    EXPECT_EQ(label->getLabelKind(), Label::LabelKind::PLATFORM_TEXT);
    EXPECT_TRUE(label->getString().empty());
    draw(label);
    EXPECT_EQ(label->getContentSize().width, 0);
}

// A char map font is made before its atlas takes the image as a page; the
// texture cache may drop the image in between (a script purging unused
// textures), and the font must still have it.
TEST_F(LabelTest, CharMapFontKeepsItsImageWhenTheCacheDropsIt)
{
    const std::string dir = freshFolder("label-char-map");
    writePng(dir + "cells.png", 20, 10, std::vector<Color4B>(200, Color4B(255, 255, 255, 255)));
    FontCharMap* font = FontCharMap::create(dir + "cells.png", 10, 10, '0');
    ASSERT_NE(font, nullptr);
    // Keeps the font alive for the whole test; the release at the end pairs with it.
    font->retain();
    TextureCache* cache = Director::getInstance()->getTextureCache();
    WeakHandle<Texture2D> image = cache->addImage(dir + "cells.png");
    ASSERT_NE(image.get(), nullptr);
    // Drops the cache's hold on the image. The handle is weak and keeps nothing alive, so if it
    // still resolves afterwards, the font is what holds the texture.
    cache->removeTexture(image);
    EXPECT_NE(image.get(), nullptr);
    FontAtlas* atlas = font->createAtlas();
    ASSERT_NE(atlas, nullptr);
    // The page must be the very same texture, not a copy loaded again from the file.
    EXPECT_EQ(atlas->pageTexture(0), image.get());
    atlas->release();
    font->release();
}

} // namespace test
} // namespace ge
