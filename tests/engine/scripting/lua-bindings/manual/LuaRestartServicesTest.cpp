// The engine's services across a script's restart of the director and a
// script's unscheduleAll: sounds still finish, pictures still load, and the
// loads a restart drops are answered once with nil after it, never inside it.
#include "engine/audio/AudioEngine.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaViewFixture.h"
#include "tests/support/FrameClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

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

    ge::test::ScratchFolder folder{"restart"};
};

class LuaRestartSounds : public LuaRestartServices {
protected:
    void SetUp() override
    {
        LuaRestartServices::SetUp();
        if (IsSkipped())
            return;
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

// Eight pictures and a model asked for just before a restart: no handler runs
// inside it; on the frame after it each runs once with nil, one line says
// so, and nothing is left pending.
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
        ge.Sprite3D:createAsync(dir .. 'cube.c3t', function(s) answers[#answers + 1] = 'model ' .. tostring(s) end)
        ge.Director:getInstance():restart()
        return cache:getPendingCount())"),
              "8");
    director->mainLoop();
    EXPECT_EQ(eval("return #answers"), "0") << "nothing is called inside the reset";
    ge::test::stepFrame(0.016f);
    EXPECT_EQ(eval("return #answers"), "9");
    EXPECT_EQ(eval("return table.concat(answers, ',')"), "nil,nil,nil,nil,nil,nil,nil,nil,model nil");
    EXPECT_TRUE(log.contains("9 pending loads dropped: the director restarted; their handlers get nil"));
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
