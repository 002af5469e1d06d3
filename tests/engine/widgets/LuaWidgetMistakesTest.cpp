// A screen whose script makes the widget mistakes a new game makes, every
// frame: each is said in one log line, however many frames repeat it, and
// the widget still does what it did before (clamps, does nothing, blanks).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LuaWidgetFixture.h"
#include "WidgetFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using LuaWidgetMistakesTest = LuaWidgetFixture<WidgetFixture>;

// The widgets the mistakes are made on.
const char* const kScreen = R"(
    sliderHigh = geui.Slider:create() sliderLow = geui.Slider:create()
    pages = geui.PageView:create() pages:setContentSize({width = 40, height = 40})
    label = geui.Text:create('name', '', 10)
    button = geui.Button:create() button:setTitleText('OK')
    cards = geui.ListView:create() cards:setName('cards') cards:setContentSize({width = 40, height = 40})
    for i = 1, 100 do
        local card = geui.Layout:create() card:setContentSize({width = 40, height = 10}) cards:pushBackCustomItem(card)
    end
    grid = geui.ScrollView:create() grid:setContentSize({width = 40, height = 40})
    grid:setInnerContainerSize({width = 40, height = 400})
    bouncy = grid:clone() bouncy:setBounceEnabled(true) bouncy:setName('bouncy')
    far = bouncy:clone() farther = bouncy:clone() edge = bouncy:clone()
    box = ge.Node:create() box:setName('box')
    frames = 0
    for _, w in ipairs({box, sliderHigh, sliderLow, pages, label, button, cards, grid, bouncy, far, farther, edge}) do
        scene:addChild(w)
    end
)";

// Each line of this chunk is one mistake; the line numbers are the table's.
const char* const kEveryFrame = R"(return function()
    cell = geui.RichText:createWithXML('<font color="#ggcc00">owned</font>')
    sliderHigh:setPercent(150)
    sliderLow:setPercent(-20)
    pages:scrollToPage(1)
    label:setString(nil)
    button:setTitleText(nil)
    cards:removeItem(500)
    found = cards:getItem(500)
    grid:jumpToPercentVertical(250)
    bouncy:scrollToPercentVertical(250, 1, true)
    nanFound = cards:getItem(0 / 0)
    cards:removeItem(0 / 0)
    inserted = cards:insertCustomItem(geui.Layout:create(), 0 / 0)
    cards:setCurSelectedIndex(2 ^ 53)
    pages:setCurrentPageIndex(-1 / 0)
    far:jumpToPercentVertical(1e38) farther:jumpToPercentVertical(1e6)
    edge:scrollToPercentVertical(1 / 0, 1, true)
    wide = geui.RichText:createWithXML('<font color="##\230\151\165\230\151\165\230\151\165\230\151\165\230\151\165">x</font>')
    slash = geui.RichText:createWithXML('<font color="#back\\nslash">x</font>')
    zero = ge.Label:createWithSystemFont('score', 'sans', 0) below = ge.Label:createWithSystemFont('score', 'sans', -5)
    small = ge.Label:createWithSystemFont('score', 'sans', 0.4)
    box:addChild(cards)
    frames = frames + 1
end)";

TEST_F(LuaWidgetMistakesTest, EachMistakeMadeEveryFrameIsSaidOnceAndKeepsTheWidgetsBehaviour)
{
    struct Mistake {
        const char* line; // the whole log line
        const char* after; // a Lua expression on the widget after the run, and its value
        const char* value;
    };
    const Mistake mistakes[] = {
        {"RichText: \"#ggcc00\" is no colour (a colour is # and 3, 6 or 8 hexadecimal digits); white is used",
         "cell ~= nil", "true"},
        {"Slider:setPercent(150): it takes a number from 0 to 100; 100 is used", "sliderHigh:getPercent()", "100"},
        {"Slider:setPercent(-20): it takes a number from 0 to 100; 0 is used", "sliderLow:getPercent()", "0"},
        {"PageView (no name): scrollToPage: index 1, but it holds no items; the view does not move",
         "pages:getCurrentPageIndex()", "-1"},
        {"Text:setString(nil) at src/screen.lua:6: nil is no text, so \"\" is shown (a key missing from a language "
         "table gives nil)",
         "label:getString()", ""},
        {"Button:setTitleText(nil) at src/screen.lua:7: nil is no text, so \"\" is shown (a key missing from a "
         "language table gives nil)",
         "button:getTitleText()", ""},
        {"ListView 'cards': removeItem: index 500 is outside 0 to 99 (it holds 100 items); nothing is removed",
         "#cards:getItems()", "100"},
        {"ListView 'cards': getItem: index 500 is outside 0 to 99 (it holds 100 items); nil is returned",
         "found == nil", "true"},
        {"ScrollView:jumpToPercentVertical(250): it takes a number from 0 to 100; 100 is used",
         "grid:getInnerContainerPosition().y", "0"},
        {"ScrollView:scrollToPercentVertical(250): it takes a number from 0 to 100; with bounce on, the content goes "
         "past its edge and springs back",
         "bouncy:getInnerContainerPosition().y > 0", "true"},
        // A NaN index names no item (it was read as 0), nor does one past
        // every list; each is named as the script gave it.
        {"ListView 'cards': getItem: index nan is outside 0 to 99 (it holds 100 items); nil is returned",
         "nanFound == nil", "true"},
        {"ListView 'cards': removeItem: index nan is outside 0 to 99 (it holds 100 items); nothing is removed",
         "#cards:getItems()", "100"},
        {"ListView 'cards': insertCustomItem: index nan is outside 0 to 100 (it holds 100 items); the item is not "
         "added",
         "inserted", "false"},
        {"ListView 'cards': setCurSelectedIndex: index 9007199254740992 is outside 0 to 99 (it holds 100 items); the "
         "selection stays",
         "cards:getCurSelectedIndex()", "-1"},
        {"PageView (no name): setCurrentPageIndex: index -inf, but it holds no items; the view does not move",
         "pages:getCurrentPageIndex()", "-1"},
        // A huge percent with bounce on goes past the edge as a million
        // percent does (the place it made was infinite, and nothing moved).
        {"ScrollView:jumpToPercentVertical(9.99999968e+37): it takes a number from 0 to 100; with bounce on, the "
         "content goes past its edge and springs back",
         "far:getInnerContainerPosition().y > 0 and far:getInnerContainerPosition().y == "
         "farther:getInnerContainerPosition().y",
         "true"},
        // Another outcome of a call already said is said too.
        {"ScrollView:scrollToPercentVertical(inf): it takes a number from 0 to 100; 100 is used",
         "edge:getInnerContainerPosition().y > -360 and edge:getInnerContainerPosition().y <= 0", "true"},
        // A colour named by its start is cut between characters; a backslash
        // in it is written doubled.
        {"RichText: \"##\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5...\" is no colour (a colour is # and 3, 6 "
         "or 8 hexadecimal digits); white is used",
         "wide ~= nil", "true"},
        {"RichText: \"#back\\\\nslash\" is no colour (a colour is # and 3, 6 or 8 hexadecimal digits); white is used",
         "slash ~= nil", "true"},
        // A system font's size below 1 draws nothing, as a TTF font's does.
        {"Label: the system font 'sans' cannot be sized to 0; the text is not drawn (a size is 1 or more)",
         "zero:getSystemFontSize()", "0"},
        {"Label: the system font 'sans' cannot be sized to -5; the text is not drawn (a size is 1 or more)",
         "below ~= nil", "true"},
        {"Label: the system font 'sans' cannot be sized to 0.4; the text is not drawn (a size is 1 or more)",
         "small ~= nil", "true"},
        // A node is in one place: the one it has stays.
        {"Node:addChild at src/screen.lua:23: the node 'cards' already has a parent (a node with no name); it stays "
         "there and is not added to the node 'box' (take it off with removeFromParent first)",
         "cards:getParent() == box:getParent() and box:getChildrenCount()", "0"},
    };

    LogCapture log;
    run(kScreen);
    run("local chunk = assert(loadstring([==[" + std::string(kEveryFrame) +
        "]==], '@src/screen.lua'))() "
        "ge.Director:getInstance():getScheduler():scheduleScriptFunc(chunk, 0, false)");
    constexpr int kFrames = 60;
    for (int i = 0; i < kFrames; ++i)
        frame(1.0f / 60);
    // A timer's first frame only starts its clock.
    ASSERT_EQ(eval("return frames"), std::to_string(kFrames - 1));

    const std::vector<std::string> lines = log.lines();
    for (const Mistake& m : mistakes) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), m.line), 1) << m.line;
        EXPECT_EQ(eval(std::string("return tostring(") + m.after + ")"), m.value) << m.after;
    }
    EXPECT_EQ(lines.size(), std::size(mistakes)) << ::testing::PrintToString(lines);
}

} // namespace
