// Scripts read the older widget layouts and define widget classes of their own.
#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

namespace {

// Provides one layout with a named button, a nested panel and an entry of class StarPanel, which
// gets its widget from a reader the script registers.
class LuaWidgetLayout : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        // The star's customProperty is itself JSON text held in a string, so its quotes are
        // escaped twice over: once here and once in the file's own syntax.
        write("screen.json", R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"root",
            "width":64,"height":64},"children":[
            {"classname":"Button","options":{"name":"ok","tag":11,"text":"OK"}},
            {"classname":"Panel","options":{"name":"box","tag":12},"children":[
                {"classname":"StarPanel","options":{"name":"star","tag":13,"width":9,
                    "customProperty":"{\"hp\":3,\"kind\":\"gold\"}"}}]}]}})");
    }
    void TearDown() override
    {
        // Both objects are singletons that outlast the test, so the actions and the reader are let
        // go here and the next layout is read from a fresh start.
        ge::studio::ActionManagerEx::getInstance()->releaseActions();
        ge::studio::GUIReader::destroyInstance();
    }
};

TEST_F(LuaWidgetLayout, ScriptReadsALayoutAndFindsWidgetsByNameAndTag)
{
    EXPECT_EQ(eval(R"(
        local reader = ges.GUIReader:getInstance()
        local root = reader:widgetFromJsonFile("screen.json")
        local ok = root:getChildByName("ok")
        local box = root:getChildByTag(12)
        return string.format("%s %s %d %s %s %d", root:getName(), tolua.type(ok), ok:getTag(), ok:getTitleText(),
                             box:getName(), ges.GUIReader:getVersionInteger("0.2.5.0")))"),
              "root geui.Button 11 OK box 250");
    // A file that is not there gives nil, not an error.
    EXPECT_EQ(eval("return tostring(ges.GUIReader:getInstance():widgetFromJsonFile('missing.json'))"), "nil");
}

TEST_F(LuaWidgetLayout, ScriptDefinesAWidgetClassOfItsOwn)
{
    // The class has to be registered before the layout is read. Its create function runs once, for
    // the single StarPanel, and the widget it returns gets the entry's ordinary options, such as
    // width 9. The name is already set when the second function runs, and that function receives
    // the customProperty text with its escapes resolved.
    EXPECT_EQ(eval(R"(
        heard = {}
        local made = 0
        local reader = ges.CustomGUIReader:create("StarPanel",
            function() made = made + 1; return geui.Layout:create() end,
            function(className, widget, json) heard[#heard + 1] = className .. " " .. widget:getName() .. " " .. json end)
        local root = ges.GUIReader:getInstance():widgetFromJsonFile("screen.json")
        local star = root:getChildByTag(12):getChildByTag(13)
        return string.format("%s %d %s %d | %s", tolua.type(reader), made, tolua.type(star),
                             star:getContentSize().width, table.concat(heard, ";")))"),
              R"(ges.CustomGUIReader 1 geui.Layout 9 | StarPanel star {"hp":3,"kind":"gold"})");
}

TEST_F(LuaWidgetLayout, MisusedCustomReadersGiveLuaErrorsOrNoWidget)
{
    // The second call does pass three arguments, but a table as class name is still reported as a
    // wrong count. Numbers in place of the functions get a message of their own.
    const std::pair<const char*, const char*> cases[] = {
        {"ges.CustomGUIReader:create('A')", "wrong number of arguments: 1, was expecting 3"},
        {"ges.CustomGUIReader:create({}, function() end, function() end)", "wrong number of arguments"},
        {"ges.CustomGUIReader:create('A', 1, 2)", "two functions"},
    };
    for (const auto& [call, error] : cases) {
        const std::string result = eval(call);
        EXPECT_NE(result.find(error), std::string::npos) << call << " -> " << result;
    }
    // A create function that gives no widget leaves the entry out.
    write("dud.json", R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{},"children":[
        {"classname":"DudPanel","options":{"tag":13,"customProperty":"{}"}}]}})");
    // 42 is not a widget, so the child tagged 13 is missing while the root still loads.
    EXPECT_EQ(eval(R"(
        ges.CustomGUIReader:create("DudPanel", function() return 42 end, function() error("never") end)
        local root = ges.GUIReader:getInstance():widgetFromJsonFile("dud.json")
        return tostring(root:getChildByTag(13)))"),
              "nil");
}

// A class whose create function reads a layout holding that class again:
// the nesting stops, the script's function gets nil and falls back.
TEST_F(LuaWidgetLayout, WidgetClassReadingItsOwnLayoutIsBounded)
{
    write("loop.json", R"({"version":"1.6.0.0","widgetTree":{"classname":"LoopPanel","options":{"name":"loop"}}})");
    // Each run of the create function reads the same file, whose root is again a LoopPanel, and so
    // starts the next run. Eight reads nest this way and the ninth gives nil, so the eighth run
    // falls back to a plain Layout. That widget is passed out through the other seven runs and
    // ends up as the root, named "loop" by the file's options.
    EXPECT_EQ(eval(R"(
        local reads = 0
        ges.CustomGUIReader:create("LoopPanel", function()
            reads = reads + 1
            return ges.GUIReader:getInstance():widgetFromJsonFile("loop.json") or geui.Layout:create()
        end, function() end)
        local root = ges.GUIReader:getInstance():widgetFromJsonFile("loop.json")
        return string.format("%s %d", root:getName(), reads))"),
              "loop 8");
}

} // namespace
