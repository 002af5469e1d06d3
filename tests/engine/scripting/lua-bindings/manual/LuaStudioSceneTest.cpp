// A script loads a studio scene with ges.SceneReader, reads its components,
// hears each component entry through the reader's target, and receives the
// scene's triggers as JSON text that it turns into its own event handlers.
#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

namespace {

class LuaStudioScene : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        // The trigger test needs its custom event delivered to a script's listener, so the
        // director's dispatcher is switched on whatever state it was left in.
        ge::Director::getInstance()->getEventDispatcher()->setEnabled(true);
        // The scene's attribute component names this file as its data, and the script later reads
        // hp from it.
        write("lua-stats.json", R"({"hp": 12})");
        // One object, tagged 10, carries two components of known classes and one, GEMystery, that
        // yields no component. The trigger ties event 42 to an action whose door is 3; both
        // numbers come back in the script's result.
        write("lua-scene.json", R"({
          "classname": "GENode", "name": "level",
          "gameobjects": [{"classname": "GENode", "name": "hero", "objecttag": 10,
            "components": [
              {"classname": "GEComAttribute", "name": "stats",
               "fileData": {"path": "lua-stats.json", "resourceType": 0}},
              {"classname": "GEComController"},
              {"classname": "GEMystery"}]}],
          "Triggers": [{"id": 1, "conditions": [], "actions": [{"classname": "OpenDoor",
                        "dataitems": [{"key": "door", "value": 3}]}], "events": [{"id": 42}]}]
        })");
    }
    void TearDown() override
    {
        // The hook is a global function, so it would outlive its test and be called for the
        // triggers of the next scene loaded.
        eval("__onParseConfig = nil");
        ge::studio::SceneReader::destroyInstance();
        // Objects the scripts created are autoreleased; clearing the pool lets go of them now, not
        // in a later test.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

} // namespace

TEST_F(LuaStudioScene, ScriptLoadsASceneAndRunsItsTriggers)
{
    // The patterns match JSON without spaces, although the file has them, so they depend on the
    // reader handing over compact text with its keys in this order. The captured event is the
    // string "42", which serves as the listener's event name and is what the script dispatches
    // later; the listener then records door "3". The target function is called for GEMystery too,
    // with nil, hence the third entry in `seen`. The hook runs during the load, before the
    // dispatch.
    EXPECT_EQ(eval(R"(
        local opened = {}
        local kinds = {}
        __onParseConfig = function(kind, text)
          kinds[#kinds + 1] = kind
          -- A trigger the scripts implement: its event opens the door its action names.
          local event = text:match('"events":%[{"id":(%d+)}%]')
          local door = text:match('"key":"door","value":(%d+)')
          local listener = ge.EventListenerCustom:create(event, function()
            opened[#opened + 1] = door
          end)
          ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)
        end
        local reader = ges.SceneReader:getInstance()
        local seen = {}
        reader:setTarget(function(component)
          seen[#seen + 1] = component and tolua.type(component) or "nil"
        end)
        local level = reader:createNodeWithSceneFile("lua-scene.json")
        local hero = reader:getNodeByTag(10)
        local stats = hero:getComponent("stats")
        ge.Director:getInstance():getEventDispatcher():dispatchCustomEvent("42")
        reader:setTarget(nil)
        return string.format("%s %s %d %s | %s | %s", level:getName(), hero:getName(), stats:getInt("hp"),
                             tolua.type(hero:getComponent("GEComController")), table.concat(seen, ","),
                             table.concat(kinds, ",") .. " opened " .. table.concat(opened, ",")))"),
              "level hero 12 ges.ComController | ges.ComAttribute,ges.ComController,nil | 1 opened 3");
}

TEST_F(LuaStudioScene, AScriptMayEndTheReaderWhileItReads)
{
    // Three equal components give the target three calls: one to destroy the reader in, and two to
    // show that the read carries on.
    write("lua-three.json", R"({"classname": "GENode", "name": "root", "components": [
        {"classname": "GEComController"}, {"classname": "GEComController"}, {"classname": "GEComController"}]})");
    write("lua-triggered.json", R"({"classname": "GENode", "name": "root", "Triggers": [{"id": 1}]})");
    // From the target, then from the trigger hand-over: the reader finishes
    // the read it is in (its handle still answers), then goes.
    EXPECT_EQ(eval(R"(
        local calls = 0
        local reader = ges.SceneReader:getInstance()
        local aliveInTarget
        reader:setTarget(function()
          calls = calls + 1
          if calls == 1 then
            ges.SceneReader:destroyInstance()
            aliveInTarget = pcall(reader.getNodeByTag, reader, 1)
          end
        end)
        local first = reader:createNodeWithSceneFile("lua-three.json")
        local gone = not pcall(reader.getNodeByTag, reader, 1)
        local again = ges.SceneReader:getInstance()
        local aliveInTrigger
        __onParseConfig = function()
          ges.SceneReader:destroyInstance()
          aliveInTrigger = pcall(again.getNodeByTag, again, 1)
          return true
        end
        local second = again:createNodeWithSceneFile("lua-triggered.json")
        return string.format("%s %d %s %s | %s %s %s", first:getName(), calls, tostring(aliveInTarget),
                             tostring(gone), second:getName(), tostring(aliveInTrigger),
                             tostring(not pcall(again.getNodeByTag, again, 1))))"),
              "root 3 true true | root true true");
}

TEST_F(LuaStudioScene, MisuseRaisesLuaErrors)
{
    // Calling the methods unbound through pcall lets the script pass the reader as self and leave
    // out the argument. The number 5 is refused, whereas nil is accepted as a way to clear the
    // target. An absent scene file gives nil, not an error.
    EXPECT_EQ(eval(R"(
        local reader = ges.SceneReader:getInstance()
        local ok1, e1 = pcall(reader.setTarget, reader, 5)
        local ok2, e2 = pcall(reader.setTarget, reader)
        local missing = reader:createNodeWithSceneFile("lua-absent.json")
        return string.format("%s %s %s %s %s %s", tostring(ok1), tostring(e1:find("invalid arguments") ~= nil),
                             tostring(ok2), tostring(e2:find("wrong number of arguments") ~= nil),
                             tostring(missing), ges.SceneReader:sceneReaderVersion()))"),
              "false true false true nil 1.0.0.0");
}

// A script's handle on a destroyed reader raises an error instead of reaching freed memory.
TEST_F(LuaStudioScene, AHandleOnADestroyedReaderIsRefused)
{
    // The handle is kept in a global because a local would end with this eval, and the reader has
    // to be destroyed from C++ between the two scripts.
    EXPECT_EQ(eval(R"(
        _G.oldReader = ges.SceneReader:getInstance()
        return "kept")"),
              "kept");
    ge::studio::SceneReader::destroyInstance();
    // The closure puts both the method lookup and the call under pcall, so an error from either is
    // caught. The global is cleared before returning so that the stale handle does not stay
    // around.
    EXPECT_NE(eval(R"(
        local ok, e = pcall(function() return _G.oldReader:getAttachComponentType() end)
        _G.oldReader = nil
        return tostring(ok) .. " " .. tostring(e))")
                  .find("false invalid 'self'"),
              std::string::npos);
}
