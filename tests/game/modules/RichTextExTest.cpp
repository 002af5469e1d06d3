// The game's rich text on a running scene: wrapping and cutting of text runs,
// line placement, underlines, taps through the director's dispatcher (with a
// handler that removes the widget), and relayouts that leave no stale
// renderers or listeners behind.
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/text/Label.h"
#include "game/modules/RichElementEx.h"
#include "game/modules/RichTextEx.h"
#include "tests/game/modules/SceneLuaFixture.h"

#include <string>
#include <vector>

namespace {

const ge::Color3B kRed(255, 0, 0);
const ge::Color3B kBlue(0, 0, 255);
constexpr float kFontSize = 12.0f;

class RichText : public SceneLuaFixture {
protected:
    // A wrapping widget at the scene's origin.
    RichTextEx* wrapping(float width, float height)
    {
        RichTextEx* rich = RichTextEx::create();
        rich->ignoreContentAdaptWithSize(false);
        rich->setContentSize(ge::Size(width, height));
        rich->setAnchorPoint(ge::Vec2::ZERO);
        scene->addChild(rich);
        return rich;
    }

    static RichElementTextEx* text(const std::string& s, bool underline = false, int handler = -1)
    {
        return RichElementTextEx::create(0, kRed, 255, s, "sans", kFontSize, underline, handler);
    }
    static ge::Node* box(float w, float h)
    {
        ge::Node* node = ge::Node::create();
        node->setContentSize(ge::Size(w, h));
        return node;
    }
    static float widthOf(const std::string& s)
    {
        return ge::Label::createWithSystemFont(s, "sans", kFontSize)->getContentSize().width;
    }
    // The text of every laid-out label, in order.
    static std::vector<std::string> strings(RichTextEx* rich)
    {
        std::vector<std::string> out;
        for (ge::Node* node : rich->getRenderers())
            if (auto* label = dynamic_cast<ge::Label*>(node))
                out.push_back(label->getString());
        return out;
    }
    // The greedy cut the layout must find: each line the longest prefix that
    // fits, one character at least.
    static std::vector<std::string> expectedCut(const std::string& s, float width)
    {
        std::vector<std::string> lines;
        std::string rest = s;
        while (!rest.empty()) {
            std::size_t n = 1;
            while (n < rest.size() && widthOf(rest.substr(0, n + 1)) <= width)
                ++n;
            lines.push_back(rest.substr(0, n));
            rest = rest.substr(n);
        }
        return lines;
    }
};

} // namespace

TEST_F(RichText, TextRunsAreCutAtTheLongestFittingPrefix)
{
    const std::string s = "abcdefghijklmnopqrst";
    struct Case {
        const char* what;
        float width;
    };
    for (const Case& c : {Case{"half the run", widthOf(s) / 2 + 0.5f}, Case{"a third", widthOf(s) / 3},
                          Case{"narrower than one character", 1.0f}}) {
        RichTextEx* rich = wrapping(c.width, 200);
        rich->pushBackElement(text(s));
        rich->formatText();
        EXPECT_EQ(strings(rich), expectedCut(s, c.width)) << c.what;
        rich->removeFromParent();
    }
}

TEST_F(RichText, MultibyteTextIsCutBetweenCharacters)
{
    const std::string s = "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd";
    RichTextEx* rich = wrapping(widthOf(s) / 2, 200);
    rich->pushBackElement(text(s));
    rich->formatText();
    std::string joined;
    for (const std::string& piece : strings(rich)) {
        EXPECT_EQ(piece.size() % 3, 0u) << "a piece ends inside a character";
        joined += piece;
    }
    EXPECT_EQ(joined, s);
    EXPECT_GE(strings(rich).size(), 2u);
}

TEST_F(RichText, LinesStackDownFromTheTopWithTheVerticalSpace)
{
    RichTextEx* rich = wrapping(50, 100);
    rich->setVerticalSpace(4);
    ge::Node* first = box(10, 20);
    ge::Node* second = box(10, 30);
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, first));
    rich->pushBackElement(RichElementNewLineEx::create(0, kRed, 255));
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, second));
    rich->formatText();
    EXPECT_EQ(first->getPosition(), ge::Vec2(0, 76));
    EXPECT_EQ(second->getPosition(), ge::Vec2(0, 42));
    EXPECT_EQ(rich->getContentSize(), ge::Size(50, 100));

    // The space alone does not rebuild; a change of the elements does.
    rich->setVerticalSpace(0);
    rich->formatText();
    EXPECT_EQ(second->getPosition(), ge::Vec2(0, 42));
    rich->pushBackElement(RichElementNewLineEx::create(0, kRed, 255));
    rich->formatText();
    EXPECT_EQ(second->getPosition(), ge::Vec2(0, 50));
}

TEST_F(RichText, NodesWrapAndATextAfterAnOverfullLineStartsTheNext)
{
    RichTextEx* rich = wrapping(40, 100);
    ge::Node* wide = box(50, 10);
    ge::Node* small = box(30, 10);
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, wide));
    rich->pushBackElement(text("x"));
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, small));
    rich->formatText();
    ASSERT_EQ(strings(rich), std::vector<std::string>{"x"});
    ge::Node* label = rich->getRenderers()[1];
    EXPECT_EQ(wide->getPosition().x, 0.0f);
    EXPECT_LT(label->getPosition().y, wide->getPosition().y) << "the run went to a line of its own";
    EXPECT_EQ(label->getPosition().x, 0.0f);
    EXPECT_EQ(small->getPosition().x, label->getContentSize().width);
}

TEST_F(RichText, ColoursApplyToNodesOnlyInSingleLineMode)
{
    ge::Node* own = box(10, 10);
    own->setColor(kBlue);
    RichTextEx* rich = wrapping(50, 50);
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 128, own));
    rich->formatText();
    EXPECT_EQ(own->getColor(), kBlue);

    rich->ignoreContentAdaptWithSize(true);
    rich->formatText();
    EXPECT_EQ(own->getColor(), kRed);
    EXPECT_EQ(own->getOpacity(), 128);
}

TEST_F(RichText, ANewRichTextLaysOutOneRowWithoutUnderlinesOrTaps)
{
    RichTextEx* rich = RichTextEx::create();
    scene->addChild(rich);
    EXPECT_TRUE(rich->isIgnoreContentAdaptWithSize());
    rich->pushBackElement(text("ab", true, counter()));
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, box(7, 40)));
    rich->pushBackElement(RichElementCustomNodeEx::create(0, kRed, 255, box(5, 3)));
    rich->pushBackElement(RichElementNewLineEx::create(0, kRed, 255));
    rich->pushBackElement(text("unseen"));
    rich->formatText();
    ASSERT_EQ(rich->getRenderers().size(), 3u) << "only the first row is shown";
    const float labelWidth = widthOf("ab");
    EXPECT_EQ(rich->getRenderers()[2]->getPosition(), ge::Vec2(labelWidth + 7, 0));
    EXPECT_EQ(rich->getContentSize(), ge::Size(labelWidth + 12, 40));
    EXPECT_EQ(rich->getRenderers()[0]->getChildrenCount(), 0u) << "no underline shown";
    EXPECT_EQ(rich->getTouchListenerCount(), 0u);
}

TEST_F(RichText, UnderlineBarSpansTheLabel)
{
    RichTextEx* rich = wrapping(60, 60);
    rich->pushBackElement(text("ab", true));
    rich->pushBackElement(text("cd"));
    rich->formatText();
    ASSERT_EQ(rich->getRenderers().size(), 2u);
    ge::Node* underlined = rich->getRenderers()[0];
    ASSERT_EQ(underlined->getChildrenCount(), 1u);
    auto* bar = dynamic_cast<ge::Sprite*>(underlined->getChildren().at(0));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), ge::Size(underlined->getContentSize().width, 2));
    EXPECT_EQ(bar->getPosition(), ge::Vec2::ZERO);
    EXPECT_EQ(bar->getColor(), kRed);
    EXPECT_EQ(rich->getRenderers()[1]->getChildrenCount(), 0u);
}

TEST_F(RichText, ARelayoutReplacesRenderersAndListeners)
{
    RichTextEx* rich = wrapping(60, 60);
    rich->pushBackElement(text("ab", false, counter()));
    rich->pushBackElement(text("cd"));
    rich->formatText();
    EXPECT_EQ(rich->getTouchListenerCount(), 1u) << "a run without handler gets no listener";
    rich->pushBackElement(text("ef"));
    rich->formatText();
    EXPECT_EQ(rich->getChildrenCount(), 3u);
    EXPECT_EQ(rich->getTouchListenerCount(), 1u);
}

TEST_F(RichText, EveryPieceOfACutRunTapsTheSameHandler)
{
    const std::string s = "abcdefgh";
    RichTextEx* rich = wrapping(widthOf(s) / 2 + 0.5f, 60);
    rich->pushBackElement(text(s, true, counter()));
    frame();
    const std::size_t pieces = rich->getRenderers().size();
    ASSERT_GE(pieces, 2u);
    EXPECT_EQ(rich->getTouchListenerCount(), pieces);
    for (ge::Node* piece : rich->getRenderers()) {
        const ge::Vec2 at = piece->convertToWorldSpace(ge::Vec2(2, 2));
        TouchSender touch;
        touch.began(at.x, at.y);
        touch.ended(at.x, at.y);
    }
    EXPECT_EQ(taps(), static_cast<int>(pieces));
}

TEST_F(RichText, MovesDecideWhetherATapCounts)
{
    RichTextEx* rich = wrapping(64, 64);
    rich->pushBackElement(text("wide text", false, counter()));
    frame();
    ge::Node* run = rich->getRenderers()[0];
    const ge::Vec2 at = run->convertToWorldSpace(ge::Vec2(4, 4));
    struct Case {
        const char* what;
        std::vector<float> moves; // x offsets from the start, one per move event
        float endX;
        int taps;
    };
    std::vector<float> jitter;
    for (int i = 0; i < 20; ++i)
        jitter.push_back(i % 2 ? 0.0f : 3.0f);
    std::vector<float> creep;
    for (int i = 1; i <= 30; ++i)
        creep.push_back(3.0f * i);
    // Where the finger is lifted does not count, only the size of each move.
    for (const Case& c :
         {Case{"small moves", jitter, 0.0f, 1}, Case{"one move of 6", {6.0f}, 6.0f, 0},
          Case{"a slow slide off the run", creep, 90.0f, 1}, Case{"lifted off the run without a move", {}, 90.0f, 1},
          Case{"a slide off the run with one jump", {3.0f, 9.0f, 12.0f}, 90.0f, 0}}) {
        counter();
        TouchSender touch;
        touch.began(at.x, at.y);
        for (float dx : c.moves)
            touch.moved(at.x + dx, at.y);
        touch.ended(at.x + c.endX, at.y);
        EXPECT_EQ(taps(), c.taps) << c.what;
    }
}

TEST_F(RichText, AHandlerMayRemoveTheWidgetDuringItsTap)
{
    RichTextEx* rich = wrapping(64, 64);
    rich->pushBackElement(text("tap me", true, counter("victim:removeFromParent() victim = nil")));
    frame();
    push_object_to_lua(L, "RichTextEx", rich);
    lua_setglobal(L, "victim");
    const ge::Vec2 at = rich->getRenderers()[0]->convertToWorldSpace(ge::Vec2(2, 2));
    drainPool();
    const std::size_t before = scene->getChildrenCount();
    TouchSender touch;
    touch.began(at.x, at.y);
    touch.ended(at.x, at.y);
    EXPECT_EQ(taps(), 1);
    EXPECT_EQ(scene->getChildrenCount(), before - 1);
    frame();
}

TEST_F(RichText, OutOfRangeIndexesAndNullElementsAreRefused)
{
    RichTextEx* rich = wrapping(60, 60);
    rich->insertElement(text("a"), 1);
    rich->insertElement(text("a"), -1);
    rich->insertElement(nullptr, 0);
    rich->removeElement(0);
    EXPECT_TRUE(rich->getElements().empty());
    RichElementTextEx* b = text("b");
    rich->insertElement(text("a"), 0);
    rich->insertElement(b, 0);
    rich->removeElement(5);
    ASSERT_EQ(rich->getElements().size(), 2u);
    EXPECT_EQ(rich->getElements()[0], b);
    rich->removeElement(b);
    rich->removeElement(b);
    EXPECT_EQ(rich->getElements().size(), 1u);
}

TEST_F(RichText, ACustomNodeElementReleasesTheNodeItReplaces)
{
    ge::Node* first = box(1, 1);
    first->retain();
    RichElementCustomNodeEx* element = RichElementCustomNodeEx::create(0, kRed, 255, first);
    EXPECT_EQ(first->getReferenceCount(), 3u); // ours, the pool's, the element's
    element->init(0, kRed, 255, box(2, 2));
    EXPECT_EQ(first->getReferenceCount(), 2u);
    first->release();
}
