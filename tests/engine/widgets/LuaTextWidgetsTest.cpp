/*
 * Has scripts build text fields, labels and rich text and reads the results back as strings. SetUp
 * starts the Lua host, registers the engine's modules and defines the globals scene, log and note,
 * on which the later chunks rely. A test then makes its widgets with run, sends input where it
 * needs to, and compares log, eval or errorOf with the expected text.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "WidgetFixture.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/platform/IMEDispatcher.h"
#include "tests/support/LuaEval.h"

using namespace ge;

namespace {

class LuaTextWidgetsTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        WidgetFixture::SetUp();
        stack = LuaEngine::getInstance()->getLuaStack();
        lua_register_engine_modules(stack->getLuaState());
        // The number of arguments comes from select('#', ...), which counts nils too, so note(nil,
        // 1) logs "nil 1". Each value goes through tostring because table.concat raises an error
        // on booleans and objects.
        run("scene = ge.Director:getInstance():getRunningScene() log = {} "
            "function note(...) local parts = {} for i = 1, select('#', ...) do "
            "parts[#parts + 1] = tostring(select(i, ...)) end log[#log + 1] = table.concat(parts, ' ') end");
    }

    // The assertion returns only from run, so a test goes on to its next line after a chunk fails.
    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    std::string errorOf(const std::string& body)
    {
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }
    std::string log() { return eval("return table.concat(log, ';')"); }

    LuaStack* stack = nullptr;
};

TEST_F(LuaTextWidgetsTest, TextFieldEventsReachTheScript)
{
    // The field is in the scene before it is attached to the IME. Attaching is reported as 0 and
    // inserting as 2, and the six letters sent at once make one event, with the text cut to the
    // maximum of 3.
    run("field = geui.TextField:create('name', 'Helvetica', 14) "
        "field:addEventListener(function(sender, kind) note('field', kind, sender == field) end) "
        "field:setMaxLengthEnabled(true) field:setMaxLength(3) scene:addChild(field) field:attachWithIME()");
    frame();
    IMEDispatcher::instance()->dispatchInsertText("abcdef", 6);
    frame();
    EXPECT_EQ(log(), "field 0 true;field 2 true");
    EXPECT_EQ(eval("return field:getString()"), "abc");
    EXPECT_EQ(errorOf("field:addEventListener()"),
              "geui.TextField:addEventListener takes (handler: function) -> nil, not (): 'addEventListener' function "
              "of TextField has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_NE(errorOf("geui.TextField.addEventListener(geui.Text:create(), function() end)"), "");
}

// Labels made natively reach scripts through node calls under their own
// types, and casts to them work.
TEST_F(LuaTextWidgetsTest, NativeLabelsReachScriptsAsLabels)
{
    // The script keeps no variable for either label, just the tags 1 and 2, so the types checked
    // below belong to what getChildByTag hands back.
    run("holder = ge.Node:create() "
        "holder:addChild(ge.Label:createWithSystemFont('a', 'Helvetica', 12), 0, 1) "
        "holder:addChild(ge.LabelTTF:create('b', 'Helvetica', 12), 0, 2)");
    EXPECT_EQ(eval("return tolua.type(holder:getChildByTag(1))"), "ge.Label");
    EXPECT_EQ(eval("return tolua.type(holder:getChildByTag(2))"), "ge.LabelTTF");
    EXPECT_EQ(eval("return tolua.type(tolua.cast(holder:getChildByTag(1), 'ge.Label'))"), "ge.Label");
}

TEST_F(LuaTextWidgetsTest, ScriptsBuildTextAndRichText)
{
    // A geui.Text describes itself as "Label", not by its script type.
    EXPECT_EQ(eval("local t = geui.Text:create('hello', 'Helvetica', 12) return t:getString() .. ' ' .. "
                   "t:getFontName() .. ' ' .. t:getDescription()"),
              "hello Helvetica Label");
    // A lone line break is enough content for formatText to run without an error.
    EXPECT_EQ(eval("local r = geui.RichText:create() "
                   "r:pushBackElement(geui.RichElementNewLine:create(0, {r = 255, g = 255, b = 255}, 255)) "
                   "r:formatText() return r:getDescription()"),
              "RichText");
    EXPECT_EQ(eval("local r = geui.RichText:createWithXML('<b>bold</b> text', {}) return tostring(r ~= nil)"), "true");
    EXPECT_EQ(eval("return tostring(geui.RichText:createWithXML('<b>open', {}))"), "nil");
}

} // namespace
