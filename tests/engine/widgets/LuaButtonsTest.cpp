// Scripts make buttons, check boxes, radio groups and sliders and hear their
// listeners with the widgets' event codes.
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "LuaWidgetFixture.h"

using namespace ge;

namespace {

// Adds two image paths to the Lua globals, red at 20 by 20 pixels and green at 8 by 8. The sizes
// matter to the tests: widgets made from red report a width of 20, and the touch points are chosen
// to fall inside a widget of that size centred on its position.
class LuaButtonsTest : public LuaWidgetFixture<ImageFileFixture> {
protected:
    void SetUp() override
    {
        LuaWidgetFixture<ImageFileFixture>::SetUp();
        // A failed assertion or a skip in the base SetUp returns only from that function, so it
        // has to be checked here before Lua is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        run("red = '" + image(20, 20, 255, 0, 0, "red.png") + "' green = '" + image(8, 8, 0, 255, 0, "green.png") +
            "'");
    }
};

TEST_F(LuaButtonsTest, ButtonClicksAndSenderType)
{
    // The touch listener hears 0 when the touch begins and 2 when it ends. The click listener is
    // called after the 2, so one tap leaves three log entries in that order.
    run("b = geui.Button:create(red) b:setPosition({x = 32, y = 32}) b:setTitleText('Go') scene:addChild(b) "
        "b:addTouchEventListener(function(sender, kind) note(tolua.type(sender), kind) end) "
        "b:addClickEventListener(function(sender) note('click', sender:getTitleText()) end)");
    TouchSender touch;
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(log(), "geui.Button 0;geui.Button 2;click Go");
    EXPECT_EQ(eval("return b:getDescription() .. ' ' .. b:getContentSize().width"), "Button 20");
}

// A script drives a control with touch events it makes itself; the event
// keeps its touches, which the script may drop meanwhile.
TEST_F(LuaButtonsTest, AScriptMadeTouchEventClicksAButton)
{
    // The touch takes its place in UI coordinates, so the button's centre goes through convertToUI
    // first. The event is retained because it has to outlast the pool drain below, and touch is
    // cleared so that the event's array is what keeps the touch alive.
    run("b = geui.Button:create(red) b:setPosition({x = 32, y = 32}) scene:addChild(b) "
        "b:addClickEventListener(function() note('click') end) "
        "local director = ge.Director:getInstance() "
        "local at = director:convertToUI({x = 32, y = 32}) "
        "local touch = ge.Touch:new() touch:setTouchInfo(3, at.x, at.y) "
        "event = ge.EventTouch:new() event:setTouches({touch}) event:retain() touch = nil");
    run("collectgarbage()");
    drainPool(); // the script's touch is gone but for the event's reference
    // One event object serves for both codes: 0 begins the touch and 2 ends it, which together
    // make the click. The final note reads back one touch with the id 3 given above, and release
    // balances the earlier retain.
    run("local dispatcher = ge.Director:getInstance():getEventDispatcher() "
        "for _, code in ipairs({0, 2}) do event:setEventCode(code) dispatcher:dispatchEvent(event) end "
        "note(#event:getTouches(), event:getTouches()[1]:getID()) event:release()");
    EXPECT_EQ(log(), "click;1 3");
    // A table holding something other than a touch is refused with the message about the array,
    // while a value that is no table at all is refused by argument position.
    EXPECT_NE(errorOf("ge.EventTouch:new():setTouches({1})").find("array of at most 15 ge.Touch expected"),
              std::string::npos);
    EXPECT_NE(errorOf("ge.EventTouch:new():setTouches(ge.Touch:new())").find("argument #1"), std::string::npos);
}

// A clone made from a template that is then dropped still calls the
// handlers it copied.
TEST_F(LuaButtonsTest, ClonesKeepTheirHandlersAfterTheModelIsGone)
{
    // The model is a local without a parent, so nothing in the script holds it once this chunk
    // ends. The click handler logs the sender's name, and "click copy" shows that the copied
    // handler is called with the clone and not with the model.
    run("local model = geui.Button:create(red) "
        "model:addClickEventListener(function(sender) note('click', sender:getName()) end) "
        "model:addTouchEventListener(function(sender, kind) note('touch', kind) end) "
        "copy = model:clone() copy:setName('copy') copy:setPosition({x = 32, y = 32}) scene:addChild(copy)");
    run("collectgarbage()");
    drainPool(); // the model goes
    TouchSender touch;
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(log(), "touch 0;touch 2;click copy");
}

TEST_F(LuaButtonsTest, CheckBoxAndRadioGroupReportSelection)
{
    // Each pass of the loop has its own r, so each radio listener compares the sender with its own
    // button. The widgets are 20 wide and centred on their positions: the check box covers x 2 to
    // 22, r1 22 to 42 and r2 42 to 62, so each tap reaches one widget.
    run("c = geui.CheckBox:create(red, green) c:setPosition({x = 12, y = 12}) scene:addChild(c) "
        "c:addEventListener(function(sender, kind) note('check', tolua.type(sender), kind) end) "
        "group = geui.RadioButtonGroup:create() scene:addChild(group) "
        "group:addEventListener(function(button, index, kind) note('group', index, kind, button == r2) end) "
        "r1 = geui.RadioButton:create(red, green) r1:setPosition({x = 32, y = 52}) scene:addChild(r1) "
        "r2 = geui.RadioButton:create(red, green) r2:setPosition({x = 52, y = 52}) scene:addChild(r2) "
        "for _, r in ipairs({r1, r2}) do r:addEventListener(function(sender, kind) "
        "note('radio', tolua.type(sender), kind, sender == r) end) group:addRadioButton(r) end");
    TouchSender touch;
    touch.began(12, 12);
    touch.ended(12, 12);
    touch.began(12, 12);
    touch.ended(12, 12);
    touch.began(52, 52);
    touch.ended(52, 52);
    // The check box reports 0 when the first tap selects it and 1 when the second clears it. The
    // single tap on r2 gives two radio entries, because r2 turns on with 0 and r1, selected until
    // then without a tap, turns off with 1. The group reports last, with the zero-based index 1.
    EXPECT_EQ(log(), "check geui.CheckBox 0;check geui.CheckBox 1;"
                     "radio geui.RadioButton 0 true;radio geui.RadioButton 1 true;group 1 0 true");
    EXPECT_EQ(eval("return group:getSelectedButtonIndex()"), "1");
}

TEST_F(LuaButtonsTest, SliderDragCodes)
{
    // The slider is 20 wide and centred on x 32, so it runs from 22 to 42. A touch at 27 is (27 -
    // 22) / 20, or 25 percent, and one at 37 is 75 percent.
    run("s = geui.Slider:create(red, green) s:setPosition({x = 32, y = 32}) scene:addChild(s) "
        "s:addEventListener(function(sender, kind) note(kind, sender:getPercent()) end)");
    frame();
    TouchSender touch;
    touch.began(27, 32);
    touch.moved(37, 32);
    touch.ended(37, 32);
    touch.began(32, 32);
    touch.cancelled(32, 32);
    // Code 1 is the press, 0 a change of percent, 2 the release and 3 a cancel. The press has
    // already moved the percent when it is reported, without a 0 of its own. Ending a touch sends
    // a 0 before the 2 even when the value is the same, while a cancel sends just the 3.
    EXPECT_EQ(log(), "1 25;0 75;0 75;2 75;1 50;3 50");
}

TEST_F(LuaButtonsTest, LoadingBarFromScript)
{
    // A percent of 150 is cut to 100, and the width of 20 is that of the red image.
    EXPECT_EQ(eval("local bar = geui.LoadingBar:create(red, 30) bar:setPercent(150) "
                   "return bar:getPercent() .. ' ' .. bar:getContentSize().width .. ' ' .. bar:getDescription()"),
              "100 20 LoadingBar");
}

TEST_F(LuaButtonsTest, TabControlFromScript)
{
    // Index 7 names no tab, so removeTab changes neither the count of 3 nor the selection of 2.
    // Asking for header 9 gives nil and raises no error.
    EXPECT_EQ(eval("local tabs = geui.TabControl:create() "
                   "for i = 0, 2 do tabs:insertTab(i, geui.TabHeader:create('t' .. i, red, green), "
                   "geui.Layout:create()) end tabs:setSelectTab(2) tabs:removeTab(7) "
                   "return tabs:getTabCount() .. ' ' .. tabs:getSelectedTabIndex() .. ' ' .. "
                   "tabs:getTabHeader(1):getTitleText() .. ' ' .. tostring(tabs:getTabHeader(9))"),
              "3 2 t1 nil");
}

TEST_F(LuaButtonsTest, ListenerMisuseIsALuaError)
{
    // The whole message is compared, after errorOf has cut off the chunk's position. The count in
    // it leaves out self, so a colon call with no arguments is reported as 0.
    EXPECT_EQ(errorOf("geui.CheckBox:create():addEventListener()"),
              "geui.CheckBox:addEventListener takes (handler: function) -> nil, not (): 'addEventListener' function of "
              "CheckBox has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(errorOf("geui.Slider:create():addEventListener(1, 2)"),
              "geui.Slider:addEventListener takes (handler: function) -> nil, not (number, number): 'addEventListener' "
              "function of Slider has wrong number of arguments: 2, was expecting 1\n");
    EXPECT_EQ(errorOf("geui.RadioButton:create():addEventListener()"),
              "geui.RadioButton:addEventListener takes (handler: function) -> nil, not (): 'addEventListener' function "
              "of RadioButton has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(errorOf("geui.RadioButtonGroup:create():addEventListener()"),
              "geui.RadioButtonGroup:addEventListener takes (handler: function) -> nil, not (): 'addEventListener' "
              "function of RadioButtonGroup has wrong number of arguments: 0, was expecting 1\n");
    // The dot call passes a Button as self, which is refused even though the handler argument is
    // right.
    EXPECT_NE(errorOf("geui.Slider.addEventListener(geui.Button:create(), function() end)").find("invalid 'self'"),
              std::string::npos);
}

} // namespace
