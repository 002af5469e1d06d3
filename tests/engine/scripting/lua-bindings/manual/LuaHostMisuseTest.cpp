// Scripts that misuse the host get a Lua error or a refusal, never a crash:
// casts to unrelated classes, hand calls of collection, GL draws without
// indices, handlers called from coroutines. Also what the host gives
// scripts (the standard libraries, compiled chunks) and how it counts the
// script errors nobody caught.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "tests/engine/scripting/lua-bindings/manual/LuaHostFixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <string>
#include <utility>

namespace {

// Adds to the host fixture what these tests share: a run that returns a script's result together
// with what went to stdout meanwhile, a substring check, and a way to turn source text into
// bytecode. evalLogged goes through the fixture's eval, so a script error comes back as an "error:
// ..." string that a test can compare, with the log line beside it.
class LuaHostMisuse : public LuaHost {
protected:
    // The value the body returns and what the engine logged meanwhile.
    std::pair<std::string, std::string> evalLogged(const std::string& body)
    {
        // GoogleTest allows one stdout capture at a time, so code that runs inside a capture must
        // not call evalLogged. The matching GetCapturedStdout ends the capture, and eval returns
        // script errors as text, so a failing script still reaches it.
        testing::internal::CaptureStdout();
        std::string result = eval(body);
        return {result, testing::internal::GetCapturedStdout()};
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // The bytecode of a chunk of source text.
    std::string compiled(const char* source)
    {
        // Loading compiles the text and leaves the function on the stack without running it.
        // lua_dump reads the function at the top and does not pop it, hence the lua_pop below. The
        // source must be valid Lua, since a syntax error would leave a message there instead of a
        // function.
        luaL_loadstring(L, source);
        std::string bytecode;
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t size, void* out) {
                // lua_dump may hand over the bytecode in several pieces, so each one is appended.
                // Returning 0 asks for the next piece; any other value would stop the dump.
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &bytecode);
        lua_pop(L, 1);
        return bytecode;
    }
};

} // namespace

TEST_F(LuaHostMisuse, CastOnlyToTheObjectsOwnClassOrABase)
{
    struct Case {
        const char* body;
        const char* result;
        const char* logged; // part of the log line, or "" for none
    };
    const Case cases[] = {
        // Unrelated or derived classes, by full, short and map names.
        {"return tostring(tolua.cast(ge.Node:create(), 'ge.Label'))", "nil", "ge.Node is not a ge.Label"},
        {"return tostring(tolua.cast(ge.Node:create(), 'Label'))", "nil", "ge.Node is not a ge.Label"},
        {"return tostring(tolua.cast(ge.Sprite:create(), 'ge.Scheduler'))", "nil", "ge.Sprite is not a ge.Scheduler"},
        {"return tostring(tolua.cast(ge.Node:create(), 'ge.PolygonInfo'))", "nil", "ge.Node is not a ge.PolygonInfo"},
        // A refused cast leaves the object as it was: Label methods refuse it.
        {"local n = ge.Node:create() tolua.cast(n, 'ge.Label') return tolua.type(n) .. ' ' .."
         " tostring((pcall(ge.Label.setString, n, 'x')))",
         "ge.Node false", "is not a"},
        // Up the hierarchy and back down to the real class.
        {"local s = ge.Sprite:create() local n = tolua.cast(s, 'ge.Node') local back = tolua.cast(n, 'ge.Sprite')"
         " return tolua.type(n) .. ' ' .. tostring(back == s)",
         "ge.Sprite true", ""},
        // An object handed to scripts under a base class still casts to its own.
        {"local p = ge.Node:create() p:addChild(ge.Sprite:create()) return tolua.type(tolua.cast(p:getChildren()[1],"
         " 'Sprite'))",
         "ge.Sprite", ""},
        {"return tostring(tolua.cast(nil, 'ge.Node')) .. tostring(tolua.cast({}, 'ge.Node'))", "nilnil", ""},
    };
    for (const Case& c : cases) {
        const auto [result, log] = evalLogged(c.body);
        EXPECT_EQ(result, c.result) << c.body;
        // A refused cast and a cast of nil both give "nil", so the result alone does not tell them
        // apart. Cases with a text must find it in the log, and cases with "" must leave no line
        // that names tolua.cast.
        if (*c.logged)
            EXPECT_TRUE(contains(log, c.logged)) << c.body << "\nlog: " << log;
        else
            EXPECT_FALSE(contains(log, "tolua.cast")) << c.body << "\nlog: " << log;
    }
}

TEST_F(LuaHostMisuse, OwnershipOfAWronglyCastObjectFreesNothing)
{
    // Were the cast allowed, the collection would delete a node as another
    // class (the sanitizer build reports it).
    EXPECT_EQ(eval("local n = ge.Node:create() local info = tolua.cast(n, 'ge.PolygonInfo')"
                   " tolua.takeownership(info) tolua.takeownership(n) info = nil collectgarbage() collectgarbage()"
                   " return n:getTag()"),
              "-1");
}

TEST_F(LuaHostMisuse, CollectorsAreOutOfScriptsReach)
{
    // Both createNonRefCounted calls below read this file through the search path, so it has to be
    // written before the first of them.
    write("owned.properties", "scene\n{\n    name = sample\n}\n");
    // rawget goes past __index, so an entry found through a base class or a metamethod cannot
    // answer in place of the table's own. Each lookup gives "nil", joined to "nilnil".
    EXPECT_EQ(eval("local p = ge.Properties:createNonRefCounted('owned.properties')"
                   " return tostring(rawget(getmetatable(p), '.collector')) .. tostring(rawget(ge.Properties,"
                   " '.collector'))"),
              "nilnil");
    // The collection itself is a field of the class table: called by hand it
    // deletes once and leaves a detached object, and the real collection
    // later finds nothing to delete.
    EXPECT_EQ(eval("held = ge.Properties:createNonRefCounted('owned.properties') local gc = rawget(getmetatable(held),"
                   " '__gc') gc(held) gc(held) return tostring((pcall(held.getNamespace, held)))"),
              "false");
    // The global kept the userdata reachable between the two eval calls. One full collection runs
    // its finalizer, and the next one frees the userdata itself, so the script collects twice.
    EXPECT_EQ(eval("held = nil collectgarbage() collectgarbage() return 'collected'"), "collected");
    // A node is not Lua's to delete, owned or not.
    ge::Node* node = ge::Node::create();
    // This reference keeps the node alive whatever the pool does. Together with the pool's own it
    // makes the count of 2 that is checked after __gc was called by hand.
    node->retain();
    push_object_to_lua(L, "ge.Node", node);
    lua_setglobal(L, "node");
    EXPECT_EQ(eval("tolua.takeownership(node) rawget(ge.Node, '__gc')(node) return node:getTag()"), "-1");
    EXPECT_EQ(node->getReferenceCount(), 2u) << "the pool's and the test's";
    // The test still holds its reference here, so the node is alive when the real finalizer runs
    // for the dropped userdata. Releasing first would change what the collection meets.
    eval("node = nil collectgarbage() return true");
    node->release();
}

TEST_F(LuaHostMisuse, EnumerateChildrenCallsTheHandlerOnTheCallingThread)
{
    // Ends by leaving the local p in scope, so each body below is appended to it and runs in the
    // same chunk. The three children share the name 'c' and carry the tags 1, 2 and 3.
    const char* tree =
        "local p = ge.Node:create() for i = 1, 3 do local c = ge.Node:create() c:setName('c') c:setTag(i)"
        " p:addChild(c) end ";
    EXPECT_EQ(eval(std::string(tree) + "local r = p:enumerateChildren('none', function() end) return tostring(r == p)"),
              "true")
        << "no match: self";
    EXPECT_EQ(eval(std::string(tree) + "local r = p:enumerateChildren('c', function(n) end) return tostring(r)"), "nil")
        << "the handler ran: nil";
    // A handler that returns true ends the walk: tag 1 gives false, tag 2 gives true, and tag 3 is
    // not visited, hence "1,2". The table filled by the handler is a local of the coroutine.
    EXPECT_EQ(eval(std::string(tree) + "return coroutine.wrap(function() local tags = {}"
                                       " local r = p:enumerateChildren('c', function(n) tags[#tags + 1] = n:getTag()"
                                       " return n:getTag() == 2 end) return table.concat(tags, ',') .. ' ' .."
                                       " tostring(r) end)()"),
              "1,2 nil")
        << "children and calls on the coroutine that asked";
}

TEST_F(LuaHostMisuse, EnumerateHandlerMayTakeTheNodeOutOfItsTree)
{
    ge::Node* root = ge::Node::create();
    // Root needs a reference of its own because the pool is emptied below. After that the parent
    // is held by root alone and the children by the parent alone.
    root->retain();
    ge::Node* parent = ge::Node::create();
    root->addChild(parent);
    for (int i = 0; i < 3; ++i) {
        ge::Node* child = ge::Node::create();
        child->setName("c");
        parent->addChild(child);
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    push_object_to_lua(L, "ge.Node", parent);
    lua_setglobal(L, "parent");
    // The first call removes the parent and with it root's reference, yet all three children are
    // still visited. The walk therefore has to keep the parent and its children alive until it is
    // done.
    EXPECT_EQ(eval("local seen = 0 parent:enumerateChildren('c', function(n) seen = seen + 1"
                   " parent:removeFromParent() end) return seen"),
              "3");
    EXPECT_EQ(root->getChildrenCount(), 0);
    EXPECT_NE(eval("return parent:getTag()").find("invalid 'self'"), std::string::npos)
        << "the node went with its last reference, after the walk";
    eval("parent = nil return true");
    root->release();
}

TEST_F(LuaHostMisuse, ComponentScriptObjectIsTheScriptsTable)
{
    // The script stores its table in the global made as well as returning it, so the comparison
    // proves identity and not just equal contents.
    write("table.lua", "made = { speed = 2 } return made");
    EXPECT_EQ(eval("local c = ge.ComponentLua:create('table.lua') local inside = coroutine.wrap(function()"
                   " return c:getScriptObject() end)() return tostring(c:getScriptObject() == made) .. ' ' .."
                   " tostring(inside == made)"),
              "true true");

    write("failing.lua", "local function start() error('component boom') end start() return {}");
    write("broken.lua", "return {");
    // One file fails while running and the other while compiling. The error count runs on across
    // tests, so it is read before each load and has to rise by exactly one.
    for (const char* file : {"failing.lua", "broken.lua"}) {
        const int before = ge::LuaStack::getScriptErrorCount();
        const auto [result, log] =
            evalLogged(std::string("return tostring(ge.ComponentLua:create('") + file + "'):getScriptObject())");
        EXPECT_EQ(result, "nil") << file;
        EXPECT_TRUE(contains(log, "[LUA ERROR]")) << file << "\nlog: " << log;
        EXPECT_TRUE(contains(log, file)) << log;
        EXPECT_EQ(ge::LuaStack::getScriptErrorCount(), before + 1) << file;
    }
    // A file of its own: the same error again would be counted, not logged in full.
    write("failing-too.lua", "local function start() error('component boom') end start() return {}");
    const auto [result, log] = evalLogged("return tostring(ge.ComponentLua:create('failing-too.lua'))");
    EXPECT_TRUE(contains(log, "component boom") && contains(log, "stack traceback")) << log;
}

TEST_F(LuaHostMisuse, LayerMultiplexTakesOnlyLayers)
{
    // Two layers are passed and the expected child count is 1, so this number does not tell how
    // many layers the call accepted.
    EXPECT_EQ(eval("return ge.LayerMultiplex:create(ge.Layer:create(), ge.Layer:create(), nil):getChildrenCount()"),
              "1")
        << "a trailing nil ends the list";
    for (const char* args : {"ge.Node:create()", "ge.Layer:create(), ge.Sprite:create()", "5", "'layer'", "{}"})
        EXPECT_TRUE(contains(eval(std::string("ge.LayerMultiplex:create(") + args + ")"),
                             "error in tolua_ge_LayerMultiplex_create \n"))
            << args;
}

TEST_F(LuaHostMisuse, ScriptsGetTheStandardLibraries)
{
    // The path reaches Lua as a global and not as part of the source, so no character in it can
    // break a string literal.
    const std::string file = (s_dir / "saved.txt").string();
    lua_pushstring(L, file.c_str());
    lua_setglobal(L, "savedFile");
    EXPECT_EQ(eval("local f = assert(io.open(savedFile, 'w')) f:write('kept') f:close()"
                   " local r = io.open(savedFile):read('*a') assert(os.remove(savedFile)) return r .. ' ' .."
                   " tostring(io.open(savedFile))"),
              "kept nil");
    EXPECT_EQ(eval("return type(os.time()) .. type(os.getenv) .. type(os.execute) .. type(debug.getinfo) .."
                   " type(debug.sethook) .. type(jit.version) .. type(package.loadlib) .. #package.loaders"),
              "numberfunctionfunctionfunctionfunctionstringfunction5")
        << "the library's four searchers and the host's loader";
    EXPECT_EQ(eval("return loadstring(string.dump(function() return 'from bytecode' end))()"), "from bytecode");
    // LuaJIT's load accepts a string, where plain Lua 5.1 takes only a reader function. The dumped
    // function gives 7 and the source chunk 2, together 9.
    EXPECT_EQ(eval("return load(string.dump(function() return 7 end))() + assert(loadstring('return 2'))()"), "9");
    EXPECT_EQ(eval("return type(require('ffi').new)"), "function");
}

TEST_F(LuaHostMisuse, CompiledChunksLoadFromFilesAndEncrypted)
{
    // The chunk sets a global and returns 3. The return value of executeScriptFile and the global
    // read back afterwards both show that the bytecode really ran.
    write("compiled.luac", compiled("compiled_ran = 'file' return 3"));
    EXPECT_EQ(stack->executeScriptFile("compiled.luac"), 3);
    EXPECT_EQ(eval("return compiled_ran"), "file");

    const std::string key = "k3y!6b", sign = "GESIGN0001";
    // The lengths are passed apart from the pointers: 6 bytes of key and 10 of sign, which have to
    // match what encrypt is given below.
    stack->setXXTEAKeyAndSign(key.data(), 6, sign.data(), 10);
    write("pkg/secretbytes.luac", encrypt(compiled("return 'decrypted bytecode'"), key, sign));
    EXPECT_EQ(eval("return require('pkg.secretbytes')"), "decrypted bytecode");
    // The stack is shared by the tests of the suite, so key and sign are taken back once the
    // encrypted chunk has loaded.
    stack->setXXTEAKeyAndSign(nullptr, 0, nullptr, 0);
}

TEST_F(LuaHostMisuse, UncaughtScriptErrorsAreCounted)
{
    write("syntax.lua", "local x = ");
    struct Case {
        const char* what;
        std::function<void()> run;
        int counted;
    };
    const Case cases[] = {
        {"runtime error", [this] { stack->executeString("error('uncaught')"); }, 1},
        {"syntax error", [this] { stack->executeString("local = 1"); }, 1},
        {"file that does not load", [this] { stack->executeScriptFile("syntax.lua"); }, 1},
        {"caught by the script", [this] { stack->executeString("pcall(error, 'caught')"); }, 0},
        {"no error", [this] { stack->executeString("local ok = 1"); }, 0},
        {"error shown by the scripts' handler",
         [this] {
             // With this global set, the error goes to the script's own function and still counts
             // once. It is set back to nil at the end so that the next case runs without it.
             stack->executeString("function __G__TRACKBACK__(m) shown = m end");
             stack->executeString("error('shown')");
             stack->executeString("__G__TRACKBACK__ = nil");
         },
         1},
        {"error in a handler called by id",
         [this] {
             stack->executeString("function failing() error('in handler') end");
             lua_getglobal(L, "failing");
             // Stores the function under an id, so the stack copy can be popped and the call made
             // by number. The id holds the function until removeScriptHandler lets it go.
             const int id = toluafix_ref_function(L, lua_gettop(L), 0);
             lua_pop(L, 1);
             stack->executeFunctionByHandler(id, 0);
             stack->removeScriptHandler(id);
         },
         1},
    };
    for (const Case& c : cases) {
        const int before = ge::LuaStack::getScriptErrorCount();
        testing::internal::CaptureStdout();
        c.run();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ge::LuaStack::getScriptErrorCount() - before, c.counted) << c.what;
        // Every run, failed or not, has to leave the Lua stack as empty as it found it; leftovers
        // would pile up in a state that lives for the whole suite.
        EXPECT_EQ(lua_gettop(L), 0) << c.what;
    }
}
