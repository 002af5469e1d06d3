#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "WidgetFixture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/widgets/RichText.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ge;
using namespace ge::ui;

namespace {

const std::string kTTF = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class RichTextTest : public WidgetFixture {
protected:
    // The renderers of the last pass, in the order they were placed.
    static std::vector<Node*> renderers(RichText* rich)
    {
        rich->formatText();
        std::vector<Node*> out;
        for (Node* child : rich->getProtectedChildren())
            out.push_back(child);
        return out;
    }
    static std::vector<std::string> strings(RichText* rich)
    {
        std::vector<std::string> out;
        for (Node* node : renderers(rich))
            if (auto* label = dynamic_cast<Label*>(node))
                out.push_back(label->getString());
        return out;
    }
    static RichElementText* text(const std::string& s, float size = 20)
    {
        return RichElementText::create(0, Color3B::WHITE, 255, s, kTTF, size);
    }
    static float widthOf(const std::string& s, float size = 20)
    {
        return Label::createWithTTF(s, kTTF, size)->getContentSize().width;
    }
    static RichText* wrapping(float width, float height)
    {
        RichText* rich = RichText::create();
        rich->ignoreContentAdaptWithSize(false);
        rich->setContentSize(Size(width, height));
        return rich;
    }
    static RichElementCustomNode* block(float w, float h, Color4B color = Color4B(255, 0, 0, 255))
    {
        return RichElementCustomNode::create(0, Color3B::WHITE, 255, LayerColor::create(color, w, h));
    }
};

TEST_F(RichTextTest, UnwrappedRowsEndOnlyAtLineBreaks)
{
    RichText* rich = RichText::create();
    EXPECT_EQ(rich->getDescription(), "RichText");
    rich->pushBackElement(block(10, 5));
    rich->pushBackElement(block(20, 8));
    rich->pushBackElement(RichElementNewLine::create(0, Color3B::WHITE, 255));
    rich->pushBackElement(block(4, 3));
    const std::vector<Node*> nodes = renderers(rich);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->getPosition(), Vec2(0, 0));
    EXPECT_EQ(nodes[1]->getPosition(), Vec2(10, 0));
    EXPECT_EQ(nodes[2]->getPosition(), Vec2(0, -8)); // the second row lies below the origin
    EXPECT_EQ(rich->getContentSize(), Size(34, 11));
}

TEST_F(RichTextTest, ElementListEditsReformat)
{
    RichText* rich = RichText::create();
    RichElementCustomNode* a = block(10, 5);
    rich->pushBackElement(a);
    rich->insertElement(block(3, 5), 0);
    EXPECT_EQ(rich->getContentSize().width, 0); // nothing formatted yet
    EXPECT_EQ(renderers(rich).size(), 2u);
    EXPECT_EQ(rich->getContentSize().width, 13);
    rich->removeElement(a);
    rich->removeElement(a); // absent: nothing
    rich->removeElement(7); // out of range: nothing
    EXPECT_EQ(renderers(rich).size(), 1u);
    EXPECT_EQ(rich->getContentSize().width, 3);
}

TEST_F(RichTextTest, WordWrapMovesTheWordThatDoesNotFit)
{
    const float hello = widthOf("Hello");
    RichText* rich = wrapping(hello + 4, 100);
    rich->pushBackElement(text("Hello world"));
    EXPECT_EQ(strings(rich), (std::vector<std::string>{"Hello", "world"}));
    const std::vector<Node*> nodes = renderers(rich);
    EXPECT_EQ(nodes[0]->getPositionX(), 0);
    EXPECT_EQ(nodes[1]->getPositionX(), 0);
    EXPECT_LT(nodes[1]->getPositionY(), nodes[0]->getPositionY());
    EXPECT_EQ(rich->getContentSize(), Size(hello + 4, 100));
}

TEST_F(RichTextTest, WordWrapCases)
{
    const float wide = widthOf("Unbreakable");
    struct Case {
        const char* name;
        std::vector<std::string> before; // texts laid out first
        std::string text;
        float width;
        std::vector<std::string> labels;
    } cases[] = {
        // An overlong word at the start of a row stays whole; the empty rest
        // becomes an empty label on a new row.
        {"long word alone", {}, "Unbreakable", wide / 2, {"Unbreakable", ""}},
        {"long word after content", {"ab"}, "Unbreakable", wide / 2 + widthOf("ab"), {"ab", "Unbreakable", ""}},
        {"word and space at row start", {}, "Unbreakable ", wide - 1, {"Unbreakable", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* rich = wrapping(c.width, 200);
        for (const std::string& s : c.before)
            rich->pushBackElement(text(s));
        rich->pushBackElement(text(c.text));
        EXPECT_EQ(strings(rich), c.labels);
    }
}

TEST_F(RichTextTest, WrapAlwaysMakesProgressAndKeepsCharactersWhole)
{
    // Rows narrower than one glyph, in both modes, and text that starts with
    // a multi-byte character: each would loop forever if a split could be 0
    // on a fresh row.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        RichText* rich = wrapping(1, 200);
        rich->setWrapMode(mode);
        rich->pushBackElement(text("\xC3\xA9t\xC3\xA9 ab"));
        const std::vector<std::string> labels = strings(rich);
        ASSERT_FALSE(labels.empty());
        std::string joined;
        for (const std::string& s : labels) {
            // No label gets a cut character.
            if (!s.empty())
                EXPECT_NE(static_cast<unsigned char>(s[0]) & 0xC0, 0x80) << s;
            joined += s;
        }
        EXPECT_EQ(joined, "\xC3\xA9t\xC3\xA9"
                          "ab"); // only the space between words is dropped
    }
}

TEST_F(RichTextTest, NegativeOrNaNWidthWrapsLikeZero)
{
    // Such a row fits not even an empty label; the empty rest after the last
    // character would be tried on new rows without end.
    for (float width : {-10.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << width << " mode " << mode);
            RichText* rich = wrapping(width, 100);
            rich->setWrapMode(mode);
            rich->pushBackElement(text("ab"));
            const std::vector<std::string> labels = strings(rich);
            EXPECT_LE(labels.size(), 3u);
            std::string joined;
            for (const std::string& s : labels)
                joined += s;
            EXPECT_EQ(joined, "ab");
        }
    }
}

TEST_F(RichTextTest, CharacterWrapFillsRows)
{
    const float abc = widthOf("abc");
    RichText* rich = wrapping(abc + 1, 200);
    rich->setWrapMode(1);
    rich->pushBackElement(text("abcdefgh"));
    const std::vector<std::string> labels = strings(rich);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "abc");
    std::string joined;
    for (const std::string& s : labels)
        joined += s;
    EXPECT_EQ(joined, "abcdefgh");
}

TEST_F(RichTextTest, VerticalSpaceLowersEveryRow)
{
    RichText* rich = wrapping(10, 100);
    rich->setVerticalSpace(5);
    rich->pushBackElement(block(10, 20));
    rich->pushBackElement(block(10, 20)); // does not fit: next row
    const std::vector<Node*> nodes = renderers(rich);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getPosition(), Vec2(0, 75));
    EXPECT_EQ(nodes[1]->getPosition(), Vec2(0, 50));
}

TEST_F(RichTextTest, DrawsRowsInPlace)
{
    RichText* rich = wrapping(40, 40);
    rich->setAnchorPoint(Vec2::ZERO);
    rich->pushBackElement(block(30, 20, Color4B(255, 0, 0, 255)));
    rich->pushBackElement(block(30, 20, Color4B(0, 0, 255, 255)));
    scene->addChild(rich);
    frame();
    EXPECT_TRUE(rgbIs(pixel(10, 30), 255, 0, 0)); // first row at the top
    EXPECT_TRUE(rgbIs(pixel(10, 10), 0, 0, 255)); // second row below
    EXPECT_TRUE(rgbIs(pixel(35, 30), 0, 0, 0)); // the rest of the first row stays empty
}

TEST_F(RichTextTest, ColourStrings)
{
    const struct {
        const char* text;
        Color3B color;
    } cases[] = {
        {"#abc", Color3B(170, 187, 204)},
        {"#11223344", Color3B(17, 34, 51)},
        {"#102030", Color3B(16, 32, 48)},
        {"abc", Color3B::WHITE},
        {"", Color3B::WHITE},
        {"x102030", Color3B(16, 32, 48)}, // the first character is read past
        {"#1234567890", Color3B::WHITE},
        // Digits that are no hexadecimal digits, also where a scanner would
        // read a number (a sign, a space, "0x"): no colour at all.
        {"#zzzzzz", Color3B::WHITE},
        {"#12zz00", Color3B::WHITE},
        {"#+1+2+3", Color3B::WHITE},
        {"# 1 2 3", Color3B::WHITE},
        {"#0x1020", Color3B::WHITE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RichText::color3BWithString(c.text), c.color) << c.text;
    // Said once; a long value (markup from other players) by its start.
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        RichText::color3BWithString("#" + std::string(100000, 'z'));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"RichText: \"#zzzzzzzzzzzzzzz...\" is no colour (a colour is # and "
                                                    "3, 6 or 8 hexadecimal digits); white is used"});
    EXPECT_EQ(RichText::stringWithColor3B(Color3B(255, 1, 16)), "#ff0110");
    EXPECT_EQ(RichText::stringWithColor4B(Color4B(255, 1, 16, 2)), "#ff011002");
}

TEST_F(RichTextTest, DefaultsAndAnchorSettings)
{
    RichText* rich = RichText::create();
    EXPECT_EQ(rich->getFontFace(), "Verdana");
    EXPECT_FLOAT_EQ(rich->getFontSize(), 12);
    EXPECT_EQ(rich->getAnchorFontColor3B(), Color3B(0, 0, 255));
    ValueMap defaults;
    defaults[RichText::KEY_FONT_SIZE] = Value("30");
    defaults[RichText::KEY_WRAP_MODE] = Value(1.0f);
    defaults["unknown"] = Value(1);
    rich->setDefaults(defaults);
    EXPECT_FLOAT_EQ(rich->getFontSize(), 30);
    EXPECT_EQ(rich->getWrapMode(), 1);
    EXPECT_EQ(rich->getDefaults().count("unknown"), 0u);
    EXPECT_EQ(rich->getDefaults().at(RichText::KEY_FONT_SIZE).asFloat(), 30);

    rich->setAnchorTextUnderline(true);
    rich->setAnchorTextDel(false); // another line: kept
    EXPECT_TRUE(rich->isAnchorTextUnderlineEnabled());
    rich->setAnchorTextDel(true);
    EXPECT_FALSE(rich->isAnchorTextUnderlineEnabled());
    EXPECT_EQ(rich->getAnchorTextShadowOffset(), Size(2, -2));
    EXPECT_EQ(rich->getAnchorTextOutlineSize(), -1);
    rich->setAnchorTextShadow(true, Color3B(1, 2, 3), Size(5, 6), 2);
    rich->setAnchorTextOutline(false); // another style: kept
    EXPECT_TRUE(rich->isAnchorTextShadowEnabled());
    EXPECT_EQ(rich->getAnchorTextShadowColor3B(), Color3B(1, 2, 3));
    EXPECT_EQ(rich->getAnchorTextShadowOffset(), Size(5, 6));
    EXPECT_EQ(rich->getAnchorTextShadowBlurRadius(), 2);
}

TEST_F(RichTextTest, LinksOpenOnlyWebAddressesWithoutAHandler)
{
    RichText* rich = RichText::create();
    LogCapture log;
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "myapp://x", "http:no-slashes", "; rm -rf /", ""}) {
        rich->openUrl(url);
        EXPECT_TRUE(log.contains("not opening")) << url;
        log.clear();
    }
    for (const char* url : {"http://example.com/a", "HTTPS://example.com"}) {
        rich->openUrl(url);
        EXPECT_FALSE(log.contains("not opening")) << url;
    }

    std::vector<std::string> opened;
    RichText* handled = RichText::createWithXML("", ValueMap(), [&](const std::string& url) { opened.push_back(url); });
    handled->openUrl("game://mail/3");
    EXPECT_EQ(opened, std::vector<std::string>{"game://mail/3"});
}

TEST_F(RichTextTest, TapInsideALinkOpensIt)
{
    std::vector<std::string> opened;
    RichText* rich = RichText::createWithXML("<a href=\"http://x.org\">link</a> plain", ValueMap(),
                                             [&](const std::string& url) { opened.push_back(url); });
    ASSERT_NE(rich, nullptr);
    rich->setAnchorPoint(Vec2::ZERO);
    scene->addChild(rich);
    frame();
    Node* link = renderers(rich).front();
    const Size size = link->getContentSize();
    TouchSender touch;
    touch.began(size.width + 30, 1);
    touch.ended(size.width + 30, 1); // on the plain text
    EXPECT_TRUE(opened.empty());
    touch.began(size.width, size.height); // the corner counts as inside
    touch.ended(size.width, size.height);
    EXPECT_EQ(opened, std::vector<std::string>{"http://x.org"});
}

TEST_F(RichTextTest, LinkHandlerMayDestroyTheRichText)
{
    std::string opened;
    RichText* rich = nullptr;
    rich = RichText::createWithXML("<a href=\"http://x.org\">link</a>", ValueMap(), [&](const std::string& url) {
        opened = url + std::string(64, '.'); // a capture and a heap string in use while the widget goes
        rich->removeFromParent();
    });
    ASSERT_NE(rich, nullptr);
    rich->setAnchorPoint(Vec2::ZERO);
    scene->addChild(rich);
    frame();
    TouchSender touch;
    touch.began(2, 2);
    touch.ended(2, 2);
    EXPECT_EQ(opened.substr(0, 12), "http://x.org");
    frame();
}

TEST_F(RichTextTest, ImageLinksInUnwrappedModeNeedASize)
{
    const std::string dir = test::freshFolder("rich-image");
    test::writeSolidPng(dir + "i.png", 8, 4, Color4B(0, 255, 0, 255));
    RichText* rich = RichText::create();
    RichElementImage* plain = RichElementImage::create(0, Color3B::WHITE, 255, dir + "i.png", "http://a");
    RichElementImage* sized = RichElementImage::create(0, Color3B::WHITE, 255, dir + "i.png", "http://b");
    sized->setWidth(16);
    rich->pushBackElement(plain);
    rich->pushBackElement(sized);
    rich->pushBackElement(RichElementImage::create(0, Color3B::WHITE, 255, dir + "missing.png")); // skipped
    const std::vector<Node*> nodes = renderers(rich);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getComponent(ListenerComponent::COMPONENT_NAME), nullptr);
    EXPECT_NE(nodes[1]->getComponent(ListenerComponent::COMPONENT_NAME), nullptr);
    EXPECT_EQ(nodes[1]->getContentSize(), Size(16, 4));
    EXPECT_EQ(rich->getContentSize(), Size(24, 4));
}

} // namespace

namespace {

// A custom node whose enter handler adds an element to its rich text, as a
// script's would, the first time it enters.
struct AddingNode : LayerColor {
    RichText* rich = nullptr;
    RichElement* added = nullptr;
    void onEnter() override
    {
        LayerColor::onEnter();
        if (RichElement* element = std::exchange(added, nullptr)) {
            rich->pushBackElement(element);
            element->release();
        }
    }
};

} // namespace

// An element added while the rich text lays its elements out (here by a
// custom node's enter handler, as it is placed) asks for another layout,
// which the next frame makes: it is shown.
TEST_F(RichTextTest, AnElementAddedDuringTheLayoutIsLaidOutNext)
{
    RichText* rich = RichText::create();
    auto* adding = new AddingNode();
    adding->initWithColor(Color4B(255, 0, 0, 255), 10, 5);
    adding->autorelease();
    adding->rich = rich;
    adding->added = block(3, 5);
    adding->added->retain();
    rich->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, adding));
    scene->addChild(rich);
    frame();
    frame();
    EXPECT_EQ(rich->getProtectedChildren().size(), 2u);
    EXPECT_EQ(rich->getContentSize().width, 13);
}
