// The start-up update as the scripts drive it: CheckAssetsManager called
// from Lua against the update server on 127.0.0.1, the script reading the
// version text, choosing the package, and requiring the downloaded script.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/UserDefault.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "game/modules/CheckAssetsManager.h"
#include "game/modules/GameLuaModules.h"
#include "tests/support/LuaEval.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/UpdateServer.h"
#include "tests/support/WritableScratch.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>

using namespace updatetest;

namespace {

// The engine's Lua state is closed after the last test, with what modules
// such as cjson keep in it.
class LuaStateEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Puts the Lua engine back in the registry first, so that destroying the registry acts on
        // it whatever the last test left there. The pool is cleared last, because objects waiting
        // for autorelease would otherwise outlive the tests.
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};
// The pointer itself is not used: its initialiser registers the environment during static
// initialisation, before the tests run. GoogleTest owns the object from then on, so it must not be
// deleted here.
const ::testing::Environment* const kLuaState = ::testing::AddGlobalTestEnvironment(new LuaStateEnvironment);

// Each test lays out files under root/site, which the update server serves, and calls the module
// from Lua. The Lua handlers append what they hear to the global table seen, and the test pumps
// the main thread until the awaited text is there.
class LuaUpdateCheck : public ::testing::Test {
protected:
    ge::LuaStack* stack = nullptr;
    std::unique_ptr<ge::test::WritableScratch> scratch;
    fs::path root;

    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // The Lua state is shared by all tests of the process, so the modules are registered once.
        // Lua globals survive from test to test for the same reason, which is why seen is emptied
        // at the end of this method.
        static bool registered = false;
        if (!registered) {
            registered = true;
            registerGameLuaModules(stack->getLuaState());
        }
        scratch = std::make_unique<ge::test::WritableScratch>("update-check");
        root = scratch->path();
        ge::network::Downloader::setWritableRoot(root.string());
        server().command("clear");
        server().command("root " + (root / "site").string());
        run("seen = {} function note(text) seen[#seen + 1] = text end");
    }
    void TearDown() override
    {
        // Peeking avoids creating a manager just to release it. A running update is waited for
        // before the release, since its files lie in the scratch folder that is removed below.
        if (CheckAssetsManager* instance = CheckAssetsManager::peekInstance()) {
            if (instance->getUpdater())
                ge::test::pumpUntil([&] { return !instance->getUpdater()->isBusy(); });
            instance->release();
        }
        // A finished update stores its version under this key, outside the scratch folder, so it
        // would carry over into the next test.
        ge::UserDefault::getInstance()->deleteValueForKey("current-version-code");
        ge::UserDefault::getInstance()->flush();
        ge::network::Downloader::setWritableRoot("");
        scratch.reset();
    }
    // The appended return means the code must not end in a return of its own; a Lua error gives
    // some other text and fails the assertion. That assertion leaves this helper, not the calling
    // test.
    void run(const std::string& code) { ASSERT_EQ(ge::test::evalProtected(stack, code + " return 'ran'"), "ran"); }
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    // Looks for an entry equal to the text anywhere in seen, so entries from an earlier step also
    // count unless seen is emptied first. The text is pasted between single quotes in Lua and must
    // contain neither a single quote nor a backslash.
    bool waitFor(const std::string& text)
    {
        return ge::test::pumpUntil([&] {
            return eval("for _, t in ipairs(seen) do if t == '" + text + "' then return true end end return false") ==
                   "true";
        });
    }
};

// The global cjson must be set before onVersion runs. The version is noted before the download is
// asked for, so it stands ahead of the download's success or error in seen.
const char* const kHandlers = R"(
    function onError(t) note('error ' .. t.code) end
    function onProgress(t) lastProgress = t.percent end
    function onSuccess() note('success') end
    function onUnzip(t) lastUnzip = t.percent end
    function onVersion(t)
      local v = cjson.decode(t.json)
      note('version ' .. v.version)
      CheckAssetsManager:getInstance():download(v.package, v.version, v.md5)
    end
)";

} // namespace

TEST_F(LuaUpdateCheck, ScriptChecksDownloadsAndLoadsTheNewScript)
{
    // The package is written before version.json, whose md5 is computed from the finished zip.
    ASSERT_TRUE(writeZip(root / "site/res/pkg-2.zip", {{"updated_check_module.lua", "return 'from update 2'"}}));
    writeFile(root / "site/res/version.json", "{\"version\": \"2\", \"package\": \"pkg-2.zip\", \"md5\": \"" +
                                                  md5(readFile(root / "site/res/pkg-2.zip")) + "\"}");
    run(std::string("cjson = require('cjson')") + kHandlers);
    // checkVersion returns the manager itself, which the comparison with m confirms. The download
    // is started later by onVersion, not by this call.
    EXPECT_EQ(eval("local m = CheckAssetsManager:getInstance()"
                   " return m:checkVersion('" +
                   url("/res/") +
                   "', 'version.json', onError, onProgress, onSuccess,"
                   " onUnzip, onVersion) == m"),
              "true");
    ASSERT_TRUE(waitFor("version 2"));
    ASSERT_TRUE(waitFor("success"));
    EXPECT_EQ(requestsOf("/res/version.json"), 1);
    EXPECT_EQ(eval("return lastProgress"), "100");
    EXPECT_EQ(eval("return lastUnzip"), "100");
    // The closing slash matters: the search path is compared as a whole string, and file names are
    // appended directly.
    const std::string downloads = root.string() + "/DownloadResDir/";
    EXPECT_EQ(readFile(downloads + "updated_check_module.lua"), "return 'from update 2'");
    // Being first in the search paths lets a downloaded file win over one of the same name
    // elsewhere.
    EXPECT_EQ(ge::FileUtils::getInstance()->getSearchPaths().front(), downloads);
    EXPECT_EQ(eval("return require('updated_check_module')"), "from update 2");

    // The scripts can wipe what was downloaded.
    run("CheckAssetsManager:getInstance():cleanDownLoadRes()");
    EXPECT_FALSE(fs::exists(downloads + "updated_check_module.lua"));
    EXPECT_TRUE(fs::is_directory(downloads));
}

TEST_F(LuaUpdateCheck, FailuresReachTheErrorHandler)
{
    // A package whose digest is not the announced one, then a missing package.
    ASSERT_TRUE(writeZip(root / "site/res/pkg-3.zip", {{"x.lua", "return 3"}}));
    // An MD5 digest has 32 hex digits, so "00" can match no package.
    writeFile(root / "site/res/version.json", "{\"version\": \"3\", \"package\": \"pkg-3.zip\", \"md5\": \"00\"}");
    run(std::string("cjson = require('cjson')") + kHandlers);
    run("CheckAssetsManager:getInstance():checkVersion('" + url("/res/") +
        "', 'version.json', onError, onProgress, onSuccess, onUnzip, onVersion)");
    ASSERT_TRUE(waitFor("error 3"));
    EXPECT_FALSE(fs::exists(root / "DownloadResDir/x.lua"));

    // Emptying seen keeps the earlier error from satisfying the next wait. The handlers given to
    // checkVersion still serve this download, which leaves out the digest.
    run("seen = {} CheckAssetsManager:getInstance():download('missing.zip', '4')");
    ASSERT_TRUE(waitFor("error 1"));

    // A second check with new addresses asks the new server path.
    writeFile(root / "site/other/v.json", "{\"version\": \"1\", \"package\": \"\"}");
    // The handler notes the raw JSON, so the awaited text must match the file's spacing exactly;
    // it starts no download.
    run("seen = {} CheckAssetsManager:getInstance():checkVersion('" + url("/other/") +
        "', 'v.json', onError, onProgress, onSuccess, onUnzip, function(t) note('other ' .. t.json) end)");
    ASSERT_TRUE(waitFor("other {\"version\": \"1\", \"package\": \"\"}"));
}

TEST_F(LuaUpdateCheck, MisuseIsALuaError)
{
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"CheckAssetsManager:getInstance():checkVersion('a', 'b')",
         "CheckAssetsManager:checkVersion has wrong number of arguments: 2, was expecting 7"},
        {"CheckAssetsManager:getInstance():checkVersion({}, 'b', print, print, print, print, print)",
         "invalid arguments in function 'lua_checkassetsmanager_CheckAssetsManager_checkVersion'"},
        {"CheckAssetsManager:getInstance():download({}, '1')",
         "invalid arguments in function 'lua_checkassetsmanager_CheckAssetsManager_download'"},
        {"CheckAssetsManager:getInstance():download()",
         "CheckAssetsManager:download has wrong number of arguments: 0, was expecting 2"},
        {"CheckAssetsManager:getInstance(1)",
         "CheckAssetsManager:getInstance has wrong number of arguments: 1, was expecting 0"},
        {"CheckAssetsManager:getInstance():release(1)",
         "CheckAssetsManager:release has wrong number of arguments: 1, was expecting 0"},
    };
    for (const auto& c : cases) {
        // If the call raises no error, the result is 'no error', which contains none of the
        // expected messages. Messages are searched for within the result, as Lua may put a
        // position before them.
        const std::string result = eval(std::string(c.call) + " return 'no error'");
        EXPECT_NE(result.find(c.message), std::string::npos) << c.call << " -> " << result;
    }

    // release then getInstance gives a fresh object without an updater.
    run("CheckAssetsManager:getInstance():release()");
    EXPECT_EQ(CheckAssetsManager::peekInstance(), nullptr);
    run("fresh = CheckAssetsManager:getInstance()");
    ASSERT_NE(CheckAssetsManager::peekInstance(), nullptr);
    EXPECT_EQ(CheckAssetsManager::peekInstance()->getUpdater(), nullptr);
    // download before any check: the folder is prepared, nothing is fetched.
    run("fresh:download('p.zip', '1') fresh:download('p.zip', '1')");
    // Two downloads were asked for, yet the folder must appear once among the search paths.
    const auto& paths = ge::FileUtils::getInstance()->getSearchPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), root.string() + "/DownloadResDir/"), 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(LuaUpdateCheck, CleaningWhileAPackageIsAppliedIsRefused)
{
    // 200 files of 20000 bytes make 4,000,000 bytes to unpack, and the letters differ from file to
    // file, repeating after 26.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"f" + std::to_string(i) + ".bin", std::string(20000, static_cast<char>('a' + i % 26))});
    ASSERT_TRUE(writeZip(root / "site/res/many.zip", entries));
    writeFile(root / "site/res/version.json", "{\"version\": \"5\", \"package\": \"many.zip\"}");
    // This onUnzip replaces the one in kHandlers because it is defined later. The flag cleaned
    // limits the wipe to the first progress call.
    run(std::string("cjson = require('cjson')") + kHandlers +
        "function onUnzip(t) if not cleaned then cleaned = true"
        " CheckAssetsManager:getInstance():cleanDownLoadRes() end end");
    run("CheckAssetsManager:getInstance():checkVersion('" + url("/res/") +
        "', 'version.json', onError, onProgress, onSuccess, onUnzip, onVersion)");
    // Waits for whatever follows 'version 5', success or error, so a failed update ends the wait
    // at once and the next check shows which it was.
    ASSERT_TRUE(ge::test::pumpUntil(
        [&] { return eval("return tostring(#seen > 1 and seen[#seen] ~= 'version 5')") == "true"; }));
    EXPECT_EQ(eval("return seen[#seen]"), "success");
    EXPECT_EQ(eval("return tostring(cleaned)"), "true");
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(fs::exists(root / "DownloadResDir" / ("f" + std::to_string(i) + ".bin"))) << i;
    EXPECT_EQ(ge::UserDefault::getInstance()->getStringForKey("current-version-code"), "5");
}

// The folder is set up as if the move had stopped midway: the old file in place, the new one still
// in staging, and a commit file holding the version. Finishing must replace the file, remove the
// commit file and store its text, "6", as the current version.
TEST_F(LuaUpdateCheck, AMoveCutShortIsFinishedAtStartUp)
{
    const fs::path downloads = root / "DownloadResDir";
    writeFile(downloads / "x.lua", "return 'old'");
    writeFile(downloads / "update-staging/x.lua", "return 'new'");
    writeFile(downloads / "update-package.commit", "6");
    CheckAssetsManager::finishInterruptedUpdate();
    EXPECT_EQ(readFile(downloads / "x.lua"), "return 'new'");
    EXPECT_FALSE(fs::exists(downloads / "update-package.commit"));
    EXPECT_EQ(ge::UserDefault::getInstance()->getStringForKey("current-version-code"), "6");
}
