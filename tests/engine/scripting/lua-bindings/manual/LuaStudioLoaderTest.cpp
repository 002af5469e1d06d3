/*
 * Loads studio layouts and timelines from Lua through ge.StudioLoader and checks what scripts get
 * back, including for missing files and wrong arguments. The fixture writes one small layout as a
 * converted .csb and another as JSON, then each test runs a script with eval and compares the
 * string it returns. A script that raises comes back as text starting with "error: ", so failures
 * are checked the same way as results.
 */
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

namespace {

class LuaStudioLoader : public LuaHost {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the Lua state L that the modules are
        // registered in.
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        // The binary is converted from project XML on the spot. The root holds title (11) and
        // panel (12), and button (13) sits inside the panel; the tests rely on these names, tags
        // and the duration of 20.
        folder.write("screen.csb",
                     studio_test::convert(studio_test::project(R"(<ObjectData Name="screen">
  <Children>
    <AbstractNodeData Name="title" Tag="11" />
    <AbstractNodeData Name="panel" Tag="12"><Children><AbstractNodeData Name="button" Tag="13" /></Children></AbstractNodeData>
  </Children></ObjectData>)",
                                                               R"(<Animation Duration="20" Speed="1" />)")));
        folder.write("screen.json", R"({"nodeTree": {"classname": "Node", "options": {"visible": true}, "children": [
            {"classname": "Node", "options": {"tag": 21, "x": 5}},
            {"classname": "Sprite", "options": {"tag": 22}}]}})");
    }
    // The loader is a singleton, so it is dropped here to keep its state from reaching the next
    // test.
    void TearDown() override { ge::StudioLoader::destroyInstance(); }

    studio_test::LayoutFolder folder;
};

} // namespace

TEST_F(LuaStudioLoader, ScriptsLoadLayoutsAndFindNodesByNameAndTag)
{
    // The button is asked for on the panel, whose direct child it is. The last two numbers come
    // from the JSON layout: the x of the node tagged 21 and its root's two children.
    EXPECT_EQ(eval(R"(
        local screen = ge.StudioLoader:createNode("screen.csb")
        local panel = screen:getChildByName("panel")
        local json = ge.StudioLoader:createNode("screen.json")
        return string.format("%s %d %d %s %d %d", tolua.type(screen), screen:getChildByName("title"):getTag(),
                             panel:getChildByTag(13):getTag(), panel:getChildByTag(13):getName(),
                             json:getChildByTag(21):getPositionX(), json:getChildrenCount()))"),
              "ge.Node 11 13 button 5 2");
}

TEST_F(LuaStudioLoader, NodeLoadFunctionSeesEveryNodeBelowTheRoot)
{
    // Nodes are reported after their own children: button comes before panel, which contains it.
    // The root is handed back by createNode and never passed to the function.
    EXPECT_EQ(eval(R"(
        local seen = {}
        local screen = ge.StudioLoader:createNode("screen.csb", function(node)
          seen[#seen + 1] = node:getName()
        end)
        return table.concat(seen, ",") .. " " .. screen:getName())"),
              "title,button,panel screen");
    // A function that raises: the load goes on and the error is reported by
    // the host, not raised through the loader.
    EXPECT_EQ(eval(R"(
        local screen = ge.StudioLoader:createNode("screen.csb", function(node) error("boom") end)
        return screen:getChildrenCount())"),
              "2");
}

TEST_F(LuaStudioLoader, TimelinesAndMissingFiles)
{
    // The 20 is the animation's duration in the project. The last nil shows that a JSON layout is
    // not loaded when a node function is given, although the same file loads without one.
    EXPECT_EQ(eval(R"(
        local timeline = ge.StudioLoader:createTimeline("screen.csb")
        return string.format("%s %d %s %s %s", tolua.type(timeline), timeline:getDuration(),
                             tostring(ge.StudioLoader:createTimeline("screen.png")),
                             tostring(ge.StudioLoader:createNode("missing.csb")),
                             tostring(ge.StudioLoader:createNode("screen.json", function() end))))"),
              "ges.ActionTimeline 20 nil nil nil");
}

TEST_F(LuaStudioLoader, MisuseRaisesLuaErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ge.StudioLoader:createNode()",
         "ge.StudioLoader:createNode has wrong number of arguments: 0, was expecting 1"},
        {"ge.StudioLoader:createNode('a', 'b', 'c')", "wrong number of arguments: 3"},
        {"ge.StudioLoader:createNode('screen.csb', 5)", "invalid arguments"},
        {"ge.StudioLoader:createTimeline()", "wrong number of arguments: 0"},
    };
    for (const auto& [script, message] : cases) {
        // A script that raised nothing would return 'ran', which contains none of the messages, so
        // the search would fail.
        const std::string result = eval(std::string(script) + " return 'ran'");
        EXPECT_NE(result.find(message), std::string::npos) << script << " -> " << result;
    }
    // The count message of createNode ends at the number, after the forms it takes.
    EXPECT_EQ(eval("return ge.StudioLoader:createNode()"),
              "error: ge.StudioLoader:createNode takes (string) -> ge.Node or (string, function) -> ge.Node, not (): "
              "ge.StudioLoader:createNode has wrong number of arguments: 0, was expecting 1");
}

TEST_F(LuaStudioLoader, AFileNameThatIsNotAStringGivesNoResult)
{
    // select('#', ...) counts returned values, so 0 means that the call returned nothing at all. A
    // nil would count as 1, which is what a missing file gives: tostring in the timeline test
    // would raise without a value.
    EXPECT_EQ(eval("return string.format('%d %d %d', select('#', ge.StudioLoader:createNode({})), "
                   "select('#', ge.StudioLoader:createNode({}, function() end)), "
                   "select('#', ge.StudioLoader:createTimeline(false)))"),
              "0 0 0");
}
