/*
 * Turns markup strings into rich text and checks the elements that come out: text styles, images,
 * line breaks, refused paths and dropped spaces. Nothing is laid out or drawn here; the tests read
 * the fields the parser filled in. Where a markup should give one text, a helper parses it and
 * hands back that element; elsewhere the test builds the widget itself and filters its list.
 * Expected values lean on the widget's defaults of 12 for the size, white for the colour and
 * Verdana for the face, so changing a default breaks many cases at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/widgets/RichText.h"
#include "tests/support/FuzzSeeds.h"

using namespace ge;
using namespace ge::ui;

namespace {

using F = RichElementText;

class RichTextMarkupTest : public WidgetFixture {
protected:
    // Keeps the order of the elements and skips images and line breaks; the type check is what
    // makes the downcast valid. The pointers are borrowed from the rich text, which the tests do
    // not retain.
    static std::vector<RichElementText*> texts(RichText* rich)
    {
        std::vector<RichElementText*> out;
        for (RichElement* e : rich->getElements())
            if (e->equalType(RichElement::Type::TEXT))
                out.push_back(static_cast<RichElementText*>(e));
        return out;
    }
    // The only text element the markup makes.
    static RichElementText* only(const std::string& markup, const ValueMap& defaults = ValueMap())
    {
        // Markup that passes through here is also handed on as a fuzz seed, so a case added to a
        // table that uses this helper becomes one too.
        test::keepAsFuzzSeed("rich-text-markup", markup);
        RichText* rich = RichText::createWithXML(markup, defaults);
        if (!rich)
            return nullptr;
        const std::vector<RichElementText*> all = texts(rich);
        // Null means either that the markup was refused or that it made no text or several.
        // Elements of other types are not counted.
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(RichTextMarkupTest, EveryTagStylesItsText)
{
    // Sizes multiply as tags nest: small is 0.8 and big is 1.25, so small in small gives 12 * 0.8
    // * 0.8 = 7.68, and big in small is back at 12. The cap comes after the multiplication: 256 *
    // 1.25 = 320 ends at 256. A link's blue wins over the font colour around it, and an unknown
    // tag changes nothing but keeps its text.
    const struct Case {
        const char* markup;
        std::uint32_t flags;
        float size;
        Color3B color;
        const char* face;
    } cases[] = {
        {"x", 0, 12, Color3B::WHITE, "Verdana"},
        {"<font size=\"20\" color=\"#ff0000\" face=\"Serif\">x</font>", 0, 20, Color3B(255, 0, 0), "Serif"},
        {"<b>x</b>", F::BOLD_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<i>x</i>", F::ITALICS_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<u>x</u>", F::UNDERLINE_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<del>x</del>", F::STRIKETHROUGH_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<del><u>x</u></del>", F::STRIKETHROUGH_FLAG | F::UNDERLINE_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<small>x</small>", 0, 12 * 0.8f, Color3B::WHITE, "Verdana"},
        {"<small><small>x</small></small>", 0, 12 * 0.8f * 0.8f, Color3B::WHITE, "Verdana"},
        {"<small><big>x</big></small>", 0, 12 * 0.8f * 1.25f, Color3B::WHITE, "Verdana"},
        {"<big>x</big>", 0, 15, Color3B::WHITE, "Verdana"},
        {"<a href=\"http://a\">x</a>", F::URL_FLAG, 12, Color3B(0, 0, 255), "Verdana"},
        {"<font color=\"#00ff00\"><a href=\"http://a\">x</a></font>", F::URL_FLAG, 12, Color3B(0, 0, 255), "Verdana"},
        {"<outline>x</outline>", F::OUTLINE_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<shadow>x</shadow>", F::SHADOW_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<glow>x</glow>", F::GLOW_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<outline><shadow>x</shadow></outline>", F::OUTLINE_FLAG | F::SHADOW_FLAG, 12, Color3B::WHITE, "Verdana"},
        {"<unknown>x</unknown>", 0, 12, Color3B::WHITE, "Verdana"},
        {"<b><font>x</font></b>", F::BOLD_FLAG, 12, Color3B::WHITE, "Verdana"},
        // A colour that is no colour is white, as is one of another length.
        {"<font color=\"#ggcc00\">x</font>", 0, 12, Color3B::WHITE, "Verdana"},
        // Markup from other players: sizes are capped, faces stay under the resource roots.
        {"<font size=\"100000\">x</font>", 0, 256, Color3B::WHITE, "Verdana"},
        {"<font size=\"256\"><big>x</big></font>", 0, 256, Color3B::WHITE, "Verdana"},
        {"<font face=\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\">x</font>", 0, 12, Color3B::WHITE, "Verdana"},
        {"<font face=\"fonts/../../secret.ttf\">x</font>", 0, 12, Color3B::WHITE, "Verdana"},
        {"<font face=\"fonts/game.ttf\">x</font>", 0, 12, Color3B::WHITE, "fonts/game.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        RichElementText* e = only(c.markup);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->_text, "x");
        // Compared as a whole, so a flag set by mistake fails just like a missing one.
        EXPECT_EQ(e->_flags, c.flags);
        EXPECT_FLOAT_EQ(e->_fontSize, c.size);
        EXPECT_EQ(e->_color, c.color);
        EXPECT_EQ(e->_fontName, c.face);
    }
}

TEST_F(RichTextMarkupTest, EffectAttributes)
{
    RichElementText* o = only("<outline color=\"#010203\" size=\"3\">x</outline>");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->_outlineColor, Color3B(1, 2, 3));
    EXPECT_EQ(o->_outlineSize, 3);
    // Without a size attribute the outline reports -1, not 0.
    EXPECT_EQ(only("<outline>x</outline>")->_outlineSize, -1);

    RichElementText* s =
        only("<shadow color=\"#040506\" offsetWidth=\"3\" offsetHeight=\"-4\" blurRadius=\"2\">x</shadow>");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->_shadowColor, Color3B(4, 5, 6));
    // A negative shadow offset is kept as written, unlike a negative image height.
    EXPECT_EQ(s->_shadowOffset, Size(3, -4));
    EXPECT_EQ(s->_shadowBlurRadius, 2);
    RichElementText* bare = only("<shadow offsetWidth=\"3\">x</shadow>");
    EXPECT_EQ(bare->_shadowOffset, Size(0, 0)); // both offsets or neither
    EXPECT_EQ(bare->_shadowBlurRadius, 0);

    EXPECT_EQ(only("<glow color=\"#070809\">x</glow>")->_glowColor, Color3B(7, 8, 9));
}

TEST_F(RichTextMarkupTest, LinkStyleComesFromTheAnchorDefaults)
{
    // Created empty first, so that the anchor settings are in place when the markup is parsed.
    RichText* rich = RichText::create();
    rich->setAnchorTextBold(true);
    rich->setAnchorTextUnderline(true);
    rich->setAnchorTextGlow(true, Color3B(9, 9, 9));
    rich->setAnchorFontColor("#123456");
    ASSERT_TRUE(rich->initWithXML("<a href=\"http://a\">x</a>"));
    const std::vector<RichElementText*> all = texts(rich);
    ASSERT_EQ(all.size(), 1u);
    // The tag itself brings only the URL flag; the other three come from the setters above.
    EXPECT_EQ(all[0]->_flags, F::URL_FLAG | F::BOLD_FLAG | F::UNDERLINE_FLAG | F::GLOW_FLAG);
    EXPECT_EQ(all[0]->_color, Color3B(0x12, 0x34, 0x56));
    EXPECT_EQ(all[0]->_glowColor, Color3B(9, 9, 9));
    EXPECT_EQ(all[0]->_url, "http://a");
}

TEST_F(RichTextMarkupTest, ImagesAndLineBreaks)
{
    RichText* rich = RichText::createWithXML(
        "<font color=\"#ff0000\"><a href=\"http://a\"><img src=\"i.png\" width=\"10\" height=\"-3\"/></a><br/>"
        "<img src=\"\"/><img/></font>");
    ASSERT_NE(rich, nullptr);
    const Vector<RichElement*>& elements = rich->getElements();
    ASSERT_EQ(elements.size(), 2u); // images without a source make nothing
    // The cast comes before the type check, but the assertion on the next line ends the test
    // before a field is read through it.
    auto* image = static_cast<RichElementImage*>(elements.at(0));
    ASSERT_TRUE(image->equalType(RichElement::Type::IMAGE));
    EXPECT_EQ(image->_filePath, "i.png");
    EXPECT_EQ(image->_width, 10);
    // The height of -3 becomes -1, the value for a size that is not given, while the positive
    // width is kept.
    EXPECT_EQ(image->_height, -1);
    EXPECT_EQ(image->_url, "http://a");
    EXPECT_EQ(image->_color, Color3B(0, 0, 255)); // the link colour
    ASSERT_TRUE(elements.at(1)->equalType(RichElement::Type::NEWLINE));
    // The break stands after the closing link tag, so it has the red of the enclosing font again,
    // not the link's blue.
    EXPECT_EQ(elements.at(1)->_color, Color3B(255, 0, 0));
}

TEST_F(RichTextMarkupTest, ImagesOutsideTheResourceRootsAreRefused)
{
    // An absolute path, a climb at the start, a climb hidden behind a folder (one level down, two
    // up) and a drive letter. Only the image is dropped; the widget is still made.
    for (const char* src : {"/tmp/outside.png", "../outside.png", "ui/../../outside.png", "C:/outside.png"}) {
        SCOPED_TRACE(src);
        RichText* rich = RichText::createWithXML(std::string("<img src=\"") + src + "\" width=\"10\" height=\"10\"/>");
        ASSERT_NE(rich, nullptr);
        EXPECT_TRUE(rich->getElements().empty());
    }
    // Two dots that merely begin a file name do not climb, so a plain search for them in the path
    // would refuse too much.
    RichText* inside = RichText::createWithXML("<img src=\"ui/..icon.png\"/>");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getElements().size(), 1u);
}

TEST_F(RichTextMarkupTest, NestedBigTagsStopAtTheLargestSize)
{
    // From 12, thirteen tags give about 218 and the fourteenth would give about 273, so the cap
    // holds for the remaining tags. Without it, 96 tags would ask for a size in the billions.
    std::string markup;
    for (int i = 0; i < 96; ++i)
        markup += "<big>";
    markup += "x";
    for (int i = 0; i < 96; ++i)
        markup += "</big>";
    RichElementText* e = only(markup);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->_fontSize, 256);
}

TEST_F(RichTextMarkupTest, ParsingRules)
{
    // Markup that is not well formed gives no widget at all, rather than one holding the part read
    // so far.
    EXPECT_EQ(RichText::createWithXML("<b>unclosed"), nullptr);
    EXPECT_EQ(RichText::createWithXML("a < b"), nullptr);

    // Empty markup is no error: it gives a widget without elements.
    RichText* empty = RichText::createWithXML("");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getElements().empty());

    EXPECT_EQ(only("a &amp; b &lt;c&gt;")->_text, "a & b <c>");
    EXPECT_EQ(only("  spaced  ")->_text, "  spaced  ");

    // A second call appends to the elements already there, so "one" stays at index 0.
    RichText* twice = RichText::createWithXML("one");
    ASSERT_TRUE(twice->initWithXML("two"));
    ASSERT_EQ(texts(twice).size(), 2u);
    EXPECT_EQ(texts(twice)[1]->_text, "two");
}

TEST_F(RichTextMarkupTest, ASpaceAloneBetweenTagsIsDroppedUnlessWrittenAsAnEntityOrInsideATag)
{
    // Only a run made wholly of literal white space between two tags is lost. In the last case the
    // text between the tags has a word in it, so the spaces on both sides of it stay.
    const struct {
        const char* markup;
        const char* shown;
    } cases[] = {
        {"<b>Name</b> <font>owned</font>", "Nameowned"},      {"<b>Name</b>\n\t<font>owned</font>", "Nameowned"},
        {"<b>Name</b>&#32;<font>owned</font>", "Name owned"}, {"<b>Name </b><font>owned</font>", "Name owned"},
        {"<b>Name</b><font> owned</font>", "Name owned"},     {"<b>Name</b> has <font>owned</font>", "Name has owned"},
    };
    for (const auto& c : cases) {
        RichText* rich = RichText::createWithXML(c.markup);
        ASSERT_NE(rich, nullptr) << c.markup;
        // The pieces are joined because each styled run is an element of its own.
        std::string shown;
        for (RichElementText* e : texts(rich))
            shown += e->_text;
        EXPECT_EQ(shown, c.shown) << c.markup;
    }
}

TEST_F(RichTextMarkupTest, DefaultsCannotInjectMarkup)
{
    // Defaults may come from server data: quotes and angle brackets stay text.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"KEY_FONT_FACE", "x\"><a href=\"file:///etc/passwd\">"},
        {"KEY_FONT_FACE", "a&b<c>'d'"},
        {"KEY_FONT_COLOR_STRING", "#f00\" size=\"99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ValueMap defaults;
        defaults[c.key] = Value(c.value);
        RichText* rich = RichText::createWithXML("x", defaults);
        ASSERT_NE(rich, nullptr);
        const std::vector<RichElementText*> all = texts(rich);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(all[0]->_url.empty());
        // The colour case shows itself here: had its quote closed the attribute, the size would be
        // 99 instead of 12.
        EXPECT_FLOAT_EQ(all[0]->_fontSize, 12);
        // A face must come back character for character, which also fails if the escaping leaves
        // entities in the name.
        if (std::string(c.key) == "KEY_FONT_FACE")
            EXPECT_EQ(all[0]->_fontName, c.value);
    }
}

} // namespace
