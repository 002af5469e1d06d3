/*
 * Drives background loading of armature exports through the Lua binding, from the script's call to
 * its progress function and the records it then reads. Scripts run through eval, which gives back
 * a string: the chunk's result, or the error text when the call raises. The progress function is
 * not called from inside the loading call, so a test has to turn the main loop before it looks at
 * what was heard. What is loaded lives in the ArmatureDataManager singleton, which is destroyed
 * after each test so that the next one starts without a hero.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/support/MainThreadPump.h"

namespace {

class LuaArmatureData : public LuaHost {
protected:
    void SetUp() override
    {
        LuaHost::SetUp();
        lua_register_engine_modules(L);
    }
    void TearDown() override { ge::studio::ArmatureDataManager::destroyInstance(); }

    // Named after the running test, so tests that write the same file name keep apart.
    ge::test::ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

} // namespace

// A script loads an export in the background and reads its records once
// its function has heard the progress.
TEST_F(LuaArmatureData, AsynchronousLoadTellsTheScriptItsProgress)
{
    const std::string path = folder.write("hero.json", ge::test::kHeroJson);
    EXPECT_EQ(eval(R"(
        heard = {}
        ges.ArmatureDataManager:getInstance():addArmatureFileInfoAsync(")" +
                   path + R"(", function(progress) heard[#heard + 1] = progress end)
        return #heard)"),
              "0");
    // The condition is itself a script, so heard has to be a global that outlives the chunk that
    // made it.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return #heard") == "1"; }));
    // One file makes one progress call with the value 1. Display 7 is past the arm's displays and
    // comes back as nil instead of raising.
    EXPECT_EQ(eval(R"(
        local manager = ges.ArmatureDataManager:getInstance()
        local armature = manager:getArmatureData("hero")
        local arm = armature:getBoneData("arm")
        return string.format("%s %s %s %s", heard[1], tolua.type(arm), tostring(arm:getDisplayData(7)),
                             manager:getAnimationData("hero"):getMovementCount()))"),
              "1 ges.BoneData nil 1");
}

// The director's end drops a load still on its way: its function (and so
// what the function holds) is let go without a call.
TEST_F(LuaArmatureData, LoadPendingWhenTheDirectorEndsLetsItsFunctionGo)
{
    const std::string path = folder.write("hero.json", ge::test::kHeroJson);
    // The weak table does not keep progress alive, and the local ends with the chunk, so after
    // that the pending load is what holds the function.
    EXPECT_EQ(eval(R"(
        heard, probe = 0, setmetatable({}, {__mode = "v"})
        local function progress() heard = heard + 1 end
        probe[1] = progress
        ges.ArmatureDataManager:getInstance():addArmatureFileInfoAsync(")" +
                   path + R"(", progress)
        return "queued")"),
              "queued");
    // The teardown is carried out by the loop pass that follows end(), so both calls are needed
    // before looking at the probe.
    ge::Director::getInstance()->end();
    ge::Director::getInstance()->mainLoop();
    // A type of nil means the collector cleared the weak entry, which shows that no reference to
    // the function was left; 0 means it was not called on the way out.
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return string.format('%d %s', heard, type(probe[1]))"), "0 nil");
}

TEST_F(LuaArmatureData, MisusedAsynchronousLoadRaisesLuaErrors)
{
    // The count in the message leaves out self: a call with just 'a.json' is reported as 1
    // argument.
    const std::pair<const char*, const char*> cases[] = {
        {"m:addArmatureFileInfoAsync('a.json')", "wrong number of arguments: 1"},
        {"m:addArmatureFileInfoAsync('a.json', 5)", "invalid arguments"},
        {"m:addArmatureFileInfoAsync({}, function() end)", "invalid arguments"},
        {"ges.ArmatureDataManager.addArmatureFileInfoAsync(nil, 'a.json', function() end)", "invalid 'self'"},
    };
    for (const auto& [call, error] : cases) {
        const std::string result = eval(std::string("local m = ges.ArmatureDataManager:getInstance()\n") + call);
        EXPECT_NE(result.find(error), std::string::npos) << call << " -> " << result;
    }
}
