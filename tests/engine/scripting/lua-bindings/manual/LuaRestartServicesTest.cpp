// The engine's services across a script's restart of the director and a
// script's unscheduleAll: sounds still finish, pictures still load, and the
// loads a restart drops are answered once with nil after it, never inside it.
#include "engine/audio/AudioEngine.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/FrameClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class LuaRestartServices : public LuaViewFixture {
protected:
    LuaRestartServices() : LuaViewFixture("restart") {}

    void SetUp() override
    {
        LuaViewFixture::SetUp();
        if (IsSkipped())
            return;
        lua_register_engine_modules(stack->getLuaState());
        // Full paths throughout: a restart makes new file utilities, without
        // the search paths of the old ones.
        for (const char* name : {"a.png", "b.png", "c.png"})
            ASSERT_TRUE(model_fixtures::writeSolidPng(folder.file(name), 0, 128, 255));
        model_fixtures::writeFile(folder.file("cube.c3t"), model_fixtures::cubeC3t());
        eval("dir = '" + folder.file("") + "' return true");
    }

    // What a script does to the engine's timers, as the script would.
    void upset(const std::string& way)
    {
        if (way == "restart") {
            ASSERT_EQ(eval("ge.Director:getInstance():restart() return true"), "true");
            director->mainLoop();
        } else {
            ASSERT_EQ(eval("ge.Director:getInstance():getScheduler():unscheduleAll() return true"), "true");
        }
    }

    void TearDown() override
    {
        ge::LuaEngine::getInstance()->setGameStart(nullptr);
        ge::studio::ArmatureDataManager::destroyInstance();
        LuaViewFixture::TearDown();
    }

    // Whether the model files asked for so far have been read and their
    // completions queued: a task behind them on the same worker has begun.
    static bool modelReadQueued()
    {
        auto behind = std::make_shared<std::atomic<bool>>(false);
        ge::AsyncTaskPool::getInstance()->enqueue(ge::AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                                  [behind] { *behind = true; });
        const auto end = std::chrono::steady_clock::now() + ge::test::kHangBound;
        while (!*behind && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return *behind;
    }

    // Runs what the director's restart asked for: the reset on this tick,
    // the first frame after it on the next.
    void restartAndStep()
    {
        director->mainLoop();
        ge::test::stepFrame(0.016f);
    }

    ge::test::ScratchFolder folder{"restart"};
};

class LuaRestartSounds : public LuaRestartServices {
protected:
    void SetUp() override
    {
        LuaRestartServices::SetUp();
        if (IsSkipped())
            return;
        // An audio engine an earlier test of the program left running keeps
        // the device open, and the loopback is chosen only before it opens.
        ge::experimental::AudioEngine::end();
        ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
        ASSERT_TRUE(ge::test::writeToneWav(folder.file("long.wav"), 44100, 1, 2.0));
        ASSERT_TRUE(ge::test::writeToneWav(folder.file("short.wav"), 44100, 1, 0.1));
    }
    void TearDown() override
    {
        ge::experimental::AudioEngine::end();
        ge::host::AudioOutput::useDefaultDevice();
        LuaRestartServices::TearDown();
    }
};

const char* const kWays[] = {"unscheduleAll", "restart"};

} // namespace

// A 2 s sound plays across the upset; a 0.1 s one started after it, with its
// finish callback: both callbacks run once and both players are reaped.
TEST_F(LuaRestartSounds, SoundsFinishAfterARestartAndAfterUnscheduleAll)
{
    for (const std::string way : kWays) {
        SCOPED_TRACE(way);
        ASSERT_EQ(eval(R"(
            finished = {}
            long = geexp.AudioEngine:play2d(dir .. 'long.wav')
            geexp.AudioEngine:setFinishCallback(long, function() finished[#finished + 1] = 'long' end)
            return long >= 0)"),
                  "true");
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return geexp.AudioEngine:getState(long)") == "1"; }));
        upset(way);
        ASSERT_EQ(eval(R"(
            short = geexp.AudioEngine:play2d(dir .. 'short.wav')
            geexp.AudioEngine:setFinishCallback(short, function() finished[#finished + 1] = 'short' end)
            return short >= 0)"),
                  "true");
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return geexp.AudioEngine:getState(short)") == "1"; }));
        // Past the end of both.
        ge::test::renderLeft(44100 * 2 + 4410);
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return #finished") == "2"; }));
        ge::test::stepScheduler(0.2);
        EXPECT_EQ(eval("return table.concat(finished, ',')"), "short,long");
        // Reaped: the ids are no longer known.
        EXPECT_EQ(eval("return geexp.AudioEngine:getState(long) .. ',' .. geexp.AudioEngine:getState(short)"), "-1,-1");
    }
}

// Nothing else played after the upset: the sound playing across it still
// finishes and is reaped.
TEST_F(LuaRestartSounds, ASoundPlayingAcrossTheUpsetFinishesOnItsOwn)
{
    for (const std::string way : kWays) {
        SCOPED_TRACE(way);
        ASSERT_EQ(eval(R"(
            finished = 0
            long = geexp.AudioEngine:play2d(dir .. 'long.wav')
            geexp.AudioEngine:setFinishCallback(long, function() finished = finished + 1 end)
            return long >= 0)"),
                  "true");
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return geexp.AudioEngine:getState(long)") == "1"; }));
        upset(way);
        ge::test::renderLeft(44100 * 2 + 4410);
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return finished") == "1"; }));
        ge::test::stepScheduler(0.2);
        EXPECT_EQ(eval("return finished .. ',' .. geexp.AudioEngine:getState(long)"), "1,-1");
    }
}

// A sound that starts just before a restart: its start report, handed to
// the main thread before the restart, still comes after it.
TEST_F(LuaRestartSounds, ASoundStartedJustBeforeARestartReportsPlayingAfterIt)
{
    ASSERT_EQ(eval("long = geexp.AudioEngine:play2d(dir .. 'long.wav') return geexp.AudioEngine:getState(long)"), "0");
    // Heard, it has started, and its report waits: the scheduler has not turned since.
    const auto end = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (ge::test::peak(ge::test::renderLeft(441)) == 0.0f && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(eval("ge.Director:getInstance():restart() return geexp.AudioEngine:getState(long)"), "0");
    restartAndStep();
    EXPECT_EQ(eval("return geexp.AudioEngine:getState(long)"), "1");
}

// A picture load on its way when a script removes every timer, and nothing
// asked for after it: it still arrives.
TEST_F(LuaRestartServices, APictureLoadPendingAtUnscheduleAllArrivesOnItsOwn)
{
    ASSERT_EQ(eval(R"(
        got = {}
        local cache = ge.Director:getInstance():getTextureCache()
        cache:removeAllTextures()
        cache:addImageAsync(dir .. 'a.png', function(t) got[#got + 1] = tolua.type(t) end)
        return cache:getPendingCount())"),
              "1");
    upset("unscheduleAll");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return #got") == "1"; }));
    EXPECT_EQ(eval("return got[1] .. ' ' .. ge.Director:getInstance():getTextureCache():getPendingCount()"),
              "ge.Texture2D 0");
}

// A picture load pending at the upset, and one asked for after it: both are
// answered with their textures.
TEST_F(LuaRestartServices, PicturesLoadAfterARestartAndAfterUnscheduleAll)
{
    for (const std::string way : kWays) {
        SCOPED_TRACE(way);
        ASSERT_EQ(eval(R"(
            got = {}
            local cache = ge.Director:getInstance():getTextureCache()
            cache:removeAllTextures()
            cache:addImageAsync(dir .. 'a.png', function(t) got[#got + 1] = tolua.type(t) end)
            return cache:getPendingCount())"),
                  "1");
        upset(way);
        ASSERT_EQ(eval(R"(
            ge.Director:getInstance():getTextureCache():addImageAsync(dir .. 'b.png', function(t)
              got[#got + 1] = tolua.type(t)
            end)
            return true)"),
                  "true");
        ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return #got") == "2"; }));
        // A restart drops the first load (nil, on the frame after it); unscheduleAll only delays it.
        EXPECT_EQ(eval("return table.concat(got, ',')"),
                  way == "restart" ? "nil,ge.Texture2D" : "ge.Texture2D,ge.Texture2D");
        EXPECT_EQ(eval("return ge.Director:getInstance():getTextureCache():getPendingCount()"), "0");
    }
}

// Eight pictures still loading and a model whose file was read, just before
// a restart: no handler runs inside it; on the frame after it the model
// arrives and each picture's handler runs once with nil, one line says so,
// and nothing is left pending.
TEST_F(LuaRestartServices, LoadsPendingAtARestartAreAnsweredOnceWithNil)
{
    const LogCapture log;
    ASSERT_EQ(eval(R"(
        answers = {}
        local cache = ge.Director:getInstance():getTextureCache()
        for i = 1, 8 do
          local name = dir .. ({'a.png', 'b.png', 'c.png'})[i % 3 + 1]
          cache:addImageAsync(name, function(t) answers[#answers + 1] = tostring(t) end)
        end
        ge.Sprite3D:createAsync(dir .. 'cube.c3t', function(s) answers[#answers + 1] = 'model ' .. tolua.type(s) end)
        return cache:getPendingCount())"),
              "8");
    ASSERT_TRUE(modelReadQueued());
    ASSERT_EQ(eval("ge.Director:getInstance():restart() return #answers"), "0");
    director->mainLoop();
    EXPECT_EQ(eval("return #answers"), "0") << "nothing is called inside the reset";
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "9");
    EXPECT_EQ(eval("return table.concat(answers, ',')"), "model ge.Sprite3D,nil,nil,nil,nil,nil,nil,nil,nil");
    EXPECT_TRUE(log.contains("8 pending loads dropped: the director restarted; their handlers get nil"));
    EXPECT_EQ(eval("return ge.Director:getInstance():getTextureCache():getPendingCount()"), "0");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "9") << "answered once";
}

// A script's waitForQuit with loads queued: each is answered once with nil
// on the next update, the line says why, and nothing stays pending.
TEST_F(LuaRestartServices, LoadsQueuedAtWaitForQuitAreAnsweredOnceWithNil)
{
    const LogCapture log;
    ASSERT_EQ(eval(R"(
        answers = {}
        local cache = ge.Director:getInstance():getTextureCache()
        for i = 1, 8 do
          cache:addImageAsync(dir .. ({'a.png', 'b.png', 'c.png'})[i % 3 + 1], function(t)
            answers[#answers + 1] = tostring(t)
          end)
        end
        cache:waitForQuit()
        return #answers .. ' ' .. cache:getPendingCount())"),
              "0 0");
    EXPECT_TRUE(log.contains("8 pending loads dropped: the texture loader quit; their handlers get nil"));
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return table.concat(answers, ',')"), "nil,nil,nil,nil,nil,nil,nil,nil");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "8");
}

// The first load's handler calls waitForQuit while two loads are pending:
// those two are answered once with nil, and nothing stays pending.
TEST_F(LuaRestartServices, AHandlerThatQuitsTheLoaderLeavesNothingPending)
{
    ASSERT_EQ(eval(R"(
        answers = {}
        local cache = ge.Director:getInstance():getTextureCache()
        for _, name in ipairs({'a.png', 'b.png', 'c.png'}) do
          cache:addImageAsync(dir .. name, function(t)
            answers[#answers + 1] = tolua.type(t)
            if #answers == 1 then cache:waitForQuit() end
          end)
        end
        return cache:getPendingCount())"),
              "3");
    EXPECT_TRUE(ge::test::pumpUntil([&] { return eval("return #answers") == "3"; }));
    EXPECT_EQ(eval("return table.concat(answers, ',')"), "ge.Texture2D,nil,nil");
    EXPECT_EQ(eval("return ge.Director:getInstance():getTextureCache():getPendingCount()"), "0");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "3") << "answered once";
}

// At the director's end no script runs: the handlers of pending loads are
// let go of, and the line says so.
TEST_F(LuaRestartServices, LoadsPendingAtTheEndAreLetGo)
{
    const LogCapture log;
    ASSERT_EQ(eval(R"(
        answers = 0
        local cache = ge.Director:getInstance():getTextureCache()
        for i = 1, 3 do
          cache:addImageAsync(dir .. 'a.png', function() answers = answers + 1 end)
        end
        ge.Director:getInstance():endToLua()
        return true)"),
              "true");
    director->mainLoop();
    ASSERT_FALSE(ge::Director::hasInstance());
    view = nullptr; // ended with the director
    EXPECT_TRUE(log.contains("3 pending loads dropped: the director ended; their handlers are let go"));
    EXPECT_EQ(eval("return answers"), "0");
}

// An answer a worker hands to the main thread after the frame's queue ran,
// in the frame whose script asks for a restart, reaches its handler once on
// the first frame after the restart.
TEST_F(LuaRestartServices, AnAnswerOnItsWayAtARestartReachesItsHandlerAfterIt)
{
    ASSERT_EQ(eval("answers = 0 return true"), "true");
    std::thread([this] { ge::MainThreadQueues::perform([this] { eval("answers = answers + 1"); }); }).join();
    ASSERT_EQ(eval("ge.Director:getInstance():restart() return answers"), "0");
    restartAndStep();
    EXPECT_EQ(eval("return answers"), "1");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return answers"), "1") << "answered once";
}

// The running scene's exit handler, which the restart's reset runs, asks for
// a second restart: the nil answers the first one promised for the loads it
// dropped still come, once, after the second.
TEST_F(LuaRestartServices, TwoRestartsBackToBackKeepTheAnswersTheFirstPromised)
{
    const LogCapture log;
    ASSERT_EQ(eval(R"(
        answers, restarts = {}, 0
        local scene = ge.Scene:create()
        scene:registerScriptHandler(function(event)
          if event == 'exit' and restarts == 0 then
            restarts = 1
            ge.Director:getInstance():restart()
          end
        end)
        ge.Director:getInstance():runWithScene(scene)
        return true)"),
              "true");
    ge::test::stepFrame(0.016f);
    ASSERT_EQ(eval(R"(
        local cache = ge.Director:getInstance():getTextureCache()
        for _, name in ipairs({'a.png', 'b.png', 'c.png'}) do
          cache:addImageAsync(dir .. name, function(t) answers[#answers + 1] = tostring(t) end)
        end
        ge.Director:getInstance():restart()
        return restarts)"),
              "0");
    director->mainLoop();
    EXPECT_EQ(eval("return restarts"), "1");
    EXPECT_TRUE(log.contains("3 pending loads dropped: the director restarted; their handlers get nil"));
    restartAndStep();
    EXPECT_EQ(eval("return table.concat(answers, ',')"), "nil,nil,nil");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "3") << "answered once";
}

// The game the host starts comes back once at the first frame after a
// restart, after the answers the old game is still owed: also for a
// restart asked for twice in a frame, and for two back to back.
TEST_F(LuaRestartServices, TheGameStartsAgainOnceAtTheFrameAfterARestart)
{
    ge::LuaEngine::getInstance()->setGameStart([this] { eval("log[#log + 1] = 'start'"); });
    ASSERT_EQ(eval(R"(
        log = {}
        ge.Director:getInstance():getTextureCache():addImageAsync(dir .. 'a.png', function(t)
          log[#log + 1] = tostring(t)
        end)
        ge.Director:getInstance():restart()
        ge.Director:getInstance():restart()
        return #log)"),
              "0");
    director->mainLoop();
    EXPECT_EQ(eval("return #log"), "0") << "the game starts at the next frame, not inside the restart";
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return table.concat(log, ',')"), "nil,start");

    director->restart();
    director->mainLoop();
    director->restart();
    restartAndStep();
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return table.concat(log, ',')"), "nil,start,start");
}

// An armature file loading when a script removes every timer still arrives;
// one loading at a restart is answered on the first frame after it, its
// records left out, and one line says so.
TEST_F(LuaRestartServices, ArmatureLoadsArriveAfterUnscheduleAllAndAreAnsweredAfterARestart)
{
    const std::string hero = folder.write("hero.json", ge::test::kHeroJson);
    eval("hero = '" + hero + "' return true");
    ASSERT_EQ(eval(R"(
        heard = {}
        ges.ArmatureDataManager:getInstance():addArmatureFileInfoAsync(hero, function(p) heard[#heard + 1] = p end)
        return #heard)"),
              "0");
    upset("unscheduleAll");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return #heard") == "1"; }));
    EXPECT_EQ(
        eval("return heard[1] .. ' ' .. tolua.type(ges.ArmatureDataManager:getInstance():getArmatureData('hero'))"),
        "1 ges.ArmatureData");

    const LogCapture log;
    const std::string other = folder.write("other.json", ge::test::kHeroJson);
    ASSERT_EQ(eval(R"(
        heard = {}
        local manager = ges.ArmatureDataManager:getInstance()
        manager:removeArmatureFileInfo(hero)
        manager:addArmatureFileInfoAsync(hero, function(p) heard[#heard + 1] = p end)
        manager:addArmatureFileInfoAsync(')" +
                   other + R"(', function(p) heard[#heard + 1] = p end)
        return #heard)"),
              "0");
    upset("restart");
    EXPECT_EQ(eval("return #heard"), "0") << "nothing is called inside the reset";
    EXPECT_TRUE(log.contains("2 pending loads dropped: the director restarted; their handlers get nil"));
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return table.concat(heard, ',')"), "0.5,1");
    EXPECT_EQ(eval("return tostring(ges.ArmatureDataManager:getInstance():getArmatureData('hero'))"), "nil");
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #heard"), "2") << "answered once";
}
