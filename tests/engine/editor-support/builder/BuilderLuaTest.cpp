// A script loads a document through the proxy, finds its nodes by tag and by
// outlet name, binds its callbacks and keyframe callbacks to Lua functions,
// and plays its timeline.

#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/MenuItem.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;
using namespace ge::test::builder;

// Runs scripts against the shared Lua engine, with a scratch folder on the search path so that
// documents load by bare name. The engine and the search paths outlive a single test, so TearDown
// puts the paths back and releases the node a script left in the global "keep".
class BuilderLua : public BuilderFixture {
protected:
    void SetUp() override
    {
        BuilderFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the engine is used.
        if (IsSkipped())
            return;
        ScriptEngineRegistry::getInstance()->setScriptEngine(LuaEngine::getInstance());
        // Saved before the scratch folder is added, so that TearDown can restore the list as it
        // was.
        searchPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(folder.path(), true);
        stack = LuaEngine::getInstance()->getLuaStack();
        // The Lua state is shared between tests, so the modules are registered only if an earlier
        // test has not done it.
        if (eval("return ge.BuilderProxy == nil") == "true")
            lua_register_engine_modules(stack->getLuaState());
    }
    void TearDown() override
    {
        // Releases the loaded root even when a script stopped halfway at a failed assert; if
        // nothing was kept, this does nothing.
        eval("if keep then keep:release() end keep = nil return true");
        FileUtils::getInstance()->setSearchPaths(searchPaths);
        BuilderFixture::TearDown();
    }
    // Returns the result of the script as text. A Lua error also comes back as text, starting with
    // "error", so tests compare strings in both cases.
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    ge::test::ScratchFolder folder{"builder-lua"};
    LuaStack* stack = nullptr;
    std::vector<std::string> searchPaths;
};

TEST_F(BuilderLua, AScriptLoadsFindsAndBindsADocument)
{
    Document d;
    d.scriptControlled = true;
    d.sequences = {sequence("beat", 0, 1)};
    // The key lies at 0.25 seconds. Its target 1 and its name come back to the script joined as
    // "1:onBeat".
    d.sequences[0].callbacks = {CallbackKey{0.25f, "onBeat", 1}};
    NodeRecord hero = node("GESprite", {integer(kInteger, "tag", 7)});
    // Target 2 puts a name in the owner's lists, which the script asks the reader for. Target 1,
    // used for the title, puts it in the document's lists, which the animation manager returns.
    hero.memberTarget = 2;
    hero.memberName = "hero";
    NodeRecord title = node("GELabelTTF", {text(kText, "string", "Title")});
    title.memberTarget = 1;
    title.memberName = "title";
    // The order matters: the script expects the title as the second child, counting from 1 as Lua
    // does.
    d.root =
        node("GELayer", {}, {hero, title, node("GEMenu", {}, {node("GEMenuItemImage", {menuCallback("onPlay", 2)})})});
    folder.write("screen.gebi", encode(d));

    // The root and the proxy are retained because they must outlive this script and the frames
    // stepped after it. "presses" and "beats" are globals so that a later script can read them.
    // The root joins the running scene so that its timeline advances. The result holds one press,
    // the name of the keyframe callback and the running sequence.
    ASSERT_EQ(eval(R"(
        proxy = ge.BuilderProxy:create()
        proxy:retain()
        local reader = proxy:createBuilderReader()
        keep = proxy:readBuilderFromFile("screen", reader)
        keep:retain()
        local root = keep
        local byTag = root:getChildByTag(7)
        local names, nodes = reader:getOwnerOutletNames(), reader:getOwnerOutletNodes()
        assert(names[1] == "hero" and nodes[1] == byTag, "outlet by name")
        assert(proxy:getNodeTypeName(byTag) == "ge.Sprite")
        assert(proxy:getNodeTypeName(root) == "ge.Layer")
        local player = root:getUserObject()
        assert(player:getDocumentOutletNames()[1] == "title")
        local titleNode = player:getDocumentOutletNodes()[1]
        assert(titleNode == root:getChildren()[2] and proxy:getNodeTypeName(titleNode) == "ge.Label")
        presses = 0
        local callbacks, targets = reader:getOwnerCallbackNames(), reader:getOwnerCallbackNodes()
        assert(callbacks[1] == "onPlay")
        proxy:setCallback(targets[1], function() presses = presses + 1 end)
        targets[1]:activate()
        beats = 0
        local keys = player:getKeyframeCallbacks()
        player:setCallFuncForLuaCallbackNamed(ge.CallFunc:create(function() beats = beats + 1 end), keys[1])
        player:runAnimationsForSequenceNamed("beat")
        ge.Director:getInstance():getRunningScene():addChild(root)
        return presses .. " " .. keys[1] .. " " .. tostring(player:getRunningSequenceName())
    )"),
              "1 1:onBeat beat");
    // Half a second passes the key at 0.25 but not the end of the sequence at 1, so the callback
    // runs exactly once.
    step(0.5f);
    EXPECT_EQ(eval("return beats"), "1");
    // Takes the node out of the scene; the reference in "keep" is left for TearDown.
    EXPECT_EQ(eval("keep:removeFromParent() proxy:release() proxy = nil return true"), "true");
}

// Separates two kinds of misuse: a wrong number of arguments or a wrong object raises a Lua error,
// while a missing file or a nil node gives nil or is ignored.
TEST_F(BuilderLua, MisuseGivesLuaErrorsAndNils)
{
    EXPECT_NE(eval("return ge.BuilderProxy:create(1)").find("wrong number of arguments: 1, was expecting 0"),
              std::string::npos);
    // Reaching "ok" shows that none of these calls raised an error, including the callback set on
    // nil.
    EXPECT_EQ(eval(R"(
        local proxy = ge.BuilderProxy:create()
        local reader = proxy:createBuilderReader()
        assert(proxy:readBuilderFromFile("missing", reader) == nil)
        assert(proxy:readBuilderFromFile("", reader) == nil)
        assert(reader:load("missing") == nil)
        assert(proxy:getNodeTypeName(nil) == nil)
        assert(proxy:getNodeTypeName(ge.Node:create()) == "No Support")
        proxy:setCallback(nil, function() end)
        return "ok"
    )"),
              "ok");
    EXPECT_NE(eval("local p = ge.BuilderProxy:create() return p:readBuilderFromFile('x')").find("wrong number"),
              std::string::npos);
    EXPECT_NE(eval("local p = ge.BuilderProxy:create() return p:setCallback()").find("wrong number"),
              std::string::npos);
    // Called with a dot, so the plain node takes the place of the proxy and its type is what gets
    // rejected.
    EXPECT_NE(eval("return ge.BuilderProxy.createBuilderReader(ge.Node:create())").find("error"), std::string::npos);
    // The count messages of load and setCallFuncForLuaCallbackNamed end with a bare line feed.
    EXPECT_EQ(
        eval("local reader = ge.BuilderProxy:create():createBuilderReader() return reader:load()"),
        "error: ge.BuilderReader:load takes (string) -> ge.Node or (string, ge.Ref) -> ge.Node or (string, ge.Ref, "
        "Size) -> ge.Node, not (): ge.BuilderReader:load has wrong number of arguments: 0, was expecting 1\n");
    EXPECT_EQ(eval("local reader = ge.BuilderProxy:create():createBuilderReader() "
                   "return reader:getAnimationManager():setCallFuncForLuaCallbackNamed()"),
              "error: ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed takes (ge.CallFunc, string) -> nil, "
              "not (): ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed has wrong number of arguments: 0, "
              "was expecting 2\n");
}
