// Scripts run in the real host: module loading, handler ids, node events,
// conversions, error texts, generated bindings and the platform bridge.
#include "engine/director/Console.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBridge.h"
#include "engine/scripting/lua-bindings/manual/host/LuaCjson.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/audio/AudioSession.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/MainThreadPump.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"
#include "tests/support/FuzzSeeds.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Dots in a module name stand for folders, so 'pkg.both' is looked up as pkg/both under the
// scratch folder. Each script returns a different text, and that text tells which file was loaded.
TEST_F(LuaHost, RequireFindsModulesThroughTheFileUtilsLuacFirst)
{
    write("pkg/plain.lua", "return 'plain lua'");
    write("pkg/both.lua", "return 'source'");
    write("pkg/both.luac", "return 'compiled name'");
    EXPECT_EQ(eval("return require('pkg.plain')"), "plain lua");
    EXPECT_EQ(eval("return require('pkg.both')"), "compiled name") << ".luac comes before .lua in one entry";
    // Clearing package.loaded rules out an answer from the cache. The name now ends in .lua, and
    // that ending must be taken as the extension and not as one more folder level.
    EXPECT_EQ(eval("package.loaded['pkg.plain'] = nil return require('pkg.plain.lua')"), "plain lua");
    EXPECT_NE(eval("return require('pkg.missing')").find("module 'pkg.missing' not found"), std::string::npos);
    // The file is found but does not compile. The error has to carry its path, or a script author
    // could not tell which of many modules is broken.
    write("pkg/broken.lua", "return (");
    EXPECT_NE(eval("return require('pkg.broken')").find("pkg/broken.lua"), std::string::npos);
}

// A module that is not found names the game's candidates, before the
// library's system folders, and the file beside the main script that the
// name probably meant.
TEST_F(LuaHost, RequireOfAMissingModuleNamesTheGameCandidates)
{
    fs::create_directories(s_dir / "src" / "util");
    write("src/util/fmt.lua", "return 'formatted'");
    write("empty.lua", "");
    // Each row holds a body and the text its error must contain. The third row puts a folder in
    // front of package.path, catches the error, restores the path and only then raises the error
    // again; level 0 keeps Lua from adding a position to the message. Its expected text shows the
    // candidates in path order, .luac before .lua within each entry.
    const char* const cases[][2] = {
        {"require('util.nothing')", "\n\tno file 'util/nothing.luac' in the game folder"
                                    "\n\tno file 'util/nothing.lua' in the game folder"},
        {"require('util.fmt')", "\n\tsrc/util/fmt.lua is there: require \"src.util.fmt\""},
        {"local saved = package.path package.path = 'lib/?.lua;' .. saved"
         " local ok, e = pcall(require, 'util.nothing') package.path = saved error(e, 0)",
         "\n\tno file 'lib/util/nothing.luac' in the game folder\n\tno file 'lib/util/nothing.lua' in the game "
         "folder\n\tno file 'util/nothing.luac' in the game folder"},
        {"require('empty')", "\n\tfile 'empty.lua' in the game folder is empty or cannot be read"},
    };
    for (const auto& c : cases) {
        const std::string error = eval(c[0]);
        const std::size_t found = error.find(c[1]);
        EXPECT_NE(found, std::string::npos) << c[0] << "\n" << error;
        // "no file '/" marks the first absolute system path in the message, and the game's
        // candidates must come before it. If the message lists no such path, find returns npos,
        // the largest size_t, and the comparison still holds.
        EXPECT_LT(found, error.find("no file '/")) << c[0] << "\n" << error;
    }
    // The hint in the second row names this module, so requiring exactly what it suggests must
    // work.
    EXPECT_EQ(eval("return require('src.util.fmt')"), "formatted");
}

TEST_F(LuaHost, CompiledChunksLoad)
{
    lua_State* state = L;
    // The chunk is compiled here but not run. It stays on top of the stack for lua_dump, which
    // does not remove it, and is popped once the bytes are collected.
    luaL_loadstring(state, "return 6 * 7");
    std::string bytecode;
    lua_dump(
        state,
        [](lua_State*, const void* p, size_t size, void* out) {
            // The dump may arrive in pieces, so they are appended in order; 0 tells lua_dump to go
            // on.
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &bytecode);
    lua_pop(state, 1);
    write("pkg/dumped.luac", bytecode);
    // 6 * 7 is worked out only when the loaded bytecode runs, so "42" shows that require
    // recognised the binary chunk and called it.
    EXPECT_EQ(eval("return require('pkg.dumped')"), "42");
}

TEST_F(LuaHost, EncryptedChunksNeedTheSignAndKey)
{
    const std::string key = "k3y!6b", sign = "GESIGN0001";
    // The stack takes the lengths separately: the key is 6 bytes and the sign 10. encrypt puts the
    // same sign in front of the encrypted bytes, which is how the loader tells such a file from
    // plain source.
    stack->setXXTEAKeyAndSign(key.data(), 6, sign.data(), 10);
    write("pkg/secret.lua", encrypt("return 'decrypted'", key, sign));
    // Seeds for the chunk fuzzer: a first byte of 1 asks it to put the sign back.
    ge::test::keepAsFuzzSeed("encrypted", '\x01' + encrypt("return 'decrypted'", key, sign).substr(sign.size()));
    // The marker is built with a count because a zero byte ends a C string: a plain "\x00" literal
    // would turn into an empty std::string and the marker would be lost.
    ge::test::keepAsFuzzSeed("plain", std::string(1, '\x00') + "local t = {1, 'a'} return #t");
    write("pkg/open.lua", "return 'still plain'");
    write("pkg/short.lua", "return 'GESIG'");
    // Begins with the whole sign, so it counts as encrypted, but only three bytes follow. XXTEA
    // works on 32-bit words, so these cannot be a valid encrypted text.
    write("pkg/corrupt.lua", sign + "abc");
    EXPECT_EQ(eval("return require('pkg.secret')"), "decrypted");
    // A file without the sign at its start runs as plain source even while a key is set, so
    // encrypted and plain scripts can lie side by side.
    EXPECT_EQ(eval("return require('pkg.open')"), "still plain");
    EXPECT_EQ(eval("return require('pkg.short')"), "GESIG");
    EXPECT_NE(eval("return require('pkg.corrupt')").find("cannot decrypt"), std::string::npos)
        << "a corrupt file is an error, not an empty chunk";

    // The key stays and only the sign is taken away. Nothing marks the next file as encrypted any
    // more, so its bytes go to the Lua compiler as they are and fail there.
    stack->setXXTEAKeyAndSign(key.data(), 6, nullptr, 0);
    write("pkg/secret2.lua", encrypt("return 'decrypted'", key, sign));
    EXPECT_NE(eval("return require('pkg.secret2')").find("error"), std::string::npos)
        << "without a sign nothing is decrypted";
}

TEST_F(LuaHost, ScriptFilesRunLuaBeforeLuacAndReportFailures)
{
    write("entry.lua", "entry_ran = 'lua'");
    write("entry.luac", "entry_ran = 'luac'");
    write("only.luac", "only_ran = true");
    // Without an extension both files fit, and here the source wins. This is the reverse of
    // require, where the .luac name comes first.
    stack->executeScriptFile("entry");
    EXPECT_EQ(eval("return entry_ran"), "lua");
    // Only only.luac exists, so a name that ends in .lua has to fall back to the compiled file.
    stack->executeScriptFile("only.lua");
    EXPECT_EQ(eval("return only_ran"), "true");
    EXPECT_FALSE(stack->lastCallFailed());

    // A file that is missing sets the same failure flag as a script that raises, so a caller needs
    // to ask lastCallFailed only.
    stack->executeScriptFile("does/not/exist.lua");
    EXPECT_TRUE(stack->lastCallFailed());
    // The error is raised one function down, which gives the traceback more than the chunk itself
    // to show. lastError must hold the message and the traceback together.
    write("fails.lua", "local function inner() error('start failed') end inner()");
    stack->executeScriptFile("fails.lua");
    EXPECT_TRUE(stack->lastCallFailed());
    EXPECT_NE(stack->lastError().find("start failed"), std::string::npos);
    EXPECT_NE(stack->lastError().find("stack traceback"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHost, SearchPathLoaderOrderAndReloadByName)
{
    // Sets package.path to a known value so that the whole string can be compared afterwards.
    // lua_setfield pops the string and leaves the package table, which the lua_pop then removes.
    lua_getglobal(L, "package");
    lua_pushstring(L, "./?.lua");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    stack->addSearchPath("src");
    // The new folder goes to the end as a pattern, "src" becoming "src/?.lua" after a semicolon,
    // so paths that were there before keep their precedence.
    EXPECT_EQ(eval("return package.path"), "./?.lua;src/?.lua");
    EXPECT_EQ(stack->reload(""), 1);

    // Counts its own runs: the first require sets loads to 1. A second require would answer from
    // package.loaded without running the file, so the 2 expected below shows that reload ran it
    // again.
    write("counter.lua", "loads = (loads or 0) + 1 return loads");
    eval("require('counter')");
    stack->reload("counter");
    EXPECT_EQ(eval("return loads"), "2");
    // A quote in the name is part of the name, never code.
    stack->reload("x') os_hit = true --");
    EXPECT_EQ(eval("return tostring(os_hit)"), "nil");
}

TEST_F(LuaHost, PrintIsSilentAndReleasePrintLogs)
{
    testing::internal::CaptureStdout();
    // The plain print must add nothing to the capture. release_print joins its arguments with
    // tabs, shows nil as text, and puts its tag once in front of the whole call, not in front of
    // each line.
    eval("print(1, nil, 'a') release_print(1, nil, 'a') release_print('two\\nlines')");
    const std::string out = testing::internal::GetCapturedStdout();
    // What a script prints is its own text: its line feeds stay.
    EXPECT_EQ(out, "[LUA-print] 1\tnil\ta\n[LUA-print] two\nlines\n");
    // A __tostring that returns a table has no text to print. The call must raise the same kind of
    // message as Lua's own print.
    EXPECT_NE(eval("release_print(setmetatable({}, {__tostring = function() return {} end}))")
                  .find("'tostring' must return a string to 'print'"),
              std::string::npos);
}

TEST_F(LuaHost, ErrorsWithoutTracebackHandlerAreLogged)
{
    testing::internal::CaptureStdout();
    // The local function adds a level to the traceback. The last check wants "stack traceback:" on
    // the line right after the message, so the line feeds have to survive the engine's log.
    stack->executeString("local function deep() error('lost error') end deep()");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[LUA ERROR]"), std::string::npos);
    EXPECT_NE(out.find("lost error"), std::string::npos);
    // The traceback keeps its lines.
    EXPECT_NE(out.find("lost error\nstack traceback:\n"), std::string::npos) << out;
}

TEST_F(LuaHost, NodeHandlersRunInOrderAndDieWithTheNode)
{
    ge::Node* node = ge::Node::create();
    // Keeps the node alive past its autorelease, so that the test itself decides below when it
    // dies.
    node->retain();
    push_object_to_lua(L, "ge.Node", node);
    lua_setglobal(L, "node");
    eval("events = {} node:registerScriptHandler(function(e) events[#events + 1] = e end) return true");
    // Reads the id under which the manager stored the script function. A positive id means that
    // one is registered, and the number is kept to check later that it goes out of use.
    const int handler =
        ge::ScriptHandlerMgr::getInstance()->getObjectHandler(node, ge::ScriptHandlerMgr::HandlerType::NODE);
    EXPECT_GT(handler, 0);
    // The calls are made by hand, in the order of a scene change. The script appends each name it
    // receives, so the joined list shows both the order and that each event came once.
    node->onEnter();
    node->onEnterTransitionDidFinish();
    node->onExitTransitionDidStart();
    node->onExit();
    node->cleanup();
    EXPECT_EQ(eval("return table.concat(events, ',')"), "enter,enterTransitionFinish,exitTransitionStart,exit,cleanup");

    // Registering again for the same kind replaces the function. The new id must be larger, so an
    // old id kept somewhere cannot reach the new function by chance, and looking up the old one
    // must find nothing.
    eval("node:registerScriptHandler(function(e) end) return true");
    const int second =
        ge::ScriptHandlerMgr::getInstance()->getObjectHandler(node, ge::ScriptHandlerMgr::HandlerType::NODE);
    EXPECT_GT(second, handler) << "ids count up";
    EXPECT_FALSE(stack->pushFunctionByHandler(handler)) << "the replaced handler is released";

    // Two references are left, the test's and the pool's. Only when both are gone does the node
    // die, and its second handler has to go with it.
    node->release();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(stack->pushFunctionByHandler(second)) << "object death releases its handlers";
    // The global still holds the userdata although the object behind it is gone. The call has to
    // notice this and name the function it was refused in.
    EXPECT_NE(eval("return node:getTag()").find("invalid 'self' in function 'lua_ge_Node_getTag'"), std::string::npos)
        << "a script still holding a dead object gets an error, not a crash";
    eval("node = nil return true");
}

TEST_F(LuaHost, ObjectsPushOnceUnderTheirMostDerivedClass)
{
    ge::Scene* scene = ge::Scene::create();
    // Pushed twice under the base name on purpose: both pushes must give the same userdata, and
    // its type must be the object's real class, ge.Scene.
    push_object_to_lua(L, "ge.Node", scene);
    push_object_to_lua(L, "ge.Node", scene);
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "one userdata per object";
    // Takes one of the two copies; stack->clean() removes the other. A single userdata for each
    // object is also what lets a field set by a script be found again later.
    lua_setglobal(L, "scene");
    stack->clean();
    EXPECT_EQ(eval("return tolua.type(scene)"), "ge.Scene");
    EXPECT_EQ(eval("scene.luaField = 5 return scene.luaField"), "5") << "fields stay on the userdata";
    EXPECT_EQ(eval("return tolua.type(ge.Node:create())"), "ge.Node");
    eval("scene = nil return true");
}

TEST_F(LuaHost, ScheduledScriptFunctionsAndNodeUpdates)
{
    ge::Director* director = ge::Director::getInstance();
    push_object_to_lua(L, "ge.Scheduler", director->getScheduler());
    lua_setglobal(L, "scheduler");
    // Interval 0 asks for a call on every update, and false means not paused. The function records
    // how often it ran and the last time step it was given.
    eval("ticks = 0 entry = scheduler:scheduleScriptFunc(function(dt) ticks = ticks + 1 last = dt end, 0, false)"
         " return entry");
    // A timer starts counting at its first update and fires from the next one.
    director->getScheduler()->update(0.5f);
    // The 0.5 update above only starts the timer, so the calls come from 0.25 and 0.125: two
    // ticks, the last with 0.125. All three steps are sums of powers of two, so float and double
    // agree and the text compares exactly.
    director->getScheduler()->update(0.25f);
    director->getScheduler()->update(0.125f);
    EXPECT_EQ(eval("return ticks .. ':' .. last"), "2:0.125");
    // Two more updates after the removal must leave the count at 2. A single one could not tell a
    // removed entry from a timer that is still starting.
    eval("scheduler:unscheduleScriptEntry(entry) return true");
    director->getScheduler()->update(0.25f);
    director->getScheduler()->update(0.25f);
    EXPECT_EQ(eval("return ticks"), "2");
    eval("scheduler = nil return true");
}

TEST_F(LuaHost, GeneratedBindingsCallTheEngine)
{
    // getPosition returns x and y as two values, and the single local keeps the first. The next
    // check passes the position as a table instead and reads both.
    EXPECT_EQ(eval("local n = ge.Node:create() n:setPosition(3, 4) local p = n:getPosition() return p"), "3");
    EXPECT_EQ(eval("local n = ge.Node:create() n:setPosition({x = 5, y = 6}) local x, y = n:getPosition()"
                   " return x .. ',' .. y"),
              "5,6");
    // The expected text is put together from four answers: 'leaf' from the tag lookup, 1 child by
    // count, 1 entry in the children table, and the local z-order 2 given to addChild.
    EXPECT_EQ(eval("local n = ge.Node:create() n:setTag(7) n:setName('leaf') local p = ge.Node:create()"
                   " p:addChild(n, 2) return p:getChildByTag(7):getName() .. p:getChildrenCount() .."
                   " #p:getChildren() .. n:getLocalZOrder()"),
              "leaf112");
    EXPECT_EQ(eval("local n = ge.Node:create() n:setColor({r = 255, g = 1, b = 0}) local c = n:getColor()"
                   " return c.r .. ',' .. c.g .. ',' .. c.b"),
              "255,1,0");
    // s is read before the size is changed again and must still say 100x50. getContentSize
    // therefore hands the script a table of its own, not a view that follows the node.
    EXPECT_EQ(eval("local n = ge.Node:create() n:setContentSize(100, 50) local s = n:getContentSize()"
                   " n:setContentSize({width = 1, height = 2}) return s.width .. 'x' .. s.height"),
              "100x50");
    EXPECT_EQ(eval("return ge.Director:getInstance():getScheduler() ~= nil"), "true");
    EXPECT_EQ(eval("return tolua.type(ge.Scene:create():getDefaultCamera())"), "ge.Camera");
}

// The generator's manifest lies in the build folder beside the tests.
std::string bindingsManifest()
{
    // /proc/self/exe links to the running test binary. Taking the parent twice drops the file name
    // and then its folder, which gives the folder that holds generated/. If the link cannot be
    // read, the path is empty, the stream does not open, and the result is an empty string for the
    // caller to check.
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    std::ifstream in(exe.parent_path().parent_path() /
                     "generated/engine/scripting/lua-bindings/generated/bindings.manifest");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LuaHost, EveryListedClassHasItsGeneratedMethods)
{
    const std::string manifest = bindingsManifest();
    // An empty manifest would make the comparison below succeed with zero classes, so the test
    // stops here instead.
    ASSERT_FALSE(manifest.empty());
    // Some listed classes belong to the engine modules registered at start-up.
    lua_register_engine_modules(L);
    // Passed with its length and as a global, which avoids quoting a long text inside the script.
    lua_pushlstring(L, manifest.data(), manifest.size());
    lua_setglobal(L, "manifest");
    // Each manifest line is a class name such as ge.Node followed by its methods, separated by
    // spaces. The script finds the class in its namespace table and notes a missing class by name,
    // or a missing method as class:method. It skips blank lines while the C++ side counts line
    // feeds, so the totals agree only if every class has one line and each line ends with a line
    // feed.
    EXPECT_EQ(eval(R"(
        local classes, missing = 0, {}
        for line in manifest:gmatch("[^\n]+") do
          local name, methods = line:match("^(%S+)%s*(.*)$")
          classes = classes + 1
          local ns, short = name:match("^(%w+)%.(%w+)$")
          local t = _G[ns] and _G[ns][short]
          if type(t) ~= "table" then missing[#missing + 1] = name
          else
            for method in methods:gmatch("%S+") do
              if type(t[method]) ~= "function" then missing[#missing + 1] = name .. ":" .. method end
            end
          end
        end
        return classes .. " classes, missing: " .. table.concat(missing, " "))"),
              std::to_string(std::count(manifest.begin(), manifest.end(), '\n')) + " classes, missing: ");
}

TEST_F(LuaHost, SampleMethodsOfGeneratedClassesRun)
{
    // Each row is a body and its result, often several values joined: "34" is blue 3 and opacity
    // 4. A sequence adds up its parts, 1 + 2 = 3 with the trailing 5 left out, while a spawn lasts
    // as long as its longest part, 4. Sequence, Spawn and Menu take their items either as
    // arguments or as one table. An action that cannot be built from its table comes back as nil
    // and not as an error.
    const char* const calls[][2] = {
        {"local s = ge.Sprite:create() s:setFlippedX(true) return tostring(s:isFlippedX()) .. tolua.type(s)",
         "truege.Sprite"},
        {"local l = ge.Label:createWithSystemFont('hi', 'DejaVu Sans', 20) l:setString('ho') return l:getString()",
         "ho"},
        {"local c = ge.LayerColor:create({r = 1, g = 2, b = 3, a = 4}) return c:getColor().b .. c:getOpacity()", "34"},
        {"local m = ge.MoveBy:create(2, {x = 3, y = 4}) return m:getDuration() .. tolua.type(m:reverse())",
         "2ge.MoveBy"},
        {"local s = ge.Sequence:create(ge.DelayTime:create(1), ge.DelayTime:create(2), 5) return s:getDuration()", "3"},
        {"return tostring(ge.Sequence:create({}))", "nil"},
        {"local s = ge.Spawn:create({ge.DelayTime:create(1), ge.DelayTime:create(4)}) return s:getDuration()", "4"},
        {"local n = ge.Node:create() local a = ge.CallFunc:create(function(t, extra) called = extra.k end, {k = 'x'})"
         " n:runAction(a) return tolua.type(a)",
         "ge.CallFunc"},
        {"local d = ge.DrawNode:create() d:drawDot({x = 1, y = 1}, 3, {r = 1, g = 0, b = 0, a = 1}) d:clear() return "
         "'ok'",
         "ok"},
        {"local m = ge.Menu:create(ge.MenuItemImage:create(), ge.MenuItemImage:create()) return m:getChildrenCount()",
         "2"},
        {"local m = ge.Menu:create({ge.MenuItemImage:create(), ge.MenuItemImage:create()}) return m:getChildrenCount()",
         "2"},
        {"return ge.SpriteFrameCache:getInstance():isSpriteFramesWithFileLoaded('none.plist')", "false"},
        {"local r = ge.CatmullRomTo:create(2, {{x = 0, y = 0}, {x = 3}}) return tolua.type(r)", "ge.CatmullRomTo"},
        {"return tostring((ge.BezierBy:create(1, {{x = 1}, {y = 2}})))", "nil"},
        {"local c = ge.OrbitCamera:create(1, 1, 0, 0, 90, 0, 0) local a, b, d = c:sphericalRadius(0, 0, 0)"
         " local e, f, g = c:sphericalRadius(9, 9, 9) return tostring(a == e and b == f and d == g)",
         "true"},
        // The extra table reaches every run, not only the first.
        {"local n = ge.Node:create() got = '' local a = ge.CallFunc:create(function(t, e) got = got .. tolua.type(t)"
         " .. e[1] end, {7}) a:startWithTarget(n) a:execute() a:execute() return got",
         "ge.Node7ge.Node7"},
        {"got = '' local a = ge.CallFunc:create(function(t, e) got = tostring(t) .. tostring(e) end, 5)"
         " a:execute() return got",
         "nilnil"},
        // A clone has its own handler id for the same function.
        {"got = 0 local a = ge.CallFunc:create(function() got = got + 1 end) local c = a:clone()"
         " a:execute() c:execute() return got .. tolua.type(c)",
         "2ge.CallFunc"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(eval(call[0]), call[1]) << call[0];
    // Scripts and their authors read these texts, so they are compared to the letter, line feed
    // included.
    EXPECT_NE(eval("ge.MenuItemImage:create('a.png')")
                  .find("ge.MenuItemImage:create has wrong number of arguments: 1, was expecting 0\n"),
              std::string::npos);
    // Two arguments are given and two are expected here: it is the empty point list that gets the
    // call refused, under the same message as a wrong count.
    EXPECT_NE(eval("ge.CatmullRomTo:create(2, {})")
                  .find("ge.CatmullRomTo:create has wrong number of arguments: 2, was expecting 2\n"),
              std::string::npos);
    EXPECT_NE(
        eval("ge.Sequence:create()").find("ge.Sequence:create has wrong number of arguments: 0, was expecting 1\n"),
        std::string::npos);
}

TEST_F(LuaHost, ErrorTextsOfWrongCountsAndTypes)
{
    // This message and the one for setContentSize have a space before the line feed, which the
    // last one in this test lacks. The substrings are exact, so each keeps its own ending.
    EXPECT_NE(eval("ge.Node:create():setPosition(1, 2, 3)")
                  .find("ge.Node:setPosition has wrong number of arguments: 3, was expecting 1 \n"),
              std::string::npos);
    EXPECT_NE(eval("ge.Node:create():setContentSize(1, 2, 3)")
                  .find("ge.Node:setContentSize has wrong number of arguments: 3, was expecting 1 \n"),
              std::string::npos);
    // A wrong type is reported with the name of the binding function, lua_ge_Node_setTag, and not
    // with the script's name for the method as a wrong count is.
    EXPECT_NE(eval("ge.Node:create():setTag('x')").find("invalid arguments in function 'lua_ge_Node_setTag'"),
              std::string::npos);
    // The argument is a valid engine object of an unrelated class. The check has to look at the
    // class, not merely at whether a userdata was passed.
    EXPECT_NE(eval("ge.Node:create():addChild(ge.Director:getInstance())")
                  .find("invalid arguments in function 'lua_ge_Node_addChild'"),
              std::string::npos);
    // Called with a dot, the method gets the plain table as its self, and this is refused before
    // the tag is read.
    EXPECT_NE(eval("ge.Node.getTag({})").find("invalid 'self' in function 'lua_ge_Node_getTag'"), std::string::npos);
    EXPECT_NE(eval("ge.Node:create():getPosition(1, 2, 3)")
                  .find("ge.Node:getPosition function in Node has wrong number of arguments: 3, was expecting 0\n"),
              std::string::npos);
}

TEST_F(LuaHost, EnumerateChildrenKeepsTheCallersStack)
{
    // The second of three children returns true and ends the walk, so seen is 2. seen and p are
    // locals of the calling chunk, and they must still hold their values after the callbacks have
    // run on the same stack.
    EXPECT_EQ(eval("local p = ge.Node:create() for i = 1, 3 do local c = ge.Node:create() c:setName('c') p:addChild(c)"
                   " end local seen = 0 local r = p:enumerateChildren('c', function(n) seen = seen + 1 return seen == 2"
                   " end) return seen .. tostring(r)"),
              "2nil");
    // Called with a colon, findChildren finds the one child. With a dot the first argument falls
    // into the place of self, the real arguments are shifted by one, and the result is an empty
    // table: 1 and 0 make "10".
    EXPECT_EQ(eval("local p = ge.Node:create() local c = ge.Node:create() c:setName('x') p:addChild(c)"
                   " return #ge.utils:findChildren(p, 'x') .. #ge.utils.findChildren(p, 'x')"),
              "10");
}

TEST_F(LuaHost, ConversionsClampAndRoundTrip)
{
    struct Case {
        const char* lua;
        std::int32_t expected;
    };
    // Fractions are cut toward zero, -3.7 to -3, and number strings are converted. Above the range
    // the two results differ: 2147483648, one past the largest value, gives INT32_MIN, while
    // 3000000000 is held at INT32_MAX.
    for (const Case& c :
         {Case{"2147483648", INT32_MIN}, Case{"3000000000", INT32_MAX}, Case{"-3.7", -3}, Case{"'12'", 12}}) {
        luaL_dostring(L, (std::string("return ") + c.lua).c_str());
        std::int32_t value = 0;
        EXPECT_TRUE(lua_to_int32(L, -1, &value)) << c.lua;
        EXPECT_EQ(value, c.expected) << c.lua;
        // Each round leaves its value on the stack. Clearing it keeps index -1 on the next round's
        // result.
        lua_settop(L, 0);
    }
    // A number written as a string is converted. A coordinate of a type that cannot be one counts
    // as 0, and the conversion as a whole still succeeds.
    luaL_dostring(L, "return {x = '2.5', y = {}}");
    ge::Vec2 point;
    EXPECT_TRUE(lua_to_vec2(L, -1, &point));
    EXPECT_FLOAT_EQ(point.x, 2.5f);
    EXPECT_FLOAT_EQ(point.y, 0.0f);
    // Here a missing field is a failure, unlike the point above, where an unusable field became 0.
    // The matrix therefore needs all six of its fields.
    luaL_dostring(L, "return {a = 1, b = 0, c = 0, d = 1, tx = 5}");
    ge::AffineTransform affine;
    EXPECT_FALSE(lua_to_affine_transform(L, -1, &affine)) << "ty is required";
    // The same table without alpha goes through two conversions with different defaults: the byte
    // colour becomes opaque with 255, the float colour gets 0.
    luaL_dostring(L, "return {r = 1, g = 2, b = 3}");
    ge::Color4B color4b;
    ge::Color4F color4f;
    EXPECT_TRUE(lua_to_color4b(L, -1, &color4b));
    EXPECT_TRUE(lua_to_color4f(L, -1, &color4f));
    EXPECT_EQ(color4b.a, 255);
    EXPECT_EQ(color4f.a, 0.0f);
    // The first entry is a valid point and the second is not. The whole conversion must fail and
    // leave the pointer null, so the caller has no half-filled array to free.
    luaL_dostring(L, "return {{x = 1}, 5}");
    ge::Vec2* points = nullptr;
    int count = 0;
    EXPECT_FALSE(lua_to_vec2_array(L, -1, &points, &count));
    EXPECT_EQ(points, nullptr);
    // Four values are kept: 1, 's', the map and the nested list. The function has no matching
    // value type and is left out, which moves the later entries down by one, and [7] lies past the
    // gap at 6.
    luaL_dostring(L, "return {1, function() end, 's', {k = 1}, {2}, [7] = 3}");
    ge::ValueVector vector;
    EXPECT_TRUE(lua_to_value_vector(L, -1, &vector));
    ASSERT_EQ(vector.size(), 4u);
    EXPECT_EQ(vector[0].getType(), ge::Value::Type::DOUBLE);
    EXPECT_EQ(vector[2].getType(), ge::Value::Type::MAP);
    EXPECT_EQ(vector[3].getType(), ge::Value::Type::VECTOR);
    // Turning a number key into a string in place confuses lua_next, because it looks for the next
    // entry by the key it is given. All three entries arriving shows that the keys are converted
    // on a copy.
    luaL_dostring(L, "return {[1.5] = 'n', [2] = 'two', k = 'v'}");
    ge::ValueMap map;
    EXPECT_TRUE(lua_to_value_map(L, -1, &map)) << "number keys are read without breaking the walk";
    EXPECT_EQ(map.size(), 3u);
    lua_settop(L, 0);

    // An integer key comes out as a string in Lua, so a script must look up '7' and not 7.
    ge::ValueMapIntKey intKeys{{7, ge::Value(1)}};
    push_value_map_int_key_to_lua(L, intKeys);
    lua_setglobal(L, "pushed");
    EXPECT_EQ(eval("local k = next(pushed) return type(k) .. k"), "string7");
    // The unsigned value is left out when the list is pushed and the next one closes the gap, so
    // the table has two entries and 's' sits at index 2.
    push_value_vector_to_lua(L, ge::ValueVector{ge::Value(1), ge::Value(2u), ge::Value("s")});
    lua_setglobal(L, "pushed");
    EXPECT_EQ(eval("return #pushed .. pushed[2]"), "2s");
}

TEST_F(LuaHost, BridgeCallsOnlyRegisteredMethods)
{
    // A method gives its answer through the second argument and returns true. The script receives
    // that answer as the second result of callStaticMethod.
    ge::LuaBridgeRegistry::getInstance()->registerMethod("SDKManagerT", "getVersion",
                                                         [](const ge::ValueMap*, ge::Value* r) {
                                                             *r = ge::Value("1.2");
                                                             return true;
                                                         });
    ge::LuaBridgeRegistry::getInstance()->registerMethod(
        "SDKManagerT", "login:", [](const ge::ValueMap* args, ge::Value* r) {
            *r = ge::Value(args->at("amount").asDouble() == 16777217.0);
            return true;
        });
    // The codes tell a script why a call was refused: -1 for a missing argument, -2 for a class
    // that is not registered, -5 for a method the class does not have, and -3 for an empty method
    // name.
    EXPECT_EQ(eval("local ok, c = LuaObjcBridge.callStaticMethod('SDKManagerT', 'x') return tostring(ok) .. c"),
              "false-1");
    EXPECT_EQ(eval("local ok, c = LuaObjcBridge.callStaticMethod('NSFileManager', 'x', {}) return c"), "-2");
    EXPECT_EQ(eval("local ok, c = LuaObjcBridge.callStaticMethod('SDKManagerT', 'missing', {}) return c"), "-5");
    EXPECT_EQ(eval("local ok, c = LuaObjcBridge.callStaticMethod('SDKManagerT', '', nil) return c"), "-3");
    EXPECT_EQ(eval("local ok, v = LuaObjcBridge.callStaticMethod('SDKManagerT', 'getVersion', nil) return v"), "1.2");
    // The table goes to 'login', which is registered as 'login:', the form that takes arguments.
    // The function value and the number key have no use here, and they must not keep the amount
    // from arriving.
    EXPECT_EQ(eval("local ok, v = LuaObjcBridge.callStaticMethod('SDKManagerT', 'login', {amount = 16777217,"
                   " cb = function() end, [3] = 'x'}) return v"),
              "true")
        << "numbers keep their precision";

    eval("function bridged(s) bridged_with = s end return true");
    lua_getglobal(L, "bridged");
    int count = 0;
    // Retaining the same function twice gives the same id and raises its count to 2. Each holder
    // can then release on its own, and the function goes with the last release.
    const int id = ge::LuaBridge::retainLuaFunction(L, -1, &count);
    EXPECT_EQ(ge::LuaBridge::retainLuaFunction(L, -1, &count), id);
    EXPECT_EQ(count, 2);
    lua_pop(L, 1);
    // -1 is the stack position of the function that was pushed, while 0 means that nothing was
    // found. The argument is pushed after it, and executeFunction(1) takes both off the stack.
    ASSERT_EQ(ge::LuaBridge::pushLuaFunctionById(id), -1);
    stack->pushString("back");
    stack->executeFunction(1);
    EXPECT_EQ(lua_gettop(L), 0) << "the lookup leaves nothing behind";
    EXPECT_EQ(eval("return bridged_with"), "back");
    // Each release returns the count that is left, 1 and then 0. After the last one the id must
    // find nothing.
    EXPECT_EQ(ge::LuaBridge::releaseLuaFunctionById(id), 1);
    EXPECT_EQ(ge::LuaBridge::releaseLuaFunctionById(id), 0);
    EXPECT_EQ(ge::LuaBridge::pushLuaFunctionById(id), 0);
    // The registry is shared by the whole process, so the class made for this test is taken out
    // again.
    ge::LuaBridgeRegistry::getInstance()->removeClass("SDKManagerT");
}

// Native code may still hold function ids when the script engine ends (an
// answer from a platform service that comes at exit).
TEST_F(LuaHost, BridgeFunctionIdsHeldPastTheEngineFindNothing)
{
    eval("function bridged() end return true");
    lua_getglobal(L, "bridged");
    const int id = ge::LuaBridge::retainLuaFunction(L, -1);
    lua_pop(L, 1);
    // Ends the engine while the id is still retained, which is the situation under test. The pool
    // is emptied next, so that objects waiting there do not stay on into the lookups.
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(nullptr);
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(ge::LuaBridge::pushLuaFunctionById(id), 0);
    EXPECT_EQ(ge::LuaBridge::releaseLuaFunctionById(id), 0);

    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    // stack and L still point into the engine that ended. SetUp fetches them again from the new
    // one, and nothing may use them in between.
    SetUp();
    EXPECT_EQ(ge::LuaBridge::pushLuaFunctionById(id), 0) << "ids of an ended engine name nothing in the next";
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHost, HandlerManagerFromLuaAndCustomKinds)
{
    using Kind = ge::ScriptHandlerMgr::HandlerType;
    ge::ScriptHandlerMgr* manager = ge::ScriptHandlerMgr::getInstance();
    int fresh = 0;
    // The manager tells objects apart by address, so a local int can stand for one here. Custom
    // kinds start at 10000 for each object and count up.
    EXPECT_EQ(manager->addCustomHandler(&fresh, 1), Kind(10000));
    EXPECT_EQ(manager->addCustomHandler(&fresh, 2), Kind(10001));
    // Removing the highest kind makes its number free again, so the next custom handler for the
    // same object gets 10001 and not 10002.
    manager->unregisterScriptHandler(&fresh, Kind(10001));
    EXPECT_EQ(manager->addCustomHandler(&fresh, 3), Kind(10001));
    int withNode = 0;
    manager->registerScriptHandler(&withNode, 4, Kind::NODE);
    EXPECT_EQ(manager->addCustomHandler(&withNode, 5), Kind(10000)) << "custom kinds never collide with fixed ones";
    // The two ints are about to go out of scope. Entries left under their addresses could later be
    // taken for those of another object at the same place.
    manager->removeObjectAllHandlers(&fresh);
    manager->removeObjectAllHandlers(&withNode);

    ge::Node* node = ge::Node::create();
    node->retain();
    push_object_to_lua(L, "ge.Node", node);
    lua_setglobal(L, "managed");
    // The kind is passed from the script as the plain number 0. That the function hears 'enter'
    // below shows that this is the node event kind.
    eval("ScriptHandlerMgr:getInstance():registerScriptHandler(managed, function(e) managed_event = e end, 0)"
         " return true");
    node->onEnter();
    EXPECT_EQ(eval("return managed_event"), "enter");
    node->onExit();
    node->release();
    eval("managed = nil return true");
}

TEST_F(LuaHost, TouchAndKeyboardListenersReachLua)
{
    ge::EventDispatcher* dispatcher = ge::Director::getInstance()->getEventDispatcher();
    // The dispatcher belongs to the director and is shared between tests, so its switch is set
    // here and not assumed to be on.
    dispatcher->setEnabled(true);
    push_object_to_lua(L, "ge.EventDispatcher", dispatcher);
    lua_setglobal(L, "dispatcher");
    // The numbers select the phase a function hears: 40 began, 42 ended, 39 a released key. 44
    // belongs to another touch listener and must raise, which the assert around pcall checks. Only
    // the clone of the keyboard listener is added, so a key event that arrives proves that clone
    // carried the script function along.
    EXPECT_EQ(eval(R"(
        touches = {}
        claim = true
        local l = ge.EventListenerTouchOneByOne:create()
        l:registerScriptHandler(function(t, e) touches[#touches + 1] = 'began ' .. t:getID() .. ' ' .. tolua.type(e)
          return claim end, 40)
        l:registerScriptHandler(function(t) touches[#touches + 1] = 'ended ' .. t:getID() end, 42)
        -- A kind of the other touch listener is refused, not kept.
        assert(not pcall(l.registerScriptHandler, l, function() touches[#touches + 1] = 'wrong kind' end, 44))
        dispatcher:addEventListenerWithFixedPriority(l, 1)
        keys = {}
        local k = ge.EventListenerKeyboard:create()
        k:registerScriptHandler(function(code, e) keys[#keys + 1] = code end, 39)
        local copy = k:clone()
        dispatcher:addEventListenerWithFixedPriority(copy, 2)
        custom = ge.EventListenerCustom:create('game_event', function(e) keys[#keys + 1] = tolua.type(e) end)
        dispatcher:addEventListenerWithFixedPriority(custom, 3)
        return 'ready')"),
              "ready");

    // A touch keeps its object from began to ended, as the GL view's do.
    auto touchPhase = [&](ge::EventTouch::EventCode code, ge::Touch* touch) {
        ge::EventTouch event;
        event.setEventCode(code);
        event.setTouches({touch});
        dispatcher->dispatchEvent(&event);
    };
    ge::Touch* first = new ge::Touch();
    first->setTouchInfo(1, 10, 20);
    touchPhase(ge::EventTouch::EventCode::BEGAN, first);
    touchPhase(ge::EventTouch::EventCode::ENDED, first);
    // claim is read at the time of the touch, so the same handler now returns nil. The second
    // touch is therefore not claimed, and its ended phase must not reach the script.
    eval("claim = nil return true");
    ge::Touch* second = new ge::Touch();
    second->setTouchInfo(2, 10, 20);
    touchPhase(ge::EventTouch::EventCode::BEGAN, second);
    touchPhase(ge::EventTouch::EventCode::ENDED, second);
    // The test created both touches with new and owns a reference to each. They are released only
    // after the last dispatch that uses them.
    first->release();
    second->release();
    EXPECT_EQ(eval("return table.concat(touches, ',')"), "began 1 ge.EventTouch,ended 1,began 2 ge.EventTouch")
        << "a began handler returning nothing claims nothing";

    // false marks the key as released, the phase that kind 39 listens for. The custom event adds
    // its type to the same list, so one string checks both.
    ge::EventKeyboard released(ge::EventKeyboard::KeyCode(6), false);
    dispatcher->dispatchEvent(&released);
    dispatcher->dispatchCustomEvent("game_event");
    EXPECT_EQ(eval("return table.concat(keys, ',')"), "6,ge.EventCustom")
        << "the clone answers, the original was never added";
    EXPECT_NE(eval("ge.EventListenerMouse:create(1)")
                  .find("ge.EventListenerMouse:create has wrong number of arguments: 1, was expecting 0\n"),
              std::string::npos);
    // The listeners refer to script functions and sit in a shared dispatcher. They are removed so
    // that events of later tests do not reach them.
    dispatcher->removeAllEventListeners();
    eval("dispatcher = nil custom = nil return true");
}

TEST_F(LuaHost, MatrixFunctionsOnPlainTables)
{
    // The identity matrix, kept as a global for the checks below. Matrices are plain tables of 16
    // numbers in column order.
    eval("I = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1} return true");
    EXPECT_EQ(eval("return table.concat(mat4_getInversed(I), ',')"), "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
    // Three numbers are not a matrix. The inner parentheses turn "no result" into nil; without
    // them tostring would be called with no argument at all and raise.
    EXPECT_EQ(eval("return tostring((mat4_getInversed({1,2,3})))"), "nil");
    // With columns stored one after another, the translation sits in entries 13, 14 and 15, which
    // here read 1, 2 and 3.
    EXPECT_EQ(eval("local t = mat4_translate(I, {x = 1, y = 2, z = 3}) return t[13] .. t[14] .. t[15]"), "123");
    EXPECT_EQ(eval("return tostring((mat4_translate(I)))"), "nil");
    // Only the parts for which a table is passed are worked out: scale gets nil and stays nil, and
    // rotation is filled. The identity has no rotation, so its w is 1.
    EXPECT_EQ(eval("local r = mat4_decompose(I, nil, {}, nil) return tostring(r.scale) .. r.rotation.w"), "nil1");
    EXPECT_EQ(eval("return tostring((mat4_decompose(I, nil, nil, nil))) .. tostring((mat4_decompose(I, 5, nil, nil)))"),
              "nilnil");
    // The three offsets can be given as numbers or as one vector table, and both forms must lead
    // to the same 16 entries.
    EXPECT_EQ(eval("return table.concat(mat4_createTranslation(1, 2, 3, I), ',') == "
                   "table.concat(mat4_createTranslation({x = 1, y = 2, z = 3}, I), ',')"),
              "true");
    // Fields that are left out count as 0, so these are the x and y axes, and their cross product
    // is the z axis: 0, 0, 1.
    EXPECT_EQ(eval("local c = vec3_cross({x = 1}, {y = 1}) return c.x .. c.y .. c.z"), "001");
    // Four plain numbers without a table to write to give no result. The next check passes vector
    // and destination as tables and gets the vector back unchanged.
    EXPECT_EQ(eval("return tostring((mat4_transformVector(I, 1, 2, 3, 4)))"), "nil");
    EXPECT_EQ(eval("local v = mat4_transformVector(I, {x = 1, y = 2, z = 3, w = 1}, {}) return v.x .. v.w"), "11");
}

TEST_F(LuaHost, LuaComponentsRunTheirScriptsAndKeepTheirKeysApart)
{
    // Speed 3 over a step of 0.5 makes moved 1.5. speed is read through self, so update must be
    // given the component or the script's table as its first argument.
    write("mover.lua", "return { speed = 3, update = function(self, dt) moved = (moved or 0) + self.speed * dt end,"
                       " onEnter = function(self) entered = true end }");
    write("other.lua", "return { speed = 100 }");
    // Returns a number instead of a table. Such a component has no script object, and both adding
    // it to a node and updating it must do no harm.
    write("number.lua", "return 5");
    // mover and other both define speed. Reading 3 and 100 from the two components shows that a
    // script's keys belong to its own component and are not written to the class they share.
    EXPECT_EQ(eval(R"(
        local node = ge.Node:create()
        local mover = ge.ComponentLua:create('mover.lua')
        local other = ge.ComponentLua:create('other.lua')
        local inert = ge.ComponentLua:create('number.lua')
        node:addComponent(mover)
        node:addComponent(inert)
        mover:update(0.5)
        inert:update(0.5)
        return moved .. ' ' .. mover.speed .. ' ' .. other.speed .. ' ' .. tostring(inert:getScriptObject()) .. ' ' ..
          tostring(mover:getScriptObject().speed))"),
              "1.5 3 100 nil 3")
        << "each component keeps its own keys";
}

TEST_F(LuaHost, LayerTouchAndKeypadHandlers)
{
    ge::Director* director = ge::Director::getInstance();
    ge::EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->setEnabled(true);
    // The touch handler is registered as not multi-touch with priority 3, and without saying
    // whether it swallows touches. The layer then reports touch mode 1 and swallowing on. Before
    // anything is set, isTouchEnabled gives nil and not false, which is why the first word is
    // 'nil'.
    EXPECT_EQ(eval(R"(
        layerEvents = {}
        layer = ge.Layer:create()
        local fresh = tostring((layer:isTouchEnabled()))
        layer:registerScriptTouchHandler(function(phase, x, y)
          layerEvents[#layerEvents + 1] = phase .. ' ' .. type(x) .. ' ' .. type(y)
          return true
        end, false, 3)
        layer:setTouchEnabled(true)
        layer:registerScriptKeypadHandler(function(name) layerEvents[#layerEvents + 1] = name end)
        layer:setKeyboardEnabled(true)
        return fresh .. ' ' .. layer:getTouchMode() .. ' ' .. tostring(layer:isSwallowsTouches()) .. ' ' ..
          tostring(layer:isTouchEnabled()))"),
              "nil 1 true true");
    ge::Touch* touch = new ge::Touch();
    touch->setTouchInfo(1, 10, 20);
    // A new event is made for each phase while the touch stays the same object, so that ended
    // finds the touch its began claimed.
    for (auto code : {ge::EventTouch::EventCode::BEGAN, ge::EventTouch::EventCode::ENDED}) {
        ge::EventTouch event;
        event.setEventCode(code);
        event.setTouches({touch});
        dispatcher->dispatchEvent(&event);
    }
    touch->release();
    ge::EventKeyboard back(ge::EventKeyboard::KeyCode(6), false);
    dispatcher->dispatchEvent(&back);
    // The handler returned true for began, which claims the touch, and so it hears ended as well.
    // x and y arrive as numbers, not as a touch object.
    EXPECT_EQ(eval("return table.concat(layerEvents, ',')"), "began number number,ended number number");
    EXPECT_NE(eval("return layerEvents[#layerEvents]"), "backClicked")
        << "a layer outside the running scene hears no scene-graph key events";
    EXPECT_NE(eval("layer:setTouchEnabled()")
                  .find("ge.Layer:setTouchEnabled has wrong number of arguments: 0, was "
                        "expecting 1\n"),
              std::string::npos);

    // A fixed-priority listener leaves with its layer.
    eval("layer:unregisterScriptKeypadHandler() layer = nil collectgarbage() return true");
    // The script gave up its reference above, so emptying the pool lets the layer die. Without
    // this step the layer would still hear the touch below.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    ge::Touch* late = new ge::Touch();
    late->setTouchInfo(2, 1, 1);
    ge::EventTouch lateEvent;
    lateEvent.setEventCode(ge::EventTouch::EventCode::BEGAN);
    lateEvent.setTouches({late});
    // The number of events so far. It must be the same after the dispatch, which proves that the
    // layer's listener is gone.
    const std::string before = eval("return #layerEvents");
    dispatcher->dispatchEvent(&lateEvent);
    late->release();
    EXPECT_EQ(eval("return #layerEvents"), before);
    dispatcher->removeAllEventListeners();
}

TEST_F(LuaHost, DeprecatedNamesAndTheCast)
{
    // Reads in pairs: the default point 0 and 0, the called point 1 and 2, then the rectangle's
    // width 3 and the size's height 6. Both GEPoint:new(...) and GEPoint(...) must make an object.
    EXPECT_EQ(eval("local p = GEPoint:new() local q = GEPoint(1, 2) local r = GERect:new(1, 2, 3, 4)"
                   " return p.x .. p.y .. q.x .. q.y .. r.width .. GESize(5, 6).height"),
              "0012"
              "36");
    EXPECT_NE(eval("GEPoint:new('x', 2)").find("error in function 'new'"), std::string::npos);
    // The short class names give the same object, still reported as ge.Sprite. For 'GENode' the
    // expected text is the name itself, so the cast hands back its second argument there.
    EXPECT_EQ(eval("local s = ge.Sprite:create() local n = tolua.cast(s, 'Node') return tolua.type(n) .. ' ' .."
                   " tolua.type(tolua.cast(s, 'Sprite')) .. ' ' .. tolua.cast(s, 'GENode') .. ' ' .."
                   " tostring(tolua.cast(nil, 'Sprite'))"),
              "ge.Sprite ge.Sprite GENode nil");
    // A table with fewer than 16 numbers is accepted without an error. The check below shows that
    // an entry which is not a number does raise.
    EXPECT_EQ(eval("kmGLPushMatrix() kmGLTranslatef(1, 2, 3) kmGLPopMatrix() kmGLLoadMatrix({1, 2, 3, 4})"
                   " kmGLLoadMatrix({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}) return 'ok'"),
              "ok");
    EXPECT_NE(eval("kmGLLoadMatrix({1, 'x'})").find("error in function 'kmGLLoadMatrix'"), std::string::npos);
}

TEST_F(LuaHost, GraphicsBindings)
{
    // b is read before the blend function changes and must keep 770 and 771. Scripts can set it as
    // two numbers or as one table, and read it as a table with src and dst.
    EXPECT_EQ(eval("local d = ge.DrawNode:create() d:setBlendFunc(770, 771) local b = d:getBlendFunc()"
                   " d:setBlendFunc({src = 1, dst = 771}) local c = d:getBlendFunc() return b.src .. ',' .. b.dst .."
                   " ',' .. c.src"),
              "770,771,1");
    // Five arguments are given and five expected: the call is refused for its point count of 0,
    // under the wrong-count message.
    EXPECT_NE(eval("ge.DrawNode:create():drawPolygon({}, 0, {}, 1, {})")
                  .find("ge.DrawNode:drawPolygon has wrong number of arguments: 5, was expecting 5\n"),
              std::string::npos);
    // The second entry is not a point, so the list cannot be read. The call returns nothing, which
    // the parentheses turn into nil.
    EXPECT_EQ(eval("return tostring((ge.DrawNode:create():drawPolygon({{x = 0, y = 0}, 5}, 2, {}, 1, {})))"), "nil");
    // Counts beyond what is drawn, infinity among them, draw nothing.
    EXPECT_EQ(eval("local d = ge.DrawNode:create() d:drawPolygon({}, math.huge, {}, 1, {})"
                   " d:drawPolygon({}, 2 ^ 40, {}, 1, {}) return 'none'"),
              "none");
    // Counts may be smaller than the table: drawSolidPoly uses three of the four points.
    // drawPoints works with and without a point size before the colour. The empty spline and the
    // one whose only entry is a number must return without drawing and without an error.
    EXPECT_EQ(eval("local d = ge.DrawNode:create() local red = {r = 1, g = 0, b = 0, a = 1}"
                   " local pts = {{x = 0, y = 0}, {x = 10, y = 0}, {x = 10, y = 10}, {x = 0, y = 10}}"
                   " d:drawSolidPoly(pts, 3, red) d:drawPoly(pts, 4, true, red) d:drawPoints(pts, 2, 4, red)"
                   " d:drawPoints(pts, 2, red) d:drawCatmullRom(pts, 8, red) d:drawCardinalSpline(pts, 0.5, 8, red)"
                   " d:drawCatmullRom({}, 8, red) d:drawCatmullRom({5}, 8, red) return 'drawn'"),
              "drawn");
    EXPECT_NE(eval("ge.DrawNode:create():drawPoly({}, 0, true, {})")
                  .find("ge.DrawNode:drawPoly has wrong number of arguments: 4, was expecting 4 \n"),
              std::string::npos);
    // The nil ends the list, so the third argument is not looked at.
    EXPECT_EQ(eval("local m = ge.LayerMultiplex:create(ge.Layer:create(), nil, ge.Layer:create())"
                   " return tolua.type(m) .. m:getChildrenCount()"),
              "ge.LayerMultiplex1");
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Checks both argument orders: text, font path and size, or a configuration table followed by
    // the text. The font file must be installed at this path for the test to pass.
    EXPECT_EQ(eval("return tolua.type(ge.Label:createWithTTF('Hi', '" + font +
                   "', 24)) .. ' ' .."
                   " ge.Label:createWithTTF({fontFilePath = '" +
                   font + "', fontSize = 24}, 'Ho'):getString()"),
              "ge.Label Ho");
    EXPECT_NE(eval("ge.Label:createWithTTF({})")
                  .find("ge.Label:createWithTTF has wrong number of arguments: 1, was "
                        "expecting 2\n "),
              std::string::npos);
    EXPECT_EQ(eval("return tostring(ge.GLProgram:create('missing.vsh', 'missing.fsh'))"), "nil")
        << "a program that does not build is not handed out";
    EXPECT_NE(eval("ge.Director:getInstance():getTextureCache():addImageAsync('a.png')")
                  .find("ge.TextureCache:addImageAsync function of TextureCache has wrong number of arguments: 1, was "
                        "expecting 2\n"),
              std::string::npos);
}

TEST_F(LuaHost, ConsoleCommandsRunOnTheMainThreadAndSendOnlyToClients)
{
    ge::Director* director = ge::Director::getInstance();
    ge::Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);
    console->setBindAddress("127.0.0.1");
    // Port 0 lets the system choose a free one, so test runs beside each other do not collide.
    // getListeningPort tells which port the client below has to use.
    ASSERT_TRUE(console->listenOnTCP(0));
    push_object_to_lua(L, "ge.Console", console);
    lua_setglobal(L, "console");
    // The command's function receives the client's descriptor and the text after the command name.
    // It records the text in a global and answers on the same descriptor, so both directions can
    // be checked.
    EXPECT_EQ(eval("return tolua.type(console:addCommand({name = 'greet', help = 'says hi'}, function(fd, args)"
                   " greeted = args console:send(fd, 'hi ' .. args .. '\\n') end))"),
              "ge.Console");

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(console->getListeningPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string line = "greet pilot\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    // The command arrives over a socket, but its function may run only on the main thread. Pumping
    // that thread gives it the chance; waiting without the pump would not.
    EXPECT_TRUE(ge::test::pumpUntil([&] { return eval("return tostring(greeted)") == "pilot"; }));
    std::string reply;
    char buffer[256];
    // Bounds the wait, so a reply that never comes fails the check instead of hanging the run. The
    // reply may come in pieces and after other console output, so it is gathered and searched as a
    // whole.
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (reply.find("hi pilot") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // MSG_DONTWAIT makes recv return at once when nothing is there. A blocking read would not
        // let the loop look at its deadline.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            reply.append(buffer, static_cast<size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(reply.find("hi pilot"), std::string::npos);
    // Descriptor 1 is open and could be written to, but it did not come from a connection to the
    // console. The function has to refuse it for that reason.
    EXPECT_FALSE(console->sendToConnectedClient(1, "x", 1)) << "stdout is not a console client";
    ::close(fd);
    console->stop();
    eval("console = nil return true");
}

TEST_F(LuaHost, PlatformTouchAndPropertiesQueries)
{
    write("things.properties", "scene\n{\n    name = sample\n}\n");
    EXPECT_EQ(eval("return tostring(ge.Application:isIOS64bit()) .. ' ' .. #ge.GLView:getAllTouches()"), "false 0")
        << "no application object: no platform";
    // The type is read while the object is still referenced. Then the only reference is dropped
    // and the collection runs, so the object is freed inside this call.
    EXPECT_EQ(eval("local p = ge.Properties:createNonRefCounted('things.properties') local t = tolua.type(p)"
                   " p = nil collectgarbage() return t"),
              "ge.Properties")
        << "Lua owns the properties and collects them";
    EXPECT_NE(eval("ge.Properties:createNonRefCounted({})")
                  .find("invalid arguments in function 'lua_ge_Properties_createNonRefCounted'"),
              std::string::npos);
}

TEST_F(LuaHost, DeprecatedArrayAndString)
{
    // A lookup that finds nothing gives 4294967295, the largest unsigned 32-bit number. Positions
    // outside the list give nil or change nothing. The length 99 for 'abc' is cut to the three
    // characters that exist. After the exchange the string 'false' stands first. The array has no
    // retain method while the strings have one.
    EXPECT_EQ(eval(R"(
        local a = GEArray:create()
        local s1, s2 = GEString:create('12'), GEString:create('false')
        a:addObject(s1) a:addObject(s2)
        local out = {a:count(), a:indexOfObject(ge.Node:create()), a:objectAtIndex(1):getCString(),
                     tostring(a:objectAtIndex(7)), tostring(GEArray:create():lastObject()),
                     tostring(s1:boolValue()), tostring(s2:boolValue()), s1:intValue(), s1:length(),
                     tostring(s1:isEqual(nil)), tostring(a.retain), tostring(s1.retain ~= nil),
                     GEString:createWithData('abc', 99):getCString()}
        a:removeObjectAtIndex(9)
        a:exchangeObjectAtIndex(0, 1)
        out[#out + 1] = a:objectAtIndex(0):getCString()
        return table.concat(out, ' '))"),
              "2 4294967295 false nil nil true false 12 2 false nil true abc false")
        << "indices outside the array do nothing";
    // isEqual takes another string, as the reference lists it, and nothing else.
    EXPECT_EQ(
        eval("local x = GEString:create('x') "
             "return tostring(x:isEqual(GEString:create('x'))) .. ' ' .. tostring(x:isEqual(GEString:create('y')))"),
        "true false");
    // A node is an engine object but not a string, so it raises, whereas nil in the check above
    // simply compares as unequal.
    EXPECT_NE(eval("GEString:create('x'):isEqual(ge.Node:create())").find("error in function 'isEqual'"),
              std::string::npos);
    EXPECT_NE(eval("GEArray.count(nil)").find("invalid 'self' in function 'count'"), std::string::npos);
}

TEST_F(LuaHost, AudioEnginesReachScriptsThroughTheirModules)
{
    lua_register_engine_modules(L);
    // The registration above is what fills in these classes. 0.5 has an exact binary form, so the
    // volume comes back with the same text.
    EXPECT_EQ(eval("local e = ge.SimpleAudioEngine:getInstance() e:setEffectsVolume(0.5)"
                   " return tolua.type(e) .. ' ' .. e:getEffectsVolume() .. ' ' .. type(geexp.AudioEngine.play2d)"),
              "ge.SimpleAudioEngine 0.5 function");
}

TEST_F(LuaHost, TileLayerQueriesAreHandWritten)
{
    // The query exists on the layer class of both namespaces. Looking methods up without calling
    // them needs no map and no graphics context.
    EXPECT_EQ(
        eval("return tostring(ge.TMXLayer.getTileGIDAt ~= nil) .. ' ' .. tostring(geexp.TMXLayer.getTileGIDAt ~= nil)"
             " .. ' ' .. type(ge.TMXTiledMap.getPropertiesForGID) .. ' ' .. type(ge.LabelTTF.create)"),
        "true true function function");
    // A node lacks what the layer query reads. It must be refused as self before the incomplete
    // coordinate table matters.
    EXPECT_NE(eval("geexp.TMXLayer.getTileGIDAt(ge.Node:create(), {x = 1})")
                  .find("invalid 'self' in function 'geexp.TMXLayer:getTileGIDAt'"),
              std::string::npos);
}

TEST_F(LuaHost, CjsonIsPreloaded)
{
    register_cjson_preload(L);
    // Encodes a table with an inner list: string keys make an object and consecutive numbers from
    // 1 make an array.
    EXPECT_EQ(eval("local cjson = require('cjson') return cjson.encode({a = {1, 2}})"), "{\"a\":[1,2]}");
    // JSON null is a light userdata, true in a test: scripts compare with cjson.null.
    EXPECT_EQ(eval("local cjson = require('cjson') local v = cjson.decode('[null]')[1]"
                   " return type(v) .. ' ' .. tostring(v == cjson.null) .. ' ' .. tostring(not not v) .. ' '"
                   " .. cjson.encode({cjson.null})"),
              "userdata true true [null]");
}

// The Lua global as text ("nil" when unset).
std::string global(lua_State* L, const char* name)
{
    // The value is pushed first and tostring second, so lua_insert moves the function below its
    // argument, as lua_call expects. Using Lua's tostring gives a text for nil and booleans too,
    // where lua_tostring would return a null pointer.
    lua_getglobal(L, name);
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    // Copied into a std::string before the pop, since Lua may free its own text once it has left
    // the stack.
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// Handler ids that hold a Lua function.
int liveHandlers(lua_State* L)
{
    // The function references live in a registry table under this name. A raw read leaves
    // metamethods out, and the table check below makes the count 0 when there is no such table.
    lua_pushstring(L, "toluafix_refid_function_mapping");
    lua_rawget(L, LUA_REGISTRYINDEX);
    int count = 0;
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            ++count;
            // Removes the value and keeps the key, which lua_next needs to find the next entry.
            // After the last one lua_next pops the key itself, so a single lua_pop clears the
            // table.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return count;
}

TEST_F(LuaHost, EasedSequencesRunToTheirEnd)
{
    // At 0.25 s the first move is halfway through its 0.5 s. With rate 2 the ease gives 0.5
    // squared, a quarter of 4, so x is 1 and lies between 0 and 2, where an uneased move would be
    // at 2. The loop then adds 30 * 0.05 = 1.5 s, more than the 0.75 s that are left. The node
    // ends at 10, 20, the function has run once, and no action remains.
    EXPECT_EQ(eval(R"(
        local n = ge.Node:create()
        done = 0
        local ease = ge.EaseSineOut:create(ge.MoveTo:create(0.5, {x = 10, y = 20}))
        local seq = ge.Sequence:create(ge.EaseIn:create(ge.MoveBy:create(0.5, {x = 4, y = 0}), 2), ease,
                                       ge.CallFunc:create(function() done = done + 1 end))
        local manager = ge.Director:getInstance():getActionManager()
        manager:addAction(seq, n, false)
        manager:update(0) -- the first step starts the clock
        manager:update(0.25)
        local halfway = n:getPosition()
        for i = 1, 30 do manager:update(0.05) end
        local x, y = n:getPosition()
        return tolua.type(ease) .. ' ' .. tostring(halfway > 0 and halfway < 2) .. ' ' .. x .. ' ' .. y .. ' ' ..
               done .. ' ' .. manager:getNumberOfRunningActionsInTarget(n))"),
              "ge.EaseSineOut true 10 20 1 0");

    // Every curve ease by its own name, below the base that carries its parameter.
    EXPECT_EQ(eval(R"(
        local names = {'EaseIn', 'EaseOut', 'EaseInOut', 'EaseExponentialIn', 'EaseExponentialOut',
          'EaseExponentialInOut', 'EaseSineIn', 'EaseSineOut', 'EaseSineInOut', 'EaseElasticIn', 'EaseElasticOut',
          'EaseElasticInOut', 'EaseBounceIn', 'EaseBounceOut', 'EaseBounceInOut', 'EaseBackIn', 'EaseBackOut',
          'EaseBackInOut', 'EaseQuadraticActionIn', 'EaseQuadraticActionOut', 'EaseQuadraticActionInOut',
          'EaseQuarticActionIn', 'EaseQuarticActionOut', 'EaseQuarticActionInOut', 'EaseQuinticActionIn',
          'EaseQuinticActionOut', 'EaseQuinticActionInOut', 'EaseCircleActionIn', 'EaseCircleActionOut',
          'EaseCircleActionInOut', 'EaseCubicActionIn', 'EaseCubicActionOut', 'EaseCubicActionInOut'}
        local wrong = {}
        for _, name in ipairs(names) do
          local e = ge[name]:create(ge.DelayTime:create(1))
          if tolua.type(e) ~= 'ge.' .. name or e:getDuration() ~= 1 or tolua.type(e:getInnerAction()) ~= 'ge.DelayTime'
          then wrong[#wrong + 1] = name end
        end
        return #names .. ' ' .. table.concat(wrong, ' ') .. ge.EaseInOut:create(ge.DelayTime:create(1), 3):getRate() ..
               ' ' .. string.format('%.1f', ge.EaseElasticOut:create(ge.DelayTime:create(1)):getPeriod()) ..
               ' ' .. tolua.type(ge.EaseBounceIn:create(ge.DelayTime:create(1)):reverse()))"),
              "33 3 0.3 ge.EaseBounceOut");
    // An ease needs an action to wrap. No argument at all is reported as a wrong count, and an
    // object that is not an action, as below, as an invalid argument.
    EXPECT_NE(eval("ge.EaseIn:create()").find("ge.EaseIn:create has wrong number of arguments: 0, was expecting 1"),
              std::string::npos);
    EXPECT_NE(eval("ge.EaseIn:create(ge.Node:create())").find("invalid arguments in function 'lua_ge_EaseIn_create'"),
              std::string::npos);
}

TEST_F(LuaHost, LabelsParticlePresetsAndTileMapsFromScripts)
{
    // Labels, particles and tile maps need textures, so without a graphics context the test is
    // skipped and not failed.
    if (!ge::test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    EXPECT_EQ(
        eval("local l = ge.LabelTTF:create('score', 'sans-serif', 12) l:setString('42')"
             " local f = ge.TextFieldTTF:textFieldWithPlaceHolder('name', 'sans-serif', 12)"
             " return l:getString() .. ' ' .. tolua.type(l) .. ' ' .. f:getPlaceHolder() .. ' ' .. f:getCharCount()"),
        "42 ge.LabelTTF name 0");
    EXPECT_EQ(eval("local fire = ge.ParticleFire:create() local rain = ge.ParticleRain:createWithTotalParticles(7)"
                   " return tolua.type(fire) .. ' ' .. tolua.type(rain) .. ' ' .. rain:getTotalParticles() .. ' ' .."
                   " tostring(fire:getTotalParticles() > 0)"),
              "ge.ParticleFire ge.ParticleRain 7 true");

    // A 3 x 2 map of one layer over a two-tile set.
    std::vector<unsigned char> pixels(16 * 8 * 4, 255);
    auto* image = new ge::Image();
    // 16 x 8 pixels of four bytes each, 512 in all, at 8 bits a channel. That makes two tiles of 8
    // x 8 side by side, the ids 1 and 2 in the map.
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 16, 8, 8));
    ASSERT_TRUE(image->saveToFile((s_dir / "tiles.png").string(), false));
    image->release();
    // The ids are listed row by row: 1, 2, 1 and then 0, 2, 2, where 0 is an empty cell. So x = 1,
    // y = 0 holds 2 and x = 0, y = 1 holds 0, which gives the "20" expected below.
    write("map.tmx", "<map orientation=\"orthogonal\" width=\"3\" height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
                     "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
                     "<image source=\"tiles.png\"/></tileset><layer name=\"ground\" width=\"3\" height=\"2\">"
                     "<data encoding=\"csv\">1,2,1,0,2,2</data></layer></map>");
    const std::string map = (s_dir / "map.tmx").string();
    lua_pushstring(L, map.c_str());
    lua_setglobal(L, "mapPath");
    EXPECT_EQ(eval("local m = ge.TMXTiledMap:create(mapPath) local l = m:getLayer('ground')"
                   " local size = l:getLayerSize()"
                   " return tolua.type(l) .. ' ' .. size.width .. 'x' .. size.height .. ' ' .."
                   " l:getTileGIDAt({x = 1, y = 0}) .. l:getTileGIDAt({x = 0, y = 1})"),
              "ge.TMXLayer 3x2 20");
    EXPECT_EQ(
        eval("local m = geexp.TMXTiledMap:create(mapPath)"
             " return tolua.type(m:getLayer('ground')) .. ' ' .. m:getLayer('ground'):getTileGIDAt({x = 2, y = 1})"),
        "geexp.TMXLayer 2");
    // A map that cannot be loaded comes back as nil, so scripts have to check the result before
    // they use it.
    EXPECT_EQ(eval("return tostring(ge.TMXTiledMap:create('absent.tmx'))"), "nil");

    // Bulk replacement needs one gid per cell; a table of another length
    // changes nothing.
    EXPECT_EQ(eval("local l = ge.TMXTiledMap:create(mapPath):getLayer('ground')"
                   " local same = l:setTiles({2, 0, 0, 1, 1, 2.9}) == l"
                   " local ok = pcall(l.setTiles, l, {1, 1})"
                   " return tostring(same) .. tostring(ok) .. l:getTileGIDAt({x = 0, y = 0}) .."
                   " l:getTileGIDAt({x = 2, y = 1}) .. #l:getChildren()"),
              "truefalse220");
    // An empty table and one of the wrong length have different messages. In the replacement
    // above, 2.9 is cut to 2 and the refused two-entry table leaves the six new ids in place: the
    // first and the last cell both read 2. The layer has no children, since its tiles are not
    // nodes.
    EXPECT_NE(eval("ge.TMXTiledMap:create(mapPath):getLayer('ground'):setTiles({})").find("Table's len equal 0"),
              std::string::npos);
    EXPECT_NE(eval("ge.TMXTiledMap:create(mapPath):getLayer('ground'):setTiles({1, 2, 3})")
                  .find("ge.TMXLayer:setTiles needs 6 gids (3 x 2), got 3"),
              std::string::npos);
    EXPECT_NE(eval("ge.TMXTiledMap:create(mapPath):getLayer('ground'):setTiles()")
                  .find("ge.TMXLayer:setTiles has wrong number of arguments: 0, was expecting 1 \n"),
              std::string::npos);
    // Frees the labels, particles and maps made here now, instead of leaving them to a later test.
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Screen y runs down and world y up: 75 of 100 from the top is 25 from the bottom. The second
// viewport is twice as large with the point scaled alike, so it leads to the same 25, 25. Depth
// 0.5 lies midway between the near plane -1 and the far plane 1, which is z = 0. Three arguments
// of the wrong types return no value at all, which select('#') counts as 0.
TEST_F(LuaHost, CameraUnprojectsOverAGivenViewport)
{
    // An orthographic camera at the origin sees x and y from 0 to 100.
    EXPECT_EQ(eval(R"(
        local c = ge.Camera:createOrthographic(100, 100, -1, 1)
        local function text(p) return string.format('%.2f %.2f %.2f', p.x, p.y, p.z) end
        local dst = {x = 9, y = 9, z = 9}
        local small = c:unproject({width = 100, height = 100}, {x = 25, y = 75, z = 0.5}, dst)
        local large = c:unproject({width = 200, height = 200}, {x = 50, y = 150, z = 0.5}, dst)
        return text(small) .. ' | ' .. text(large) .. ' | ' .. select('#', c:unproject({}, 1, {})))"),
              "25.00 25.00 0.00 | 25.00 25.00 0.00 | 0");
    // A single argument is reported as invalid while none at all is reported as a wrong count, so
    // the two checks need different texts.
    EXPECT_NE(eval("ge.Camera:createOrthographic(1, 1, -1, 1):unproject(1)")
                  .find("invalid arguments in function 'lua_ge_Camera_unproject'"),
              std::string::npos);
    EXPECT_NE(eval("ge.Camera:createOrthographic(1, 1, -1, 1):unproject()")
                  .find("ge.Camera:unproject has wrong number of arguments: 0, was expecting 3 \n"),
              std::string::npos);
}

TEST_F(LuaHost, PolygonSpritesFromTracedImages)
{
    if (!ge::test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    // A 32 x 32 image: an opaque 16 x 16 square in the middle of a clear frame.
    std::vector<unsigned char> pixels(32 * 32 * 4, 0);
    // Fills x and y from 8 to 23, 16 each way, with all four channels at 255. The first pixel
    // written starts at byte (8 * 32 + 8) * 4 = 1056.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(y * 32 + x) * 4 + c] = 255;
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 32, 32, 8));
    ASSERT_TRUE(image->saveToFile((s_dir / "square.png").string(), false));
    image->release();

    // The rectangle is that of the whole 32 x 32 image and not of the traced square. Assigning {x
    // = 1} sets the missing fields to 0, hence "1000". Once the info names a file that does not
    // exist, initWithPolygon gives false. The info is then dropped and collected while the sprite
    // made from it is still used, so the sprite must not depend on it.
    EXPECT_EQ(eval(R"(
        local info = ge.AutoPolygon:generatePolygon('square.png')
        local r = info.rect
        local traced = tolua.type(info) .. ' ' .. r.width .. 'x' .. r.height .. ' ' ..
                       tostring(info:getVertCount() >= 4) .. ' ' .. tostring(info:getArea() > 0)
        local s = ge.Sprite:create(info)
        local same = s:setPolygonInfo(info) == s
        local again = s:initWithPolygon(info)
        info.rect = {x = 1}
        info.filename = 'other.png'
        local r2 = info.rect
        local edited = r2.x .. r2.y .. r2.width .. r2.height .. ' ' .. info.filename
        local failed = ge.Sprite:create():initWithPolygon(info)
        info = nil
        collectgarbage()
        return traced .. ' ' .. tolua.type(s) .. ' ' .. tostring(same) .. tostring(again) .. ' ' .. edited .. ' ' ..
               tostring(failed) .. ' ' .. tolua.type(ge.Sprite:create('square.png', {x = 0, y = 0, width = 4, height = 4}))
               .. ' ' .. tostring(ge.Sprite:create(nil)))"),
              "ge.PolygonInfo 32x32 true true ge.Sprite truetrue 1000 other.png false ge.Sprite nil");
    // Each pair is a call and a part of its error. ge.Sprite:create reports even a single wrong
    // argument as a count, while generatePolygon and setPolygonInfo name the binding function.
    const std::pair<const char*, const char*> errors[] = {
        {"ge.AutoPolygon:generatePolygon('square.png', {}, 2, 0.05, 5)",
         "ge.AutoPolygon:generatePolygon has wrong number of arguments: 5, was expecting 1\n "},
        {"ge.AutoPolygon:generatePolygon({})", "invalid arguments in function 'lua_ge_AutoPolygon_generatePolygon'"},
        {"ge.Sprite:create(1, 2, 3)", "ge.Sprite:create has wrong number of arguments: 3, was expecting 2"},
        {"ge.Sprite:create({})", "ge.Sprite:create has wrong number of arguments: 1, was expecting 2"},
        {"ge.Sprite:create():setPolygonInfo(nil)", "invalid arguments in function 'lua_ge_Sprite_setPolygonInfo'"},
        {"ge.Sprite:create():initWithPolygon()",
         "ge.Sprite:initWithPolygon has wrong number of arguments: 0, was expecting 1 \n"},
    };
    for (const auto& error : errors)
        EXPECT_NE(eval(error.first).find(error.second), std::string::npos) << error.first << ": " << eval(error.first);
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Two requests for the same file run side by side, and each must get its own call with the same
// texture. The file that does not exist is answered inside addImageAsync itself, so its result is
// there when the script returns, while calls is still 0.
TEST_F(LuaHost, AsyncImageLoadsCallScriptsOnceFromTheScheduler)
{
    if (!ge::test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8));
    ASSERT_TRUE(image->saveToFile((s_dir / "async.png").string(), false));
    image->release();

    // The loading thread only decodes; the functions run from the scheduler.
    EXPECT_EQ(eval("calls, first, second, missing = 0, nil, nil, nil"
                   " local cache = ge.Director:getInstance():getTextureCache()"
                   " cache:addImageAsync('async.png', function(t) calls = calls + 1 first = t end)"
                   " cache:addImageAsync('async.png', function(t) calls = calls + 1 second = t end)"
                   " cache:addImageAsync('absent.png', function(t) missing = tostring(t) .. ' at once' end)"
                   " return calls .. ' ' .. missing"),
              "0 nil at once");
    // However far the loading thread got, nothing is called before the scheduler turns.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(global(L, "calls"), "0") << "delivered only when the scheduler turns";
    ASSERT_TRUE(ge::test::pumpUntil([&] { return global(L, "calls") == "2"; }));
    // Runs whatever is still waiting after the second call, so a function called once too often
    // would show up as a third.
    ASSERT_TRUE(ge::test::drainMainThread());
    EXPECT_EQ(eval("return calls .. ' ' .. tolua.type(first) .. ' ' .. first:getPixelsWide() .. ' ' .."
                   " tostring(rawequal(first, second))"),
              "2 ge.Texture2D 4 true");
    // Drops the script's references and then the cache entry, so the texture does not stay on into
    // later tests.
    eval("first, second = nil, nil return true");
    ge::Director::getInstance()->getTextureCache()->removeTextureForKey("async.png");
}

// A load the director's end drops unanswered lets its function go.
TEST_F(LuaHost, AsyncImageLoadPendingWhenTheDirectorEndsLetsItsFunctionGo)
{
    if (!ge::test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8));
    ASSERT_TRUE(image->saveToFile((s_dir / "pending.png").string(), false));
    image->release();
    // probe holds its values weakly, so it does not keep the function alive itself. After this
    // call the pending load is the only holder, and probe[1] shows whether it has let go.
    EXPECT_EQ(eval("calls, probe = 0, setmetatable({}, {__mode = 'v'})"
                   " probe[1] = function() calls = calls + 1 end"
                   " ge.Director:getInstance():getTextureCache():addImageAsync('pending.png', probe[1])"
                   " return calls"),
              "0");
    // end() only asks for the end; the next turn of the main loop carries it out. The image is
    // still pending then, as the scheduler has not turned since the request.
    ge::Director::getInstance()->end();
    ge::Director::getInstance()->mainLoop();
    // The collection empties the weak entry only if nothing holds the function any more. calls
    // staying at 0 shows that it was let go without being called.
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return calls .. ' ' .. type(probe[1])"), "0 nil");
}

TEST_F(LuaHost, AudioFinishCallbacksAndPreloadsCallScriptsOnce)
{
    // Closes the device that earlier scripts opened, so the loopback one opens.
    simpleaudio::SimpleAudioEngine::end();
    ge::experimental::AudioEngine::end();
    ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
    lua_register_engine_modules(L);
    ge::test::ScratchFolder dir;
    const std::string tone = dir.file("tone.wav");
    // A tenth of a second at 44100 Hz in mono, 4410 samples: short enough to play to its end in
    // the test.
    ASSERT_TRUE(ge::test::writeToneWav(tone, 44100, 1, 0.1));
    lua_pushstring(L, tone.c_str());
    lua_setglobal(L, "tonePath");
    // What earlier tests left to the scheduler lets its handlers go first, so
    // the count below is this test's alone.
    ASSERT_TRUE(ge::test::drainMainThread());
    ge::test::stepScheduler(0.1);
    // Counted only after older work has been drained, so that handlers released late by other
    // tests cannot make the later comparison come out wrong.
    const int handlersBefore = liveHandlers(L);

    // A new profile has an empty name and zeros, which reads "[00]". The fields are set from the
    // script and passed along with play2d. Three functions are handed over: one for the finish and
    // two for preloads, of which the missing file answers at once with false.
    EXPECT_EQ(eval(R"(
        local profile = geexp.AudioProfile:new()
        local fresh = profile.name .. profile.maxInstances .. profile.minDelay
        profile.name = 'fx' profile.maxInstances = 2 profile.minDelay = 0.5
        finished, finishedId, finishedPath = 0, nil, nil
        playedId = geexp.AudioEngine:play2d(tonePath, false, 1.0, profile)
        geexp.AudioEngine:setFinishCallback(playedId, function(id, path)
          finished = finished + 1 finishedId = id finishedPath = path end)
        geexp.AudioEngine:preload(tonePath, function(ok) loaded = ok end)
        geexp.AudioEngine:preload('absent.wav', function(ok) missing = ok end)
        return '[' .. fresh .. '] ' .. profile.name .. profile.maxInstances .. profile.minDelay .. ' ' ..
               tostring(playedId >= 0))"),
              "[00] fx20.5 true");
    EXPECT_EQ(global(L, "missing"), "false"); // a missing file answers at once
    ASSERT_TRUE(ge::test::pumpUntil([&] { return global(L, "loaded") == "true"; }));
    // On the loopback device the sound advances only as far as the test renders it. Each turn
    // therefore renders a block and then looks whether the finish has reached the script.
    ASSERT_TRUE(ge::test::pumpUntil([&] {
        ge::test::renderLeft(4410);
        return global(L, "finished") != "0";
    }));
    // One more step of the scheduler, so that a second call of the finish function would still be
    // seen in the count below.
    ge::test::stepScheduler(0.2);
    EXPECT_EQ(global(L, "finished"), "1");
    EXPECT_EQ(global(L, "finishedId"), global(L, "playedId"));
    EXPECT_EQ(global(L, "finishedPath"), tone);
    // Every function handed over has been let go: called once, or never.
    EXPECT_EQ(liveHandlers(L), handlersBefore);

    // An instance stopped before its end lets its callback go uncalled.
    EXPECT_EQ(eval("local id = geexp.AudioEngine:play2d(tonePath, true) stopped = 0"
                   " geexp.AudioEngine:setFinishCallback(id, function() stopped = stopped + 1 end)"
                   " geexp.AudioEngine:stop(id) return 'ok'"),
              "ok");
    // The stop is carried out on the audio side; wait for the handler to go.
    EXPECT_TRUE(ge::test::pumpUntil([&] { return liveHandlers(L) == handlersBefore; }));
    EXPECT_EQ(global(L, "stopped"), "0");
    EXPECT_NE(eval("geexp.AudioEngine:setFinishCallback(1, 2)")
                  .find("invalid arguments in function 'lua_geexp_AudioEngine_setFinishCallback'"),
              std::string::npos);
    EXPECT_NE(eval("geexp.AudioEngine:setFinishCallback(1)")
                  .find("geexp.AudioEngine:setFinishCallback has wrong number of arguments: 1, was expecting 2\n "),
              std::string::npos);

    // The simple engine's defaults: no loop, unit pitch and gain, centred.
    EXPECT_EQ(eval("local e = ge.SimpleAudioEngine:getInstance() local id = e:playEffect(tonePath)"
                   " e:stopEffect(id) e:playBackgroundMusic(tonePath) e:stopBackgroundMusic() return type(id)"),
              "number");
    // Closes the engines before going back to the default device, so that tests after this one do
    // not play into the loopback.
    simpleaudio::SimpleAudioEngine::end();
    ge::experimental::AudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}

// The simple engine's calls that decode a sound are loads: a sound whose
// samples, or OpenAL's copy of them, pass the limit raises naming the file,
// and keeps nothing, so the same call under the default limits plays it.
TEST_F(LuaHost, SoundDecodesCutByALimitRaise)
{
    simpleaudio::SimpleAudioEngine::end();
    ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
    lua_register_engine_modules(L);
    ge::test::ScratchFolder dir;
    // The script below changes the limits for the whole process, so they are kept here and put
    // back after each call.
    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    // 1.2 MB decoded: the decode passes 1 MB; 0.6 MB: the copy does.
    ge::host::AudioSession::shared().setOtherAudioPlaying(false);
    // Stereo at 44100 Hz with two bytes a sample takes 176400 bytes a second: 7 s are 1234800
    // bytes and 3.5 s are 617400. The shorter sound fits under 1 MB once but not twice, which
    // tests the copy separately from the decode.
    const struct {
        const char* call;
        double seconds;
        const char* played; // true once the call is made under the default limits
    } cases[] = {
        {"preloadEffect(path)", 7, "e:playEffect(path) ~= 267312043"},
        {"playEffect(path)", 3.5, "e:playEffect(path) ~= 267312043"},
        {"playBackgroundMusic(path)", 7, "e:isBackgroundMusicPlaying()"},
        {"preloadBackgroundMusic(path)", 3.5, "e:playBackgroundMusic(path) == nil and e:isBackgroundMusicPlaying()"},
    };
    for (const auto& c : cases) {
        // Named after the call, up to its bracket, as in preloadEffect.ogg. Each case gets a file
        // of its own, so a sound kept by an earlier case cannot answer for it.
        const std::string path = dir.file(std::string(c.call, std::strchr(c.call, '(')) + ".ogg");
        ASSERT_TRUE(ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                           ge::test::toneSamples(44100, 2, std::int64_t(44100 * c.seconds), 440, 0.3)));
        lua_pushstring(L, path.c_str());
        lua_setglobal(L, "path");
        const std::string call = std::string("e:") + c.call;
        // pcall runs inside the script, so the result begins with "false " when the call raised.
        // The message after it has to name the file and the size in MB.
        const std::string error =
            eval("e = ge.SimpleAudioEngine:getInstance() ge.setLoadLimits{megabytes = 1, bytesPerFileByte = 0}"
                 " local ok, problem = pcall(function() " +
                 call + " end) return tostring(ok) .. ' ' .. tostring(problem)");
        // Restored before the checks and before the second call. That call repeats the same line
        // on the same file, so it succeeds only if the refused load left nothing behind.
        ge::LoadBudget::setDefaults(saved);
        EXPECT_EQ(0u, error.find("false ")) << c.call << ": " << error;
        EXPECT_NE(std::string::npos, error.find(path)) << error;
        EXPECT_NE(std::string::npos, error.find("MB")) << error;
        EXPECT_EQ(eval(call + " return tostring(" + c.played + ")"), "true") << c.call;
    }
    simpleaudio::SimpleAudioEngine::end();
    ge::host::AudioOutput::useDefaultDevice();
}

// Native code may hold script callbacks past the engine's end (a sound that
// never finished loading, a call action a service keeps): they do not keep
// the Lua state, so the state closes at the end and what the scripts own
// (a request with its handler) goes with it.
TEST_F(LuaHost, TheEngineEndFreesWhatScriptsOwnWhileNativeCodeHoldsTheirCallbacks)
{
    lua_register_engine_modules(L);
    ASSERT_EQ(eval("owned = ge.XMLHttpRequest:new() owned:registerScriptHandler(function() end)"
                   " kept = ge.CallFunc:create(function() end, {tag = 'kept'}) return tolua.type(owned)"),
              "ge.XMLHttpRequest");
    lua_getglobal(L, "owned");
    // A weak handle does not keep the request alive but tells when it is gone. That makes it
    // possible to see the request die with the Lua state.
    const ge::WeakHandle<ge::Ref> owned(static_cast<ge::Ref*>(tolua_tousertype(L, -1, nullptr)));
    lua_getglobal(L, "kept");
    auto* kept = static_cast<ge::Ref*>(tolua_tousertype(L, -1, nullptr));
    // Stands for native code that keeps an action. Its extra table and function belong to Lua,
    // while the action itself now outlives the engine.
    kept->retain();
    lua_getglobal(L, "print");
    // A handler for a Lua function, held only by this pointer. Any function will do, so the global
    // print is used.
    std::shared_ptr<ge::lua::LuaHandler> handler = ge::lua::handlerAt(L, -1);
    // Takes off the request, the action and print. The objects stay reachable from Lua through
    // their globals, so the request is still alive at the check below.
    lua_pop(L, 3);
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(owned.get(), nullptr);
    ge::PoolManager::getInstance()->getCurrentPool()->clear();

    // Ends the engine while the action and the handler are still held. If either kept the state
    // open, the request would survive and the first check would fail.
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(nullptr);
    EXPECT_EQ(owned.get(), nullptr) << "the state closed, and the request Lua owned went with it";
    EXPECT_EQ(handler->stack(), nullptr);
    // Nothing to free in a state that is gone.
    handler.reset();
    // The action is destroyed after its state has closed, so its release must not touch Lua any
    // more. The same goes for the handler dropped just before.
    kept->release();

    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    // Fetches stack and L of the new engine, since the fixture's pointers still refer to the
    // closed one.
    SetUp();
}

// The scripts may restart with a new engine while native code still holds
// actions made by the old one.
TEST_F(LuaHost, CallFuncExtraValuesOutliveTheirEngine)
{
    // Ends the current engine before the next one is made and then refreshes the fixture's
    // pointers. Without SetUp, the lines after a restart would use a closed state.
    auto restart = [this] {
        ge::ScriptEngineRegistry* registry = ge::ScriptEngineRegistry::getInstance();
        registry->setScriptEngine(nullptr);
        registry->setScriptEngine(ge::LuaEngine::getInstance());
        SetUp();
    };
    // Starts from a new state, so the old and the new action are each made early in a state of
    // their own. A reference number left from the first could then easily match one in the second.
    restart();
    EXPECT_EQ(eval("old = ge.CallFunc:create(function() end, {tag = 'old'}) return tolua.type(old)"), "ge.CallFunc");
    lua_getglobal(L, "old");
    auto* old = static_cast<ge::Ref*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    // Keeps the action past the restart, as native code would. The pool's reference goes next, so
    // this one is the last once Lua has closed.
    old->retain();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();

    restart();
    EXPECT_EQ(eval("fresh = ge.CallFunc:create(function(t, e) got = tostring(e and e.tag) end, {tag = 'new'})"
                   " return tolua.type(fresh)"),
              "ge.CallFunc");
    // The old action's value goes with the old engine's state, not the new one's.
    old->release();
    // The action is run by hand on a target. Its extra table must still say 'new', which it would
    // not if releasing the old action had removed a value from the new state.
    EXPECT_EQ(eval("local n = ge.Node:create() fresh:startWithTarget(n) fresh:execute() return got"), "new");
    eval("fresh = nil return true");
}

} // namespace
