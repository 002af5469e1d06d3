/*
 * Plays armatures from Lua and checks which movement and frame events reach the script's handlers,
 * and what those handlers may do to the armature that calls them. A script loads the hero export,
 * creates the armature, sets its handlers on the animation and then plays; the movement's start is
 * heard during the play call, and later events come as the script steps the armature with update.
 * Ownership is the shared concern: an armature lives through the autorelease pool, a script's
 * retain or its parent node, and several tests drain the pool by hand to decide which of these is
 * left. Loaded data and GL programs sit in singletons that are destroyed after each test.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

namespace {

class LuaArmature : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
        path = folder.write("hero.ExportJson", ge::test::kHeroJson);
    }
    // Goes from users to what they use: first the script's global, then objects waiting in the
    // pool, then the armature data, and the program states before the programs they refer to.
    // Destroying a cache earlier would pull it from under an armature that is still alive.
    void TearDown() override
    {
        eval("armature = nil; collectgarbage()");
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        ge::studio::ArmatureDataManager::destroyInstance();
        ge::GLProgramStateCache::destroyInstance();
        ge::GLProgramCache::destroyInstance();
    }

    // Declared before path, which SetUp fills with the file written here; the folder is named
    // after the running test.
    ge::test::ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::string path;
};

} // namespace

// A script loads an export, builds its armature, plays the walk and hears
// the movement and frame events in its handlers, in order.
TEST_F(LuaArmature, AScriptPlaysAMovementAndHearsItsEvents)
{
    // The armature is in no tree, so the script holds it with retain and gives it back with
    // release. Kind 0 is heard from play itself, the body's step comes at frame 2, and kind 2
    // follows within the nine updates of 1/60 second.
    EXPECT_EQ(eval(R"(
        ges.ArmatureDataManager:getInstance():addArmatureFileInfo(")" +
                   path + R"(")
        armature = ges.Armature:create("hero")
        armature:retain()
        heard = {}
        local animation = armature:getAnimation()
        animation:setMovementEventCallFunc(function(who, kind, id)
            heard[#heard + 1] = string.format("%s %s %d %s", tolua.type(who), who:getName(), kind, id)
        end)
        animation:setFrameEventCallFunc(function(bone, name, origin, current)
            heard[#heard + 1] = string.format("%s %s %s %d %d", tolua.type(bone), bone:getName(), name, origin, current)
        end)
        animation:play("walk", 0)
        for i = 1, 9 do armature:update(1 / 60) end
        local result = table.concat(heard, "; ") .. " | " .. animation:getMovementCount() .. " " ..
                       tostring(armature:getBone("arm"):getParentBone():getName())
        armature:release()
        return result)"),
              "ges.Armature hero 0 walk; ges.Bone body step 2 2; ges.Armature hero 2 walk | 1 body");
}

TEST_F(LuaArmature, AHandlerMayDropTheArmatureItHears)
{
    // The handler replaces itself with nil, removes the bone whose event is being sent and gives
    // up the script's retain, all while update is still on the stack. The pool's reference keeps
    // the armature valid for the rest of the loop, and the count of 1 shows that the removed
    // handler is not called again.
    EXPECT_EQ(eval(R"(
        ges.ArmatureDataManager:getInstance():addArmatureFileInfo(")" +
                   path + R"(")
        armature = ges.Armature:create("hero")
        armature:retain()
        calls = 0
        armature:getAnimation():setFrameEventCallFunc(function(bone)
            calls = calls + 1
            armature:getAnimation():setFrameEventCallFunc(nil)
            armature:removeBone(bone, true)
            armature:release()
        end)
        armature:getAnimation():play("walk", 0)
        for i = 1, 3 do armature:update(1 / 60) end
        return calls)"),
              "1");
    // Lets go of the pool's reference inside the test, after the handler has already released the
    // script's, so the armature's destruction is part of what is tested.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(LuaArmature, MisusedArmatureBindingsRaiseLuaErrors)
{
    eval(std::string("ges.ArmatureDataManager:getInstance():addArmatureFileInfo('") + path + "')");
    // The first four rows expect an error text. The last three expect a quiet result: an unknown
    // name creates nil, a movement index of 99 is ignored and the script runs on, and the number 1
    // is taken as true.
    const std::pair<const char*, const char*> cases[] = {
        {"a:getAnimation():setMovementEventCallFunc()", "wrong number of arguments: 0"},
        {"a:getAnimation():setFrameEventCallFunc(1, 2)", "wrong number of arguments: 2"},
        {"a:getBone('body'):setIgnoreMovementBoneData()", "wrong number of arguments: 0"},
        {"ges.ArmatureAnimation.play(nil, 'walk')", "invalid 'self'"},
        {"return tostring(ges.Armature:create('nobody'))", "nil"},
        {"a:getAnimation():playWithIndex(99) return 'ignored'", "ignored"},
        {"a:getBone('body'):setIgnoreMovementBoneData(1) return "
         "tostring(a:getBone('body'):getIgnoreMovementBoneData())",
         "true"},
    };
    for (const auto& [call, result] : cases) {
        // The armature is created anew for each row, so a row cannot see what an earlier one set.
        const std::string got = eval(std::string("local a = ges.Armature:create('hero')\n") + call);
        EXPECT_NE(got.find(result), std::string::npos) << call << " -> " << got;
    }
}

// A second handler replaces the first (whose function is let go); nil
// removes the handler.
TEST_F(LuaArmature, ASecondHandlerReplacesTheFirst)
{
    // The first play is heard by the second handler alone, as "second 0". The second play comes
    // after the handler was set to nil and adds nothing, so a single entry is left.
    EXPECT_EQ(eval(R"(
        ges.ArmatureDataManager:getInstance():addArmatureFileInfo(")" +
                   path + R"(")
        local armature = ges.Armature:create("hero")
        local animation = armature:getAnimation()
        local heard = {}
        animation:setMovementEventCallFunc(function() heard[#heard + 1] = "first" end)
        animation:setMovementEventCallFunc(function(_, kind) heard[#heard + 1] = "second " .. kind end)
        animation:play("walk", 0)
        animation:setMovementEventCallFunc(nil)
        animation:play("walk", 0)
        return table.concat(heard, ", "))"),
              "second 0");
}

// Handlers given from a coroutine are kept like those given on the main
// thread, and called on the main thread when the events come.
TEST_F(LuaArmature, HandlersGivenInACoroutineHearTheirEvents)
{
    // The coroutine has finished by the time play is called, so its handlers cannot depend on the
    // thread that set them. Three updates are enough to reach the step at frame 2 but stop before
    // the movement's end, which leaves two events for each armature.
    EXPECT_EQ(eval(R"(
        ges.ArmatureDataManager:getInstance():addArmatureFileInfo(")" +
                   path + R"(")
        local heard = {}
        local function listen(armature, where)
            local animation = armature:getAnimation()
            animation:setMovementEventCallFunc(function(_, kind, id)
                heard[#heard + 1] = where .. " " .. kind .. ":" .. id
            end)
            animation:setFrameEventCallFunc(function(bone, name)
                heard[#heard + 1] = where .. " " .. bone:getName() .. ":" .. name
            end)
        end
        for _, where in ipairs({"main", "coroutine"}) do
            local armature = ges.Armature:create("hero")
            if where == "main" then
                listen(armature, where)
            else
                coroutine.wrap(function() listen(armature, where) end)()
            end
            armature:getAnimation():play("walk", 0)
            for i = 1, 3 do armature:update(1 / 60) end
        end
        return table.concat(heard, ", "))"),
              "main 0:walk, main body:step, coroutine 0:walk, coroutine body:step");
}

// A list of movements starts its first movement at once, and the movement's
// start reaches the script before the list's call returns. The handler
// takes the armature away (out of its holder, the holder out of the tree,
// or the whole tree cleared: the tree was its only owner) or rebuilds it,
// which lets its player go: the list's call ends without touching either.
TEST_F(LuaArmature, AMovementHandlerMayTakeAwayTheArmatureWhoseListStartsIt)
{
    // Each ending is pasted into the handler's source and reaches its objects through the globals
    // armature, holder and root. The script literals around them use single quotes.
    const char* const endings[] = {
        "armature:removeFromParent()",
        "holder:removeFromParent()",
        "root:removeAllChildren()",
        "armature:init('hero')",
    };
    // Name 'walk' and index 0 are the same movement, so both starts must be heard as "0 walk".
    const char* const starts[] = {"playWithNames({'walk'}, 0, false)", "playWithIndexes({0}, 0, true)"};
    // The root has no parent, so the script's retain keeps it through the pool drains of all the
    // cases; the matching release is at the end.
    ASSERT_EQ(eval("ges.ArmatureDataManager:getInstance():addArmatureFileInfo('" + path +
                   "') root = ge.Node:create() root:retain() return true"),
              "true");
    for (const char* ending : endings) {
        for (const char* start : starts) {
            SCOPED_TRACE(std::string(start) + " then " + ending);
            // The kind == 0 guard limits the ending to the movement's start; a later event would
            // be logged without running it again.
            ASSERT_EQ(eval(std::string(R"(
                heard = {}
                holder = ge.Node:create()
                root:addChild(holder)
                armature = ges.Armature:create('hero')
                holder:addChild(armature)
                armature:getAnimation():setMovementEventCallFunc(function(_, kind, id)
                    heard[#heard + 1] = kind .. ' ' .. id
                    if kind == 0 then )") +
                           ending + R"( end
                end)
                return true)"),
                      "true");
            ge::PoolManager::getInstance()->getCurrentPool()->clear(); // the tree owns the armature
            // The garbage collection runs right after the list call returns, while the armature
            // may already be gone; the log must hold the start once and nothing more.
            EXPECT_EQ(eval(std::string("armature:getAnimation():") + start +
                           " collectgarbage() return table.concat(heard, ',')"),
                      "0 walk");
            // Some endings leave the holder or the rebuilt armature in the tree, so the root is
            // emptied and the globals cleared before the next case builds its own.
            eval("root:removeAllChildren() holder, armature = nil, nil collectgarbage()");
            ge::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
    eval("root:release() root = nil");
}
