// Scripts drive the extension controls: control-event handlers per bit,
// the whole mask passed to each, removal, misuse, and a handler that removes
// its control mid-event.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/widgets/WidgetFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaEval.h"

using namespace ge;

namespace {

class LuaControlsTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        WidgetFixture::SetUp();
        stack = LuaEngine::getInstance()->getLuaStack();
        lua_register_engine_modules(stack->getLuaState());
        run("scene = ge.Director:getInstance():getRunningScene() log = {} "
            "function note(...) local parts = {} for i = 1, select('#', ...) do "
            "parts[#parts + 1] = tostring(select(i, ...)) end log[#log + 1] = table.concat(parts, ' ') end "
            // A 20 x 20 button centred at (32, 32).
            "function button() local b = ge.ControlButton:create() b:setPreferredSize({width = 20, height = 20}) "
            "b:setPosition({x = 32, y = 32}) scene:addChild(b) return b end");
    }

    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    std::string log() { return eval("return table.concat(log, ';')"); }

    LuaStack* stack = nullptr;
    TouchSender touch;
};

TEST_F(LuaControlsTest, HandlersRunPerBitWithTheSentMask)
{
    run("b = button() "
        "b:registerControlEventHandler(function(sender, mask) note('h', mask, sender == b) end, 1 + 32 + 128)");
    touch.began(32, 32);
    touch.moved(33, 33); // DRAG_INSIDE has no handler
    touch.ended(33, 33);
    touch.began(32, 32);
    touch.cancelled(32, 32);
    EXPECT_EQ(log(), "h 1 true;h 32 true;h 1 true;h 128 true");

    // A mask of two bits calls each matching handler once per set bit, each
    // time with the whole mask.
    run("log = {} b:registerControlEventHandler(function(sender, mask) note('v', mask) end, 256) "
        "b:sendActionsForControlEvents(257)");
    EXPECT_EQ(log(), "h 257 true;v 257;h 257 true;v 257");

    run("log = {} b:unregisterControlEventHandler(1 + 256) b:sendActionsForControlEvents(1 + 32 + 256)");
    EXPECT_EQ(log(), "h 289 true;h 289 true;h 289 true");
}

TEST_F(LuaControlsTest, SliderAndSwitchReportValueChanges)
{
    run("local s = ge.ControlSlider:create(ge.Sprite:create(), ge.Sprite:create(), ge.Sprite:create()) "
        "s:registerControlEventHandler(function(sender, mask) note('slider', mask, sender:getValue()) end, 256) "
        "s:setMaximumValue(10) s:setValue(4.5) s:setValue(40)");
    EXPECT_EQ(log(), "slider 256 0;slider 256 4.5;slider 256 10");
}

TEST_F(LuaControlsTest, StepperAndColourPickerFromScripts)
{
    // Two 20 x 20 halves from a picture-less sprite made to size.
    run("local function half() local s = ge.Sprite:create() s:setTextureRect({x = 0, y = 0, width = 20, height = 20}) "
        "return s end "
        "st = ge.ControlStepper:create(half(), half()) st:setAnchorPoint({x = 0, y = 0}) "
        "st:setPosition({x = 12, y = 22}) scene:addChild(st) st:setMaximumValue(2) "
        "st:registerControlEventHandler(function(sender, mask) note('step', mask, sender:getValue()) end, 256)");
    touch.began(40, 30); // the plus half
    touch.ended(40, 30);
    touch.began(40, 30);
    touch.ended(40, 30);
    touch.began(40, 30); // at the maximum: stays
    touch.ended(40, 30);
    EXPECT_EQ(log(), "step 256 1;step 256 2;step 256 2");

    // Without its sprite sheet the colour picker is empty but usable.
    EXPECT_EQ(
        eval("local p = ge.ControlColourPicker:create() p:setColor({r = 0, g = 255, b = 0}) "
             "p:setEnabled(false) return tostring(p:getHuePicker()) .. ' ' .. tostring(p:onTouchBegan(nil, nil))"),
        "nil false");
    // A slider handler called with a sender of the wrong kind does nothing.
    EXPECT_EQ(eval("local p = ge.ControlColourPicker:create() p:hueSliderValueChanged(ge.Node:create(), 256) "
                   "return 'ok'"),
              "ok");
}

TEST_F(LuaControlsTest, HandlerMayRemoveItsControlDuringTheEvent)
{
    run("b = button() b:registerControlEventHandler(function(sender, mask) "
        "note('gone', mask) sender:removeFromParent() end, 32) b = nil collectgarbage()");
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    touch.began(32, 32);
    touch.ended(32, 32);
    touch.began(32, 32); // nothing left to claim it
    touch.ended(32, 32);
    frame();
    EXPECT_EQ(log(), "gone 32");
}

TEST_F(LuaControlsTest, MisuseRaisesLuaErrors)
{
    const char* const misuses[] = {
        "button():registerControlEventHandler('not a function', 1)",
        "button():registerControlEventHandler(function() end)",
        "button():unregisterControlEventHandler('x')",
        "ge.Control.registerControlEventHandler(ge.Node:create(), function() end, 1)",
    };
    for (const char* body : misuses)
        EXPECT_EQ(eval(body).rfind("error:", 0), 0u) << body;
    // Without a touch there is nothing inside: an error or false, never a crash.
    const char* const touchless[] = {
        "return tostring(button():isTouchInside(nil))",
        "return tostring(button():onTouchBegan(nil, nil))",
        "return tostring(ge.ControlSlider:create(ge.Sprite:create(), ge.Sprite:create(), "
        "ge.Sprite:create()):onTouchBegan(nil, nil))",
    };
    for (const char* body : touchless) {
        const std::string result = eval(body);
        EXPECT_TRUE(result == "false" || result.rfind("error:", 0) == 0) << body << " -> " << result;
    }

    // Initialised again, a control still hears each touch once.
    run("log = {} local b = button() b:init() b:setPreferredSize({width = 20, height = 20}) "
        "b:setPosition({x = 32, y = 32}) b:registerControlEventHandler(function() note('down') end, 1)");
    touch.began(32, 32);
    touch.ended(32, 32);
    EXPECT_EQ(log(), "down");
}

TEST_F(LuaControlsTest, TableViewDataSourceAndDelegateInScript)
{
    run("t = ge.TableView:create({width = 20, height = 40}) "
        "t:registerScriptHandler(function(view) return 10 end, 8) "
        "t:registerScriptHandler(function(view, idx) return 20, 20 end, 6) "
        "t:registerScriptHandler(function(view, idx) note('cell', idx) "
        "  return view:dequeueCell() or ge.TableViewCell:create() end, 7) "
        "t:registerScriptHandler(function(view, cell) note('tap', cell:getIdx(), view == t) end, 2) "
        "t:registerScriptHandler(function(view, cell) note('recycle', cell:getIdx()) end, 5) "
        "t:setDelegate() "
        "t:setPosition({x = 20, y = 12}) scene:addChild(t) "
        "t:reloadData()");
    // The view starts at the top of the 200-point content: cells 7 to 9.
    EXPECT_EQ(log(), "cell 7;cell 8;cell 9");
    run("log = {} t:setContentOffset({x = 0, y = 0})");
    EXPECT_EQ(log(), "recycle 9;recycle 8;recycle 7;cell 0;cell 1");
    run("log = {}");
    touch.began(25, 15);
    touch.ended(25, 15);
    EXPECT_EQ(log(), "tap 0 true");

    // A table without handlers is empty, and misuse is a Lua error.
    EXPECT_EQ(eval("local e = ge.TableView:create({width = 20, height = 20}) e:reloadData() "
                   "return e:getContainer():getChildrenCount()"),
              "0");
    EXPECT_EQ(eval("t:registerScriptHandler(function() end, 9)").rfind("error:", 0), 0u);
    EXPECT_EQ(eval("ge.TableView:create()").rfind("error:", 0), 0u);
    // A script that replaces the user object leaves the table's handlers working.
    run("log = {} t:setUserObject(ge.Node:create()) collectgarbage() t:setContentOffset({x = 0, y = -40})");
    EXPECT_NE(log().find("cell"), std::string::npos);
}

// A script's count no table could lay out shows the table's most cells,
// said once, instead of ending the program asking memory for each.
TEST_F(LuaControlsTest, ATableCountedPastItsMostShowsItsFirstCellsSaidOnce)
{
    const LogCapture log;
    EXPECT_EQ(eval("local t = ge.TableView:create({width = 20, height = 40}) "
                   "t:registerScriptHandler(function(view) return 2 ^ 40 end, 8) "
                   "t:registerScriptHandler(function(view, idx) return 20, 20 end, 6) "
                   "t:registerScriptHandler(function(view, idx) "
                   "  return view:dequeueCell() or ge.TableViewCell:create() end, 7) "
                   "scene:addChild(t) t:reloadData() "
                   "return t:getContainer():getChildrenCount() .. ' ' .. t:getContentSize().height"),
              "2 20000000");
    const std::string said = "TableView: its data source counts 1099511627776 cells; the first 1000000 are shown";
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(said) != std::string::npos; }),
              1);
}

// Each wrong count is reported in the words of its own binding; a size that is
// not a table makes a table view of no size.
TEST_F(LuaControlsTest, WrongCountsNameTheirBinding)
{
    run("v = ge.ScrollView:create({width = 10, height = 10}) t = ge.TableView:create({width = 10, height = 10}) "
        "c = ge.Control:create()");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"c:registerControlEventHandler(function() end)", "ge.Control:registerControlEventHandler function of Control "
                                                          "has wrong number of arguments: 1, was expecting 2\n"},
        {"c:unregisterControlEventHandler()", "ge.Control:unregisterControlEventHandler function of Control  has wrong "
                                              "number of arguments: 0, was expecting "
                                              "1\n"},
        {"v:setDelegate(1)", "'setDelegate' function of ScrollView wrong number of arguments: 1, was expecting 0\n"},
        {"v:registerScriptHandler(function() end)", "ge.ScrollView:registerScriptHandler function of ScrollView has "
                                                    "wrong number of arguments: 1, was expecting 2\n"},
        {"v:unregisterScriptHandler()", "ge.ScrollView:unregisterScriptHandler function of ScrollView  has wrong "
                                        "number of arguments: 0, was expecting "
                                        "1\n"},
        {"t:setDelegate(1)", "'setDelegate' function of TableView wrong number of arguments: 1, was expecting 0\n"},
        {"t:setDataSource(1)", "'setDataSource' function of TableView wrong number of arguments: 1, was expecting 0\n"},
        {"ge.TableView:create()", "'create' function of TableView wrong number of arguments: 0, was expecting 1\n"},
        {"t:registerScriptHandler(function() end)",
         "ge.TableView:registerScriptHandler has wrong number of arguments: 1, was expecting 2\n"},
        {"t:unregisterScriptHandler()", "ge.TableView:unregisterScriptHandler has wrong number of arguments: 0, was "
                                        "expecting 1\n"},
    };
    for (const auto& c : cases) {
        const std::string result = eval(c.call);
        EXPECT_NE(result.find(c.message), std::string::npos) << c.call << " -> " << result;
    }
    EXPECT_EQ(eval("local e = ge.TableView:create(5) return e:getViewSize().width + e:getViewSize().height"), "0");
}

} // namespace
