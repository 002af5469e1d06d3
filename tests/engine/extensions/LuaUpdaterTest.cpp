// The updaters from a script: a manifest update driven through
// ge.AssetsManagerEx and its event listener, and the single-package updater
// with a Lua delegate.
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/UserDefault.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/extensions/UpdateFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace updatetest;

namespace {

class LuaUpdater : public UpdateTest {
protected:
    ge::LuaStack* stack = nullptr;

    void SetUp() override
    {
        UpdateTest::SetUp();
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        static bool registered = false;
        if (!registered) {
            registered = true;
            lua_register_engine_modules(stack->getLuaState());
        }
        eval("seen = {} function note(t) seen[#seen + 1] = t end");
    }
    void TearDown() override
    {
        // The store is shared by every test program.
        ge::UserDefault::getInstance()->deleteValueForKey("current-version-code");
        ge::UserDefault::getInstance()->flush();
        UpdateTest::TearDown();
    }
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    bool waitFor(const std::string& text)
    {
        return ge::test::pumpUntil([&] {
            return eval("for _, t in ipairs(seen) do if t == '" + text + "' then return true end end return false") ==
                   "true";
        });
    }
    std::string seen() { return eval("return table.concat(seen, ',')"); }
};

} // namespace

TEST_F(LuaUpdater, ScriptRunsAManifestUpdate)
{
    const std::string content = "return 'updated'";
    writeFile(root / "shipped/project.manifest",
              "{\"version\": \"1\", \"remoteManifestUrl\": \"" + url("/project.manifest") + "\", \"assets\": {}}");
    writeFile(site / "project.manifest", "{\"version\": \"2\", \"packageUrl\": \"" + url("/pkg") +
                                             "\", \"assets\": {\"lua_updated.lua\": {\"md5\": \"" + md5(content) +
                                             "\"}}}");
    writeFile(site / "pkg/lua_updated.lua", content);
    ASSERT_EQ(eval("am = ge.AssetsManagerEx:create('" + (root / "shipped/project.manifest").string() + "', '" +
                   storage.string() +
                   "') am:retain()"
                   " listener = ge.EventListenerAssetsManagerEx:create(am, function(e)"
                   "   note(e:getEventCode() .. ':' .. e:getAssetId())"
                   " end)"
                   " ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1)"
                   " am:update() return am:getState()"),
              "5"); // the manifest is downloading
    ASSERT_TRUE(waitFor("8:")) << seen();
    EXPECT_EQ(eval("return am:getLocalManifest():getVersion()"), "2");
    EXPECT_EQ(eval("return require('lua_updated')"), "updated");
    // New version, progress, the asset, finished (progress counts vary).
    const std::string events = seen();
    EXPECT_NE(events.find("3:,"), std::string::npos) << events;
    EXPECT_EQ(events.substr(events.size() - 20), "6:lua_updated.lua,8:") << events;
    eval("ge.Director:getInstance():getEventDispatcher():removeEventListener(listener) am:release()");

    // Misuse is a Lua error, never a crash.
    EXPECT_NE(eval("ge.EventListenerAssetsManagerEx:create(ge.Node:create(), print)").find("invalid arguments"),
              std::string::npos);
    EXPECT_NE(eval("ge.EventListenerAssetsManagerEx:create(1)").find("wrong number of arguments"), std::string::npos);
}

TEST_F(LuaUpdater, ScriptDelegateHearsThePackageUpdate)
{
    ASSERT_TRUE(writeZip(site / "pkg/p.zip", {{"from_package.txt", "p"}}));
    fs::create_directories(storage);
    ASSERT_EQ(eval("pm = ge.AssetsManager:new('" + url("/pkg/") + "', '', '" + storage.string() +
                   "/')"
                   " pm:retain()"
                   " pm:setDelegate(function(p) lastPercent = p end, 0)"
                   " pm:setDelegate(function() note('success') end, 1)"
                   " pm:setDelegate(function(code) note('error ' .. code) end, 2)"
                   " pm:downloadPackage('p.zip', '8') return pm:checkUpdate()"),
              "false"); // no version file URL
    ASSERT_TRUE(waitFor("success")) << seen();
    EXPECT_EQ(eval("return lastPercent"), "100");
    EXPECT_EQ(eval("return pm:getVersion()"), "8");
    EXPECT_EQ(readFile(storage / "from_package.txt"), "p");
    EXPECT_EQ(eval("local before = pm:getStoragePath() pm:setStoragePath('" + storage.string() +
                   "') return pm:getStoragePath() == before"),
              "true");

    eval("pm:downloadPackage('missing.zip', '9')");
    ASSERT_TRUE(waitFor("error 1")) << seen();
    EXPECT_NE(eval("pm:setDelegate(print, 7)").find("invalid arguments"), std::string::npos);
    // A script replacing the delegate's holder leaves the updater without one.
    eval("pm:setUserObject(nil) pm:downloadPackage('p.zip', '10')");
    ge::test::pumpUntil([&] { return eval("return pm:getVersion()") == "10"; });
    EXPECT_EQ(eval("return pm:getVersion()"), "10");
    eval("pm:release()");
}

// The delegate is the updater's user object, which a script can keep: it
// must not reach back into an updater that is gone.
TEST_F(LuaUpdater, ADelegateKeptByTheScriptOutlivesItsUpdater)
{
    ASSERT_EQ(eval("local pm = ge.AssetsManager:new('" + url("/pkg/") + "', '', '" + storage.string() +
                   "/')"
                   " pm:setDelegate(function() end, 0)"
                   " kept = pm:getUserObject() kept:retain() return kept ~= nil"),
              "true");
    ge::PoolManager::getInstance()->getCurrentPool()->clear(); // the updater goes at the end of the frame
    EXPECT_EQ(eval("kept:release() kept = nil return true"), "true");
}

namespace {

// Updaters made from a script, each with a listener that notes "name:code".
class LuaKeptUpdater : public LuaUpdater {
protected:
    void SetUp() override
    {
        LuaUpdater::SetUp();
        const std::string content = "return 'kept'";
        writeFile(root / "shipped/project.manifest",
                  "{\"version\": \"1\", \"remoteManifestUrl\": \"" + url("/project.manifest") + "\", \"assets\": {}}");
        writeFile(site / "project.manifest", "{\"version\": \"2\", \"packageUrl\": \"" + url("/pkg") +
                                                 "\", \"searchPaths\": [\"scripts\"], \"assets\": {"
                                                 "\"scripts/kept_updater.lua\": {\"md5\": \"" +
                                                 md5(content) + "\"}}}");
        writeFile(site / "pkg/scripts/kept_updater.lua", content);
        eval("function listen(name) local listener = ge.EventListenerAssetsManagerEx:create(_G[name], function(e)"
             "   note(name .. ':' .. e:getEventCode()) said = e:getMessage()"
             " end)"
             " ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1) end");
    }
    void TearDown() override
    {
        eval("if kept then kept:release() kept = nil end");
        LuaUpdater::TearDown();
    }
    void makeKept()
    {
        ASSERT_EQ(eval("kept = ge.AssetsManagerEx:create('" + (root / "shipped/project.manifest").string() + "', '" +
                       storage.string() + "') kept:retain() listen('kept') return kept:getState()"),
                  "0");
    }
    // The server holds the asset's answer while the script runs the code,
    // then lets it go: the update ends, and nothing else is asked of the
    // downloader meanwhile.
    void endsWhenHeldAcross(const std::string& code)
    {
        const fs::path go = root / "go";
        const std::string asset = "/pkg/scripts/kept_updater.lua";
        server().command("rule " + asset + " wait " + go.string() + " 1");
        makeKept();
        eval("kept:update()");
        ASSERT_TRUE(ge::test::pumpUntil([&] { return requestsOf(asset) == 1; })) << seen();
        eval(code);
        ge::Director::getInstance()->mainLoop();
        // A restart removed every listener: the game listens again.
        eval("listen('kept')");
        writeFile(go, "go");
        ASSERT_TRUE(waitFor("kept:8")) << seen();
        EXPECT_EQ(readFile(storage / "scripts/kept_updater.lua"), "return 'kept'");
    }
};

} // namespace

// The director's restart ends the file utilities and every timer: an updater
// the script kept asks for the new ones, and its downloads move on.
TEST_F(LuaKeptUpdater, AnUpdaterKeptAcrossARestartUpdatesAndAddsItsSearchPaths)
{
    makeKept();
    ge::Director* director = ge::Director::getInstance();
    director->restart();
    director->mainLoop();
    // The reset removed every listener too: the game listens again.
    EXPECT_EQ(eval("listen('kept') kept:getLocalManifest():addSearchPathsToFront() kept:update()"
                   " return ge.FileUtils:getInstance():getSearchPaths()[1]"),
              (root / "shipped/").string());
    ASSERT_TRUE(waitFor("kept:8")) << seen();
    EXPECT_EQ(eval("kept:getLocalManifest():addSearchPathsToFront()"
                   " return ge.FileUtils:getInstance():getSearchPaths()[1]"),
              (storage / "scripts/").string());
    EXPECT_EQ(eval("return require('kept_updater')"), "kept");
}

// A script that removes every timer takes the downloaders' updates with
// them; the next download of either updater schedules its update again.
TEST_F(LuaKeptUpdater, AnUpdateEndsAfterAScriptRemovedEveryTimer)
{
    makeKept();
    ASSERT_TRUE(writeZip(site / "pkg/p.zip", {{"from_package.txt", "p"}}));
    fs::create_directories(storage / "package");
    eval("single = ge.AssetsManager:new('" + url("/pkg/") + "', '', '" + (storage / "package").string() +
         "/') single:retain() single:setDelegate(function() note('single:success') end, 1)");
    eval("ge.Director:getInstance():getScheduler():unscheduleAll() kept:update() single:downloadPackage('p.zip', '1')");
    ASSERT_TRUE(waitFor("kept:8")) << seen();
    EXPECT_EQ(readFile(storage / "scripts/kept_updater.lua"), "return 'kept'");
    ASSERT_TRUE(waitFor("single:success")) << seen();
    EXPECT_EQ(readFile(storage / "package/from_package.txt"), "p");
    eval("single:release()");
    // Timers and the action manager come back as the game restarts.
    ge::Director::getInstance()->restart();
    ge::Director::getInstance()->mainLoop();
}

// A transfer under way when the timers go moves on by itself.
TEST_F(LuaKeptUpdater, ATransferUnderWayWhenAScriptRemovesEveryTimerEnds)
{
    endsWhenHeldAcross("ge.Director:getInstance():getScheduler():unscheduleAll()");
    ge::Director::getInstance()->restart();
    ge::Director::getInstance()->mainLoop();
}

TEST_F(LuaKeptUpdater, ATransferUnderWayAcrossARestartEnds)
{
    endsWhenHeldAcross("ge.Director:getInstance():restart()");
}

// A restart while the update unpacks: an unpack the reset stopped before it
// began fails the update on the first frame after it, saying why, and the
// game finishes it without fetching again; one the reset let finish is
// delivered on that frame and ends the update.
TEST_F(LuaKeptUpdater, AnUnpackARestartStopsFailsTheUpdateWhichEndsOnTheNextTry)
{
    ASSERT_TRUE(writeZip(site / "pkg/bundle.zip", {{"scripts/kept_updater.lua", "return 'unpacked'"}}));
    writeFile(site / "project.manifest", "{\"version\": \"2\", \"packageUrl\": \"" + url("/pkg") +
                                             "\", \"assets\": {\"bundle.zip\": {\"md5\": \"" +
                                             md5(readFile(site / "pkg/bundle.zip")) + "\", \"compressed\": true}}}");
    // The unpack waits behind a task that ends as the reset begins, so it is
    // queued or running when the reset ends the task pool.
    auto resetBegan = std::make_shared<std::atomic<bool>>(false);
    ge::Director* director = ge::Director::getInstance();
    director->getEventDispatcher()->addCustomEventListener(ge::Director::EVENT_RESET,
                                                           [resetBegan](ge::EventCustom*) { *resetBegan = true; });
    ge::AsyncTaskPool::getInstance()->enqueue(ge::AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [resetBegan] {
        const auto end = std::chrono::steady_clock::now() + ge::test::kHangBound;
        while (!*resetBegan && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    makeKept();
    eval("kept:update()");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return eval("return kept:getState()") == "9"; })) << seen(); // unpacking
    director->restart();
    director->mainLoop();
    eval("listen('kept')");
    ASSERT_TRUE(ge::test::pumpUntil([&] {
        const std::string events = seen();
        return events.find("kept:9") != std::string::npos || events.find("kept:8") != std::string::npos;
    })) << seen();
    if (seen().find("kept:9") != std::string::npos) {
        EXPECT_NE(eval("return said").find("was stopped before it ended (the director restarted"), std::string::npos)
            << eval("return said");
        EXPECT_EQ(eval("return kept:getState()"), "11"); // incomplete
        eval("kept:downloadFailedAssets()");
        ASSERT_TRUE(waitFor("kept:8")) << seen();
    }
    EXPECT_EQ(readFile(storage / "scripts/kept_updater.lua"), "return 'unpacked'");
    EXPECT_EQ(requestsOf("/pkg/bundle.zip"), 1);
}

// The game's usual answer to a new version: update() from the listener of
// NEW_VERSION_FOUND, whether the game began with checkUpdate() or update().
// The manifest is fetched once and the update finishes, as when the call
// waits for a later frame. A checkUpdate() from the listener hears of the
// new version again, and the update it interrupts goes on; a listener that
// always asks again is cut short by the script host's nesting bound, and
// the update goes on all the same.
TEST_F(LuaKeptUpdater, WhatAListenerAsksOfTheUpdaterOnANewVersionIsDoneOnce)
{
    writeFile(root / "shipped/project.manifest", "{\"version\": \"1\", \"remoteManifestUrl\": \"" +
                                                     url("/project.manifest") + "\", \"remoteVersionUrl\": \"" +
                                                     url("/version.manifest") + "\", \"assets\": {}}");
    writeFile(site / "version.manifest", "{\"version\": \"2\"}");
    const struct {
        const char* start;
        const char* answer;
    } cases[] = {
        {"kept:checkUpdate()", "kept:update()"},
        {"kept:update()", "kept:update()"},
        {"kept:update()", "if not asked then asked = true kept:checkUpdate() end"},
        {"kept:update()", "kept:checkUpdate()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " then " + c.answer);
        fs::remove_all(storage);
        server().command("clear");
        server().command("root " + site.string());
        ASSERT_EQ(
            eval("seen, asked = {}, false"
                 " kept = ge.AssetsManagerEx:create('" +
                 (root / "shipped/project.manifest").string() + "', '" + storage.string() +
                 "') kept:retain()"
                 " listener = ge.EventListenerAssetsManagerEx:create(kept, function(e)"
                 "   note('kept:' .. e:getEventCode())"
                 "   if e:getEventCode() == 3 then " +
                 c.answer +
                 " end"
                 " end)"
                 " ge.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(listener, 1) " +
                 c.start + " return true"),
            "true");
        EXPECT_TRUE(waitFor("kept:8")) << seen();
        EXPECT_EQ(readFile(storage / "scripts/kept_updater.lua"), "return 'kept'");
        EXPECT_EQ(requestsOf("/project.manifest"), 1) << seen();
        eval("ge.Director:getInstance():getEventDispatcher():removeEventListener(listener) kept:release() kept = nil");
    }
}
