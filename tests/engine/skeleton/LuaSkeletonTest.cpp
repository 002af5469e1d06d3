// sk.SkeletonAnimation from scripts: creation, the four handlers and their
// tables, the chaining and blend forms, misuse, and handlers that remove the node.
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/skeleton/LuaSkeletonAnimation.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/engine/skeleton/SkeletonFiles.h"
#include "tests/support/LuaEval.h"

#include <lua.hpp>
#include <tolua++.h>

#include <string>

namespace {

// Runs Lua snippets against the script binding of the skeleton node on a live GL scene and
// compares the text they return. State passes between snippets through Lua globals: SetUp stores
// the file paths and the scene, kMakeHero adds the node and the list its handlers write to, and
// later snippets of the same test read them. Where script can't see enough, hero() fetches the C++
// node behind the global, so kMakeHero has to run first.
class LuaSkeleton : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for again before anything here uses the engine.
        if (IsSkipped())
            return;
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // The engine is reached through getInstance, so its Lua state may already hold the modules
        // from an earlier test; they are registered only while sk is still nil.
        if (eval("return sk == nil") == "true")
            lua_register_engine_modules(stack->getLuaState());
        // Globals, because a local would end with this snippet and later ones need the values.
        eval("hero_json = '" + skeleton_test::heroJson() + "' hero_atlas = '" + skeleton_test::heroAtlas() +
             "' scene = ge.Director:getInstance():getRunningScene() return true");
    }

    // Results come back as text, so booleans and numbers are compared as "true" or "0", and a
    // raised error is checked by searching the returned string for its message.
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    // The skeleton the script keeps in the global "hero".
    LuaSkeletonAnimation* hero()
    {
        lua_State* L = stack->getLuaState();
        lua_getglobal(L, "hero");
        // The cast checks nothing: the global must hold a skeleton node made by the script.
        auto* node = static_cast<LuaSkeletonAnimation*>(tolua_tousertype(L, -1, nullptr));
        // Balances the push above. The pointer stays usable because the node is held by its
        // owners, not by this stack slot.
        lua_pop(L, 1);
        return node;
    }

    ge::LuaStack* stack = nullptr;
};

// One closure serves all four types and flattens each table into a line, with the event fields
// added only when eventData is there. "event 0 wave 0 hit 0 1.5 boom" reads as type, track,
// animation, loop count, then the event's name, int, float and string.
const char* const kMakeHero = R"(
    hero = sk.SkeletonAnimation:create(hero_json, hero_atlas)
    scene:addChild(hero)
    heard = {}
    local function record(t)
        local line = t.type .. " " .. t.trackIndex .. " " .. t.animation .. " " .. t.loopCount
        if t.eventData then
            local e = t.eventData
            line = line .. " " .. e.name .. " " .. e.intValue .. " " .. e.floatValue .. " " .. e.stringValue
        end
        heard[#heard + 1] = line
    end
    for type = 0, 3 do hero:registerSkeletonEventHandler(record, type) end
)";

} // namespace

TEST_F(LuaSkeleton, HandlersReceiveTheirTables)
{
    ASSERT_EQ(eval(std::string(kMakeHero) + "return tolua.type(hero)"), "sk.SkeletonAnimation");
    EXPECT_EQ(eval("return tolua.type(hero:setAnimation(0, 'wave', false))"), "sk.SkeletonAnimation");
    // Two steps of 0.3 carry the non-looping wave past its event and to its end, which gives the
    // event and complete lines.
    hero()->update(0.3f);
    hero()->update(0.3f);
    // Clearing the tracks is what raises end. Its table has an empty animation name and a zero
    // loop count, hence the two spaces in "end 0  0".
    EXPECT_EQ(eval("hero:clearTracks() return table.concat(heard, '|')"),
              "start 0 wave 0|event 0 wave 0 hit 0 1.5 boom|complete 0 wave 1|end 0  0");
}

TEST_F(LuaSkeleton, UnregisteringAnUnknownTypeRemovesTheStartHandler)
{
    eval(kMakeHero);
    // Type 7 takes away the start handler and type 1 the end handler. No update runs, so start and
    // end are the only notifications these calls could raise, and a count of 0 shows both are
    // gone.
    EXPECT_EQ(eval("hero:unregisterSkeletonEventHandler(7) hero:unregisterSkeletonEventHandler(1)"
                   " hero:setAnimation(0, 'walk', true) hero:clearTracks() return #heard"),
              "0");
    // Registering again replaces; an unknown type is refused and registers nothing.
    EXPECT_NE(eval("hero:registerSkeletonEventHandler(function() heard[#heard + 1] = 'never' end, 9)")
                  .find("argument #2 is 'number'; event type (0 start, 1 end, 2 complete, 3 event) expected"),
              std::string::npos);
    // The list was still empty, so "again" alone shows that the refused function was not stored
    // under any type heard here.
    EXPECT_EQ(eval("hero:registerSkeletonEventHandler(function() heard[#heard + 1] = 'again' end, 0)"
                   " hero:setAnimation(0, 'walk', true) return table.concat(heard, '|')"),
              "again");
}

TEST_F(LuaSkeleton, ChainingAndBlendForms)
{
    eval(kMakeHero);
    EXPECT_EQ(eval("return hero:setAnimation(0, 'walk', true):addAnimation(0, 'wave', false, 0.5) == hero"), "true");
    // The delay may be left out.
    EXPECT_EQ(eval("return hero:addAnimation(1, 'wave', false) == hero"), "true");
    // A loop flag that is not a boolean: nothing back, nothing queued.
    EXPECT_EQ(eval("return select('#', hero:addAnimation(2, 'walk', 1))"), "0");
    // No other call here touches track 2, so an empty track means the refused call queued nothing.
    EXPECT_EQ(hero()->getAnimationState()->getCurrent(2), nullptr);
    // An unknown name is logged by the node and the receiver still comes back.
    EXPECT_EQ(eval("return hero:setAnimation(0, 'fly', true) == hero"), "true");

    EXPECT_EQ(eval("hero:setBlendFunc(770, 1) local b = hero:getBlendFunc() return b.src .. ',' .. b.dst"), "770,1");
    EXPECT_EQ(
        eval("hero:setBlendFunc({src = 1, dst = 771}) local b = hero:getBlendFunc() return b.src .. ',' .. b.dst"),
        "1,771");
    // A source that is not a number raises no error and leaves the pair set just before.
    EXPECT_EQ(eval("hero:setBlendFunc('x', 2) local b = hero:getBlendFunc() return b.src .. ',' .. b.dst"), "1,771");
}

TEST_F(LuaSkeleton, MisuseRaisesErrors)
{
    eval(kMakeHero);
    EXPECT_NE(eval("hero:registerSkeletonEventHandler(5, 0)").find("argument #2"), std::string::npos);
    // The messages name the binding's inner functions rather than the script names:
    // unregisterScriptHandler here, createWithFile for create below.
    EXPECT_NE(eval("hero:unregisterSkeletonEventHandler('start')").find("unregisterScriptHandler"), std::string::npos);
    EXPECT_NE(eval("sk.SkeletonAnimation:create(hero_json)")
                  .find("'createWithFile' function of SkeletonAnimation has wrong number of arguments: 1"),
              std::string::npos);
    // The receiver is not counted: a track and a name make 2.
    EXPECT_NE(eval("hero:setAnimation(0, 'walk')").find("setAnimation has wrong number of arguments: 2"),
              std::string::npos);
    EXPECT_NE(eval("hero:addAnimation(0)").find("addAnimation has wrong number of arguments: 1"), std::string::npos);
    // A missing file gives nil instead of an error; tostring makes that visible as text.
    EXPECT_EQ(eval("return tostring(sk.SkeletonAnimation:create('absent.json', hero_atlas))"), "nil");
    EXPECT_NE(eval("sk.SkeletonAnimation:create({}, hero_atlas)").find("invalid arguments"), std::string::npos);
    // A loaded node keeps its skeleton.
    EXPECT_EQ(eval("return hero:initWithFile(hero_json, hero_atlas, 1)"), "false");
}

TEST_F(LuaSkeleton, HandlerThatRemovesTheNodeIsSafeAndDestructionReleasesHandlers)
{
    eval(kMakeHero);
    LuaSkeletonAnimation* node = hero();
    ASSERT_NE(node, nullptr);
    using Kind = ge::ScriptHandlerMgr::HandlerType;
    ge::ScriptHandlerMgr* handlers = ge::ScriptHandlerMgr::getInstance();
    // A handler id of 0 means that none is registered for the node.
    EXPECT_NE(handlers->getObjectHandler(node, Kind::EVENT_SKELETON_ANIMATION_COMPLETE), 0);
    // Takes the place of the complete handler from kMakeHero. It records first and removes the
    // node afterwards.
    EXPECT_EQ(eval("hero:registerSkeletonEventHandler(function(t) heard[#heard + 1] = t.type"
                   " hero:removeFromParent() end, 2)"
                   " hero:setAnimation(0, 'wave', false) return true"),
              "true");
    ge::PoolManager::getInstance()->getCurrentPool()->clear(); // only the scene holds it now
    // The start handler's id tells whether the node still lives. It is looked up before each
    // update, so the loop stops without calling into a destroyed node; from then on the pointer
    // serves only as a lookup key.
    for (int i = 0; i < 4 && handlers->getObjectHandler(node, Kind::EVENT_SKELETON_ANIMATION_START) != 0; ++i) {
        node->update(0.3f);
    }
    // Gone with its handlers, from inside its own complete notification.
    EXPECT_EQ(handlers->getObjectHandler(node, Kind::EVENT_SKELETON_ANIMATION_START), 0);
    // The list belongs to Lua and outlives the node. With complete as its last entry, the
    // destruction reported no end.
    EXPECT_EQ(eval("return heard[#heard]"), "complete");
    frame();
}
