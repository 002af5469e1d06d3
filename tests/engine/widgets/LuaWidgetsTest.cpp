// Scripts build and drive a small screen through the UI bindings: listeners
// fire with the widgets' event codes, margins travel as tables, focus
// listeners run script handlers.
#include <gtest/gtest.h>

#include <string>

#include "LuaWidgetFixture.h"
#include "WidgetFixture.h"

using namespace ge;

namespace {

using LuaWidgetsTest = LuaWidgetFixture<WidgetFixture>;

// The numbers in the log are the touch kinds that reach Lua: 0 for began, 1 for moved, 2 for ended
// and 3 for cancelled. The word "first" does not appear in it because the second
// addTouchEventListener call replaces the listener set by the first. The comparison sender == w
// checks that the script gets back the very object it created.
TEST_F(LuaWidgetsTest, TouchAndClickListenersFireWithTheirCodes)
{
    // The widget has to keep the 20 by 20 size given here, and with its anchor at the lower left
    // corner it covers the points (5, 5) and (6, 6) used below.
    run("local w = geui.Widget:create() w:ignoreContentAdaptWithSize(false) "
        "w:setContentSize({width = 20, height = 20}) w:setAnchorPoint({x = 0, y = 0}) w:setTouchEnabled(true) "
        "w:addTouchEventListener(function(sender, kind) note('first', kind) end) "
        "w:addTouchEventListener(function(sender, kind) note('touch', kind, sender == w) end) "
        "w:addClickEventListener(function(sender) note('click') end) "
        "scene:addChild(w)");
    TouchSender touch;
    touch.began(5, 5);
    touch.moved(6, 6);
    touch.ended(6, 6);
    // A gesture that ends in a cancel sends its touch event but no click, so the expected log
    // holds a single click, right after the first gesture's "touch 2".
    touch.began(5, 5);
    touch.cancelled(5, 5);
    EXPECT_EQ(log(), "touch 0 true;touch 1 true;touch 2 true;click;touch 0 true;touch 3 true");
}

// Four items of height 20 make a container of 80 in a view of 40, so two items show at a time.
// Indexes count from 0, so the second item is reported as 1, with kind 0 on the press and kind 1
// on the release.
TEST_F(LuaWidgetsTest, ScreenWithAListReportsSelectionAndScrolling)
{
    run("list = geui.ListView:create() list:setContentSize({width = 40, height = 40}) "
        "for i = 1, 4 do local item = geui.Layout:create() item:setContentSize({width = 40, height = 20}) "
        "  item:setTouchEnabled(true) list:pushBackCustomItem(item) end "
        "list:addEventListener(function(sender, kind) note('select', kind, list:getCurSelectedIndex()) end) "
        "list:addScrollViewEventListener(function(sender, kind) if kind == 10 then note('finished') end end) "
        "scene:addChild(list)");
    // The items get their places in the frame's layout pass, so the touch must come after it to
    // hit the second one.
    frame();
    TouchSender touch;
    touch.began(20, 5); // the second item, at the bottom of the view
    touch.ended(20, 5);
    EXPECT_EQ(log(), "select 0 1;select 1 1");
    // Emptying the log table drops the selection notes. A scroll of zero seconds still needs an
    // update to end, which the next call makes, and the script notes just the scroll kind 10.
    run("log = {} list:scrollToBottom(0, false)");
    run("list:update(0.1)");
    EXPECT_EQ(log(), "finished");
    // The y axis points up, so the container of 80 sits at 40 - 80 = -40 when the list shows its
    // start and at 0 when it shows its end.
    EXPECT_EQ(eval("return list:getInnerContainerPosition().y"), "0");
}

// A list's layout pass resizes its container, which moves it back to the
// list's start and tells the scroll listener; a listener that adds an item
// or removes every item there asks for another pass, which the next frame
// makes: the items end up one after another in a container of their
// length, and the list is not left marked.
TEST_F(LuaWidgetsTest, ItemsAListenerChangesDuringTheLayoutPassAreLaidOut)
{
    // One row of the table: the global geui class to create, the Lua statement its scroll listener
    // runs in the middle of a layout pass, and the text expected afterwards.
    struct Case {
        const char* kind;
        const char* change;
        const char* laidOut; // along the list: the container's length, then each item's place
    };
    // The adding rows end with six items: four at the start, one from the script that arms the
    // listener and one from the listener. A list view stacks them downwards, 6 * 20 = 120 long
    // with the first at 100. A page view gives each page its own width, 6 * 40 = 240 long with
    // places rising by 40. Emptied, the container falls back to the view's 40.
    const Case cases[] = {
        {"ListView", "list:pushBackCustomItem(item())", "120 100 80 60 40 20 0"},
        {"ListView", "list:removeAllItems()", "40"},
        {"PageView", "list:pushBackCustomItem(item())", "240 0 40 80 120 160 200"},
        {"PageView", "list:removeAllItems()", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.change);
        // The script shares globals with the later run and eval calls, so list, across, item,
        // armed and changed must not be local. Kind 9 is the container's move. The listener clears
        // armed before it makes its change, so the moves that follow from that change do not set
        // it off again.
        run(std::string("list = geui.") + c.kind +
            ":create() list:setContentSize({width = 40, height = 40}) "
            "across = tolua.type(list) == 'geui.PageView' "
            "function item() local i = geui.Layout:create() i:setContentSize({width = 40, height = 20}) "
            "  return i end "
            "for i = 1, 4 do list:pushBackCustomItem(item()) end "
            "armed, changed = false, false "
            "list:addScrollViewEventListener(function(sender, kind) "
            "  if kind == 9 and armed then armed, changed = false, true " +
            c.change +
            " end end) "
            "scene:addChild(list)");
        // The first layout pass runs while armed is still false, so the listener leaves the four
        // starting items alone.
        frame();
        // Away from the start, so that the next pass moves the container.
        run("if across then list:jumpToRight() else list:jumpToBottom() end "
            "armed = true list:pushBackCustomItem(item())");
        // This frame's pass is caused by the fifth item and moves the container, which runs the
        // listener inside the pass. The second frame is there for the pass that the listener's
        // change asks for.
        frame();
        frame();
        // The result starts with changed, which proves that the listener did run, and the dirty
        // flag, which must be false again. Length and places follow, read along x for a page view
        // and along y for a list view.
        EXPECT_EQ(eval("local size = list:getInnerContainerSize() "
                       "local out = {across and size.width or size.height} "
                       "for _, i in ipairs(list:getItems()) do "
                       "  out[#out + 1] = across and i:getPositionX() or i:getPositionY() end "
                       "return tostring(changed) .. ' ' .. tostring(list:isListDirty()) .. ' ' .. "
                       "table.concat(out, ' ')"),
                  std::string("true false ") + c.laidOut);
        run("list:removeFromParent() list = nil");
    }
}

// Page indexes count from 0, so page 2 is the last of three. The thirty updates of 0.1 amount to
// three seconds, enough for the scroll to finish, and the whole way from the first page is told as
// a single turn.
TEST_F(LuaWidgetsTest, PageTurnsReachTheScript)
{
    run("pages = geui.PageView:create() pages:setContentSize({width = 40, height = 40}) "
        "for i = 1, 3 do pages:addPage(geui.Layout:create()) end "
        "pages:addEventListener(function(sender, kind) note('turned', kind, pages:getCurrentPageIndex()) end) "
        "scene:addChild(pages)");
    frame();
    run("pages:scrollToPage(2) for i = 1, 30 do pages:update(0.1) end");
    EXPECT_EQ(log(), "turned 0 2");
}

TEST_F(LuaWidgetsTest, LayoutsPlaceChildrenFromScripts)
{
    // The x of 10 is the left margin of 5 plus half the widget's width, as the position is that of
    // its centre. The y of 25 is the middle of the box's height of 50. The margin table names left
    // alone.
    EXPECT_EQ(eval("local box = geui.HBox:create({width = 100, height = 50}) "
                   "local w = geui.Widget:create() w:ignoreContentAdaptWithSize(false) "
                   "w:setContentSize({width = 10, height = 10}) box:addChild(w) "
                   "local p = w:getLayoutParameter() p:setMargin({left = 5}) "
                   "p:setGravity(5) box:forceDoLayout() "
                   "local x, y = w:getPosition() return x .. ',' .. y"),
              "10,25");
}

// A margin leaves C++ as a table with left, top, right and bottom, and keys missing from a table
// passed in count as 0. A wrong number of arguments is answered with the signature followed by the
// count that was expected.
TEST_F(LuaWidgetsTest, MarginsTravelAsTables)
{
    EXPECT_EQ(eval("local m = geui.LayoutParameter:create():getMargin() "
                   "return m.left .. m.top .. m.right .. m.bottom"),
              "0000");
    EXPECT_EQ(eval("local p = geui.LinearLayoutParameter:create() p:setMargin({left = 5}) "
                   "local m = p:getMargin() return m.left .. ',' .. m.top .. ',' .. m.right .. ',' .. m.bottom"),
              "5,0,0,0");
    EXPECT_EQ(errorOf("geui.LayoutParameter:create():setMargin()"),
              "geui.LayoutParameter:setMargin takes (table) -> nil, not (): 'setMargin' function of LayoutParameter "
              "has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(errorOf("geui.LayoutParameter:create():getMargin(1)"),
              "geui.LayoutParameter:getMargin takes () -> table, not (number): 'getMargin' function of LayoutParameter "
              "has wrong number of arguments: 1, was expecting 0\n");
    EXPECT_NE(errorOf("geui.LayoutParameter:create():setMargin(5)"), "") << "a number is no margin table";
}

TEST_F(LuaWidgetsTest, ListenerMisuseIsALuaError)
{
    EXPECT_EQ(errorOf("geui.Widget:create():addTouchEventListener()"),
              "geui.Widget:addTouchEventListener takes (handler: function) -> nil, not (): 'addTouchEventListener' "
              "function of Widget has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(errorOf("geui.ListView:create():addScrollViewEventListener(1, 2)"),
              "geui.ListView:addScrollViewEventListener takes (handler: function) -> nil, not (number, number): "
              "'addScrollViewEventListener' function of ListView has wrong number of arguments: 2, was expecting 1\n");
    // The function is taken from the class and called with a plain node as self. A ge.Node is not
    // a geui.Widget, so the binding must refuse it before the listener is stored.
    EXPECT_NE(errorOf("geui.Widget.addClickEventListener(ge.Node:create(), function() end)").find("invalid 'self'"),
              std::string::npos);
}

TEST_F(LuaWidgetsTest, FocusListenerRunsTheScriptHandler)
{
    // The script registers the clone and not the listener itself, so a note in the log proves that
    // clone carries the script handler along. The log is emptied after a takes the focus, which
    // leaves just the change from a to b.
    run("a = geui.Widget:create() b = geui.Widget:create() scene:addChild(a) scene:addChild(b) "
        "listener = ge.EventListenerFocus:create() "
        "listener:registerScriptHandler(function(lost, gained) note('focus', lost == a, gained == b, lost, gained) "
        "end) "
        "copy = listener:clone() "
        "ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(copy, 1) "
        "a:requestFocus() log = {} b:requestFocus()");
    // The text is cut after 16 characters because the two widgets follow, printed in a form that
    // differs from run to run.
    EXPECT_EQ(log().substr(0, 16), "focus true true ");
    // Here b is the one that loses the focus, so lost == a is false.
    run("log = {} a:dispatchFocusEvent(b, nil)");
    EXPECT_EQ(log().substr(0, 11), "focus false") << log();
    EXPECT_NE(log().find(" nil"), std::string::npos) << "losing focus to nothing passes nil";
    EXPECT_EQ(errorOf("ge.EventListenerFocus:create(1)"),
              "ge.EventListenerFocus:create takes () -> ge.EventListenerFocus, not (number): "
              "ge.EventListenerFocus:create has wrong number of arguments: 1, was expecting 0\n");
    // A listener with a fixed priority belongs to no node, so it does not go away with the scene
    // and has to be taken off by hand.
    run("ge.Director:getInstance():getEventDispatcher():removeEventListener(copy)");
}

TEST_F(LuaWidgetsTest, AListenerMayRemoveItsWidget)
{
    run("local w = geui.Widget:create() w:ignoreContentAdaptWithSize(false) "
        "w:setContentSize({width = 20, height = 20}) w:setAnchorPoint({x = 0, y = 0}) w:setTouchEnabled(true) "
        "w:addTouchEventListener(function(sender, kind) note('touch', kind) sender:removeFromParent() end) "
        "w:addClickEventListener(function(sender) note('click') end) "
        "scene:addChild(w)");
    // With the pool's reference gone, the widget no longer has the pool to keep it alive when the
    // listener removes it in the middle of its own touch.
    drainPool();
    TouchSender touch;
    touch.began(5, 5);
    touch.ended(5, 5);
    frame();
    // Removal during the press ends the gesture for this widget: the release brings neither "touch
    // 2" nor a click.
    EXPECT_EQ(log(), "touch 0");
}

} // namespace
