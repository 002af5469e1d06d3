/*
 * Checks the widgets that show text through a Label: Text with a font file or a platform font,
 * TextBMFont, TextAtlas and a button's title. The fixture writes small pictures and a bitmap font
 * of 8 x 8 cells, so the expected sizes are plain multiples of 8. Real glyph sizes are instead
 * compared with what the label itself measured. The tests set a value on the widget and read it
 * back from the label, running a frame first where the label is fitted only on drawing. The atlas
 * test also follows which cached atlases are used and released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WidgetFixture.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "tests/engine/text/TextTestSupport.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"

using namespace ge;
using namespace ge::ui;

namespace {

// Given as a font name, this file makes a Text of type TTF, while a name such as "Helvetica" makes
// it SYSTEM. The tests need the file at this path.
const std::string kTTF = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextWidgetsTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        dir = test::freshFolder("text-widgets");
        // Ten 8 x 8 cells, "0" to "9", and a bitmap font of three letters.
        test::writeSolidPng(dir + "digits.png", 80, 8, Color4B(255, 255, 255, 255));
        test::writeSolidPng(dir + "cells.png", 24, 8, Color4B(255, 255, 255, 255));
        // Codes 65 to 67 are A, B and C, one cell each. With an advance of 8 and a line height of
        // 8, "ABC" measures 24 x 8.
        test::writeFile(dir + "cells.fnt", "info face=\"c\" size=8\ncommon lineHeight=8\npage id=0 file=\"cells.png\"\n"
                                           "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                           "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                           "char id=67 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
    }
    // Nothing checks this cast, so it may be used only on widgets whose virtual renderer is a
    // Label.
    static Label* labelOf(Widget* w) { return static_cast<Label*>(w->getVirtualRenderer()); }

    // File names are appended without a separator, so the path has to end in one.
    std::string dir;
};

TEST_F(TextWidgetsTest, NewTextDefaultsAndFactoryNames)
{
    Text* text = Text::create();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getFontName(), "Thonburi");
    EXPECT_FLOAT_EQ(text->getFontSize(), 10);
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    EXPECT_EQ(text->getDescription(), "Label");
    for (const char* name : {"Text", "TextBMFont", "TextAtlas"}) {
        Ref* made = ObjectFactory::getInstance()->createObject(name);
        ASSERT_NE(dynamic_cast<Widget*>(made), nullptr) << name;
    }
}

TEST_F(TextWidgetsTest, FontNameSwitchesBetweenFileAndPlatformFont)
{
    Text* text = Text::create("Hello", kTTF, 20);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getType(), Text::Type::TTF);
    EXPECT_EQ(labelOf(text)->getTTFConfig().fontFilePath, kTTF);
    EXPECT_FLOAT_EQ(labelOf(text)->getTTFConfig().fontSize, 20);
    EXPECT_GT(text->getContentSize().width, 20);
    // The size goes to whichever font is in use: here to the TTF configuration, and after the
    // change to "Helvetica" to the system font size.
    text->setFontSize(30);
    EXPECT_FLOAT_EQ(labelOf(text)->getTTFConfig().fontSize, 30);

    text->setFontName("Helvetica");
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    EXPECT_EQ(labelOf(text)->getSystemFontName(), "Helvetica");
    text->setFontSize(12);
    EXPECT_FLOAT_EQ(labelOf(text)->getSystemFontSize(), 12);
    EXPECT_EQ(text->getString(), "Hello");
    EXPECT_EQ(text->getStringLength(), 5);
}

// A text or a button title is configured in steps, a font file at the size
// it had and then a size, as games write it: each configuration passed
// through gets an atlas from the cache, but only the one the text shows in
// makes a page, and the rows it keeps to draw into are a line's, not a
// page's. Once the widget is gone its atlas waits, idle, and the next widget
// built the same way takes it back: none is made again.
TEST_F(TextWidgetsTest, WidgetsBuiltInStepsMakePagesOnlyForTheFontTheyShow)
{
    const std::string image = dir + "digits.png";
    const struct {
        const char* name;
        float passedSize; // the widget's size before it is given its own
        float shownSize;
        std::function<Label*()> build;
    } cases[] = {
        {"text", 10, 15, [] { return labelOf(Text::create("Connect Four", kTTF, 15)); }},
        {"button", 10, 17,
         [&image] {
             Button* button = Button::create(image);
             button->setScale9Enabled(true);
             button->setContentSize(Size(60, 20));
             button->setTitleText("Refresh");
             button->setTitleFontName(kTTF);
             button->setTitleFontSize(17);
             return button->getTitleRenderer();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held here, the atlas of the configuration passed through outlives
        // the step, so that what the step made stays to be seen.
        FontAtlas* passed = FontAtlasCache::atlasForTrueType(TTFConfig(kTTF, c.passedSize));
        ASSERT_NE(passed, nullptr);
        // The label belongs to a widget that only the pool holds, so it may be used only until the
        // pool is drained below.
        Label* label = c.build();
        EXPECT_GT(label->getContentSize().width, 0);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, c.shownSize);
        FontAtlas* shown = label->getFontAtlas();
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown, passed);
        // The build went through this atlas at size 10, yet it drew nothing there: no page and no
        // row buffer were made.
        EXPECT_TRUE(passed->pages().empty());
        EXPECT_EQ(passed->bufferBytes(), 0u);
        EXPECT_EQ(shown->pages().size(), 1u);
        EXPECT_GT(shown->bufferBytes(), 0u);
        EXPECT_LT(shown->bufferBytes(), FontAtlas::pageBytes(false) / 8);

        drainPool();
        // The widget is destroyed, so the atlas it showed becomes idle but stays in the cache,
        // which keeps the pointer in shown valid. The atlas in passed is still held here and does
        // not count as idle.
        EXPECT_EQ(FontAtlasCache::idleCount(), 1u) << "the widget's atlas waits";
        const std::size_t atlases = FontAtlasCache::size();
        // Each round destroys its widget before the next is built, so the same atlas goes idle and
        // is taken back twenty times. The cache size would grow if any step made a new one.
        for (int i = 0; i < 20; ++i) {
            Label* again = c.build();
            again->getContentSize();
            ASSERT_EQ(again->getFontAtlas(), shown);
            drainPool();
        }
        EXPECT_EQ(FontAtlasCache::size(), atlases);
        // Gives back the hold taken at the top of the loop. The purge then drops the idle atlases,
        // so that the next case starts from an empty cache and again finds exactly one idle.
        FontAtlasCache::releaseAtlas(passed);
        FontAtlasCache::purgeCachedData();
    }
}

// Whether an operation left the label to be refitted: the next frame resets a
// scale put on the label by hand only then.
bool refitsLabel(Director* director, Text* text, const std::function<void()>& operation)
{
    // Settles any refit still pending from the setup, which would otherwise reset the scale and be
    // blamed on the operation.
    director->drawScene();
    Label* label = static_cast<Label*>(text->getVirtualRenderer());
    // Stands for a scale that no fit in these tests should produce, so finding it unchanged means
    // that no refit ran.
    label->setScale(7);
    operation();
    director->drawScene();
    return label->getScaleX() != 7;
}

TEST_F(TextWidgetsTest, SameStringDoesNotRefit)
{
    Text* text = Text::create("Hi", kTTF, 20);
    // With a fixed widget size the label is scaled to fill it, which gives a refit something to
    // reset.
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(40, 20));
    scene->addChild(text);
    EXPECT_FALSE(refitsLabel(director, text, [&] { text->setString("Hi"); }));
    EXPECT_TRUE(refitsLabel(director, text, [&] { text->setString("Hi there"); }));
}

TEST_F(TextWidgetsTest, EffectsFollowTheFontType)
{
    Text* text = Text::create("Glow", "Helvetica", 20);
    text->enableGlow(Color4B(255, 0, 0, 255));
    EXPECT_EQ(text->getLabelEffectType(), Label::TextEffect::EFFECT_NONE); // platform font: no glow

    Text* ttf = Text::create("Glow", kTTF, 20);
    ttf->enableGlow(Color4B(255, 0, 0, 255));
    EXPECT_EQ(ttf->getLabelEffectType(), Label::TextEffect::EFFECT_GLOW);
    EXPECT_EQ(ttf->getEffectColor(), Color4B(255, 0, 0, 255));

    ttf->enableOutline(Color4B(0, 0, 255, 255), 3);
    EXPECT_EQ(ttf->getOutlineSize(), 3);
    // The shadow is kept beside the outline with its own flag, colour and offset, and does not
    // take the outline's place.
    ttf->enableShadow(Color4B(0, 255, 0, 128), Size(4, -4));
    EXPECT_TRUE(ttf->isShadowEnabled());
    EXPECT_EQ(ttf->getShadowColor(), Color4B(0, 255, 0, 128));
    EXPECT_EQ(ttf->getShadowOffset(), Size(4, -4));

    // Only turning the outline off refits the label.
    ttf->ignoreContentAdaptWithSize(false);
    ttf->setContentSize(Size(40, 20));
    scene->addChild(ttf);
    EXPECT_FALSE(refitsLabel(director, ttf, [&] { ttf->disableEffect(Label::TextEffect::EFFECT_SHADOW); }));
    EXPECT_TRUE(refitsLabel(director, ttf, [&] { ttf->disableEffect(Label::TextEffect::EFFECT_OUTLINE); }));
}

TEST_F(TextWidgetsTest, CustomSizeScalesTheLabelAndPressScalesIt)
{
    Text* text = Text::create("AB", kTTF, 20);
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(100, 50));
    scene->addChild(text);
    // The label is fitted when the frame is drawn, so its scale can be read only after this.
    director->drawScene();
    Label* label = labelOf(text);
    const Size labelSize = label->getContentSize();
    ASSERT_GT(labelSize.width, 0);
    // Each axis gets its own factor, so the text is stretched to 100 x 50 without keeping its
    // proportions, and is centred at half that size.
    EXPECT_FLOAT_EQ(label->getScaleX(), 100 / labelSize.width);
    EXPECT_FLOAT_EQ(label->getScaleY(), 50 / labelSize.height);
    EXPECT_EQ(label->getPosition(), Vec2(50, 25));

    const float normalX = label->getScaleX();
    text->setTouchScaleChangeEnabled(true);
    text->setHighlighted(true);
    // The press adds 0.5 to the scale and does not multiply it: a fitted scale of 4 would become
    // 4.5, not 6.
    EXPECT_FLOAT_EQ(label->getScaleX(), normalX + 0.5f);
    text->setHighlighted(false);
    EXPECT_FLOAT_EQ(label->getScaleX(), normalX);
}

TEST_F(TextWidgetsTest, EmptyLabelKeepsScaleOneAndItsPlace)
{
    Text* text = Text::create("", kTTF, 20);
    text->ignoreContentAdaptWithSize(false);
    // Marks the place by hand. A normal fit would move the label to the centre, (50, 25), and
    // divide 100 by the label's width, which is zero for an empty string.
    labelOf(text)->setPosition(Vec2(7, 7));
    text->setContentSize(Size(100, 50));
    scene->addChild(text);
    director->drawScene();
    EXPECT_FLOAT_EQ(labelOf(text)->getScaleX(), 1);
    EXPECT_EQ(labelOf(text)->getPosition(), Vec2(7, 7));
}

TEST_F(TextWidgetsTest, AutoRenderSizeRestoresTheDimensions)
{
    Text* text = Text::create("A long line of text", kTTF, 20);
    // Measured before the label gets dimensions, which make it break the line within 40.
    const float natural = text->getContentSize().width;
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(40, 30));
    labelOf(text)->setDimensions(40, 30);
    // The size is that of the text without the 40 x 30 limit, and the limit has to be back in
    // place afterwards, as the next check shows.
    EXPECT_FLOAT_EQ(text->getAutoRenderSize().width, natural);
    EXPECT_EQ(labelOf(text)->getDimensions(), Size(40, 30));
}

TEST_F(TextWidgetsTest, CloneCopiesTextFontAndEffects)
{
    Text* text = Text::create("Copy", kTTF, 18);
    text->setTextColor(Color4B(1, 2, 3, 255));
    text->setTextHorizontalAlignment(TextHAlignment::ALIGN_RIGHT);
    text->enableOutline(Color4B(0, 0, 255, 255), 2);
    text->enableShadow();
    // The cast gives null if the copy is not a Text, so it also checks that clone() makes the same
    // kind of widget.
    auto* clone = dynamic_cast<Text*>(text->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getString(), "Copy");
    EXPECT_EQ(clone->getType(), Text::Type::TTF);
    EXPECT_FLOAT_EQ(clone->getFontSize(), 18);
    EXPECT_EQ(clone->getTextColor(), Color4B(1, 2, 3, 255));
    EXPECT_EQ(clone->getTextHorizontalAlignment(), TextHAlignment::ALIGN_RIGHT);
    EXPECT_EQ(clone->getLabelEffectType(), Label::TextEffect::EFFECT_OUTLINE);
    EXPECT_EQ(clone->getOutlineSize(), 2);
    EXPECT_TRUE(clone->isShadowEnabled());
}

TEST_F(TextWidgetsTest, BitmapFontText)
{
    TextBMFont* text = TextBMFont::create("ABC", dir + "cells.fnt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getDescription(), "TextBMFont");
    EXPECT_EQ(text->getContentSize(), Size(24, 8));
    EXPECT_EQ(text->getStringLength(), 3);
    // An empty name leaves the current font in place, so the file read below is still the first
    // one.
    text->setFntFile(""); // ignored
    EXPECT_EQ(text->getRenderFile().file, dir + "cells.fnt");
    EXPECT_EQ(text->getRenderFile().type, 0);

    auto* clone = dynamic_cast<TextBMFont*>(text->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getString(), "ABC");
    EXPECT_EQ(clone->getContentSize(), Size(24, 8));

    // Only the label is emptied. The widget keeps its own copy of the string, so the two differ
    // from here on.
    text->resetRender();
    EXPECT_EQ(labelOf(text)->getString(), "");
    EXPECT_EQ(text->getString(), "ABC"); // the stored value stays
}

TEST_F(TextWidgetsTest, AtlasTextStartCharacter)
{
    TextAtlas* atlas = TextAtlas::create("123", dir + "digits.png", 8, 8, "0");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getDescription(), "TextAtlas");
    EXPECT_EQ(atlas->getContentSize(), Size(24, 8));
    EXPECT_EQ(labelOf(atlas)->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // Four cells of 8 make 32. The clone below has to take this string and not the one given at
    // creation.
    atlas->setString("4567");
    EXPECT_EQ(atlas->getContentSize(), Size(32, 8));
    EXPECT_EQ(atlas->getRenderFile().file, dir + "digits.png");

    auto* clone = dynamic_cast<TextAtlas*>(atlas->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getString(), "4567");
    EXPECT_EQ(clone->getContentSize(), Size(32, 8));

    // An empty start string and one above 127 both make a widget without a crash.
    EXPECT_NE(TextAtlas::create("1", dir + "digits.png", 8, 8, ""), nullptr);
    // The first byte, 0xC3, is 195. Where char is signed it reads as -61, so it must not be used
    // unchecked as a character index.
    EXPECT_NE(TextAtlas::create("1", dir + "digits.png", 8, 8, "\xC3\xA9"), nullptr);
}

} // namespace
