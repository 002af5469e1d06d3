// Scripts' own network objects, ge.XMLHttpRequest and ge.WebSocket, driven
// from Lua in the real host against the loopback server.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/network/HttpClient.h"
#include "engine/network/WebSocket.h"
#include "engine/platform/host/net/ArrivalCount.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/SilentServer.h"
#include "tests/support/ThreadCount.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

class LuaScriptNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        lua_register_engine_modules(ge::LuaEngine::getInstance()->getLuaStack()->getLuaState());
    }
    static void TearDownTestSuite()
    {
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    void SetUp() override
    {
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        run("events = {} function note(text) events[#events + 1] = text end "
            "base = '" +
            nettest::LoopbackServer::instance().url("") + "' wsUrl = '" + nettest::LoopbackServer::instance().wsUrl() +
            "'");
    }
    void TearDown() override { run("x = nil ws = nil collectgarbage()"); }

    // The value the body returns as text, or "error: <message>" without the
    // chunk's place.
    std::string eval(const std::string& body)
    {
        static const std::regex place(R"(\[string "[^"]*"\]:[0-9]+: )");
        return std::regex_replace(ge::test::evalProtected(stack, body), place, "");
    }
    void run(const std::string& code) { ASSERT_EQ(eval(code + " return 'ok'"), "ok") << code; }
    std::string events() { return eval("return table.concat(events, '|')"); }
    // A GET of the path whose object the script lets go of at once; its
    // handler notes "answer" and is kept track of in the weak table held.
    void sendAndLetGo(const std::string& path)
    {
        run("held = setmetatable({}, {__mode = 'k'}) "
            "local r = ge.XMLHttpRequest:new() "
            "local handler = function() note('answer') end "
            "held[handler] = true "
            "r:registerScriptHandler(handler) "
            "r:open('GET', base .. '" +
            path +
            "') "
            "r:send() "
            "r, handler = nil, nil "
            "collectgarbage() collectgarbage()");
    }
    // How many of the keys in the weak table held (handlers, objects) are not
    // collected (an object goes in one collection, the handler it held in the next).
    std::string stillHeld()
    {
        return eval("collectgarbage() collectgarbage() local n = 0 for _ in pairs(held) do n = n + 1 end return n");
    }
    // Pumps the main thread until the script noted that many events.
    bool waitForEvents(int count)
    {
        return nettest::pumpUntil([&] { return eval("return #events") == std::to_string(count); });
    }

    ge::LuaStack* stack = nullptr;
};

} // namespace

TEST_F(LuaScriptNetwork, RequestPropertiesBeforeSending)
{
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"x = ge.XMLHttpRequest:new() return x.readyState .. x.status .. x.responseType .. x.timeout", "0000"},
        {"return tostring(x.withCredentials) .. '[' .. x.statusText .. x.responseText .. ']'", "true[]"},
        {"x:open('GET', base .. '/a.json') return x.readyState .. ' ' .. x.responseType", "1 4"},
        {"local y = ge.XMLHttpRequest:new() y:open('GET', 'a.json') return y.responseType", "4"},
        {"local y = ge.XMLHttpRequest:new() y:open('GET', '.json') return y.responseType", "0"},
        {"x.responseType = 1 x.timeout = 2500 x.withCredentials = false "
         "return x.responseType .. x.timeout .. tostring(x.withCredentials)",
         "12500false"},
        {"return x.response == nil", "true"},
        {"return x:getAllResponseHeaders() .. '[' .. x:getResponseHeader('None') .. ']'", "[]"},
        {"ge.XMLHttpRequest:new(1)", "error: ge.XMLHttpRequest:new takes () -> ge.XMLHttpRequest, not (number): "
                                     "XMLHttpRequest has wrong number of arguments: 1, was expecting 0 \n"},
        {"x:open('GET')",
         "error: ge.XMLHttpRequest:open takes (string, string) -> nil or (string, string, boolean) -> nil, not "
         "(string): 'open' function of XMLHttpRequest wrong number of arguments: 1, was expecting 2\n"},
        {"x:setRequestHeader('a')",
         "error: ge.XMLHttpRequest:setRequestHeader takes (string, string) -> nil, not (string): 'setRequestHeader' "
         "function of XMLHttpRequest wrong number of arguments: 1, was expecting 2\n"},
        {"x:getAllResponseHeaders(1)",
         "error: ge.XMLHttpRequest:getAllResponseHeaders takes () -> string, not (number): 'getAllResponseHeaders' "
         "function of XMLHttpRequest wrong number of arguments: 1, was expecting 0\n"},
        {"x:getResponseHeader()",
         "error: ge.XMLHttpRequest:getResponseHeader takes (string) -> string, not (): 'getResponseHeader' function of "
         "XMLHttpRequest wrong number of arguments: 0, was expecting 1\n"},
        {"x:registerScriptHandler()",
         "error: ge.XMLHttpRequest:registerScriptHandler takes (function) -> nil, not (): 'registerScriptHandler' "
         "function of XMLHttpRequest wrong number of arguments: 0, was expecting 1\n"},
        {"x:unregisterScriptHandler(1)",
         "error: ge.XMLHttpRequest:unregisterScriptHandler takes () -> nil, not (number): 'unregisterScriptHandler' "
         "function of XMLHttpRequest wrong number of arguments: 1, was expecting 0\n"},
        // A header line break would let the text add headers of its own.
        {"x:setRequestHeader('X-A', 'a\\r\\nX-B: b')",
         "error: invalid arguments in function 'lua_ge_XMLHttpRequest_setRequestHeader'"},
        {"x:setRequestHeader('X-A\\n', 'a')",
         "error: invalid arguments in function 'lua_ge_XMLHttpRequest_setRequestHeader'"},
        {"x:setRequestHeader('X-A', 'a\\0b')",
         "error: invalid arguments in function 'lua_ge_XMLHttpRequest_setRequestHeader'"},
        {"ge.XMLHttpRequest.open(ge.Node:create(), 'GET', 'u')",
         "error: invalid 'self' in function 'lua_ge_XMLHttpRequest_open': an object of class ge.Node where "
         "ge.XMLHttpRequest was wanted; call it with ':' (object:open(...)), not '.'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.body), c.result) << c.body;
}

TEST_F(LuaScriptNetwork, RequestAnswerReachesTheHandlerAndTheProperties)
{
    run(R"(
        x = ge.XMLHttpRequest:new()
        x:registerScriptHandler(function(arg) note('answer[' .. arg .. '] ' .. x.readyState .. ' ' .. x.status) end)
        x:open('POST', base .. '/echo')
        x:setRequestHeader('X-Twice', 'a')
        x:setRequestHeader('X-Twice', 'b')
        x:send('the body'))");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "answer[] 4 200");
    EXPECT_EQ(eval("return x.statusText"), "200 OK");
    EXPECT_EQ(eval("return x.responseText:match('X%-Twice: [^\\n]*')"), "X-Twice: a,b");
    EXPECT_EQ(eval("return x.responseText:match('\\n\\n(.*)$')"), "the body");
    EXPECT_EQ(eval("return x:getResponseHeader('Content-Length') == tostring(#x.responseText)"), "true");
    EXPECT_EQ(
        eval("return x:getAllResponseHeaders():find('Content-Length: ' .. #x.responseText .. '\\n', 1, true) ~= nil"),
        "true");

    // A body is only sent with POST and PUT, and only by the send given it.
    run("events = {} x:open('GET', base .. '/echo') x:send('not sent')");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return x.responseText:sub(1, 9) .. '[' .. x.responseText:match('\\n\\n(.*)$') .. ']'"),
              "GET /echo[]");
    run("events = {} x:open('POST', base .. '/echo') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return x.responseText:sub(1, 10) .. '[' .. x.responseText:match('\\n\\n(.*)$') .. ']'"),
              "POST /echo[]");

    // Bytes as a table, the text as a string whatever the type.
    run("events = {} x:open('GET', base .. '/status/200') x.responseType = 1 x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return table.concat(x.response, ',')"), "115,116,97,116,117,115,32,50,48,48");
    run("x.responseType = 4");
    EXPECT_EQ(eval("return x.response"), "status 200");
}

TEST_F(LuaScriptNetwork, RequestOutcomesOtherThanSuccess)
{
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.readyState .. ' ' .. x.status .. "
        "' [' .. x.statusText .. '] [' .. x.responseText .. ']') end)");
    // Every answer is reported with its code.
    run("x:open('GET', base .. '/status/404') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "4 404 [404 Not Found] [status 404]");

    // A failure shows no stale answer; its status text says why, and one log
    // line says it too, however often the request is made again.
    const std::string closed = "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/";
    LogCapture log;
    for (int attempt = 0; attempt < 2; ++attempt) {
        run("events = {} x:open('GET', '" + closed + "') x:send()");
        ASSERT_TRUE(waitForEvents(1));
        const std::string outcome = events();
        EXPECT_EQ(outcome.rfind("1 0 [", 0), 0u) << outcome;
        EXPECT_NE(outcome.find("(Connection refused)] []"), std::string::npos) << outcome;
    }
    EXPECT_EQ(eval("x.responseType = 4 return x.response == nil"), "true");
    std::vector<std::string> said;
    for (const std::string& line : log.lines())
        if (line.find("XMLHttpRequest: GET " + closed + " failed: ") == 0)
            said.push_back(line);
    ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said.back());
    EXPECT_NE(said[0].find("Connection refused"), std::string::npos) << said[0];

    // The time-out is applied: a server that stays silent fails the request.
    run("events = {} x.timeout = 1000 x:open('GET', base .. '/slow/4000') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return x.status .. ' ' .. tostring(x.statusText:find('timed out') ~= nil)"), "0 true");
    EXPECT_TRUE(
        log.contains("XMLHttpRequest: GET " + nettest::LoopbackServer::instance().url("") + "/slow/4000 failed: "));
}

TEST_F(LuaScriptNetwork, AbortedRequestsStaySilentUntilOpenedAgain)
{
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note('answer ' .. x.status) end)"
        " x:open('GET', base .. '/slow/200') x:send() x:abort()");
    EXPECT_EQ(eval("return x.readyState"), "0");
    run("x:send()");
    // Each request has a transfer of its own, so nothing orders a late answer
    // before a later one; a correct request passes however short this is.
    nettest::pumpFor(0.8);
    EXPECT_EQ(events(), "") << "neither answer reaches the handler";
    run("x:open('GET', base .. '/status/200') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "answer 200");
    run("events = {} x:unregisterScriptHandler() x:open('GET', base .. '/status/200') x:send()");
    // Done in the delivery that would have called a handler.
    ASSERT_TRUE(nettest::pumpUntil([&] { return eval("return x.readyState") == "4"; }));
    EXPECT_EQ(events(), "");
}

TEST_F(LuaScriptNetwork, ScriptDropsTheRequestInItsHandler)
{
    // The handler lets go of the only script reference and collects: the
    // object lives until the handler returns, then goes.
    run(R"(
        local r = ge.XMLHttpRequest:new()
        r:registerScriptHandler(function() note('answer ' .. r.status) r = nil collectgarbage() collectgarbage() end)
        r:open('GET', base .. '/status/200')
        r:send()
        local aborted = ge.XMLHttpRequest:new()
        aborted:registerScriptHandler(function() note('never') end)
        aborted:open('GET', base .. '/slow/300')
        aborted:send()
        aborted:abort()
        held = setmetatable({[aborted] = true}, {__mode = 'k'})
        aborted = nil
        collectgarbage())");
    ASSERT_TRUE(waitForEvents(1));
    // The aborted one is held until its request has ended, where its handler
    // would have run: once it is collected, it never did.
    ASSERT_TRUE(nettest::pumpUntil([&] { return stillHeld() == "0"; }));
    EXPECT_EQ(events(), "answer 200");
}

// Collecting a script object deletes it, and its handlers go with it: the
// functions are no longer held once nothing of the script refers to them (a
// socket, once closed).
TEST_F(LuaScriptNetwork, CollectedObjectsLetTheirHandlersGo)
{
    run(R"(
        held = setmetatable({}, {__mode = 'k'})
        local function keep(f) held[f] = true return f end
        local r = ge.XMLHttpRequest:new()
        r:registerScriptHandler(keep(function() end))
        local s = ge.WebSocket:create(wsUrl)
        for event = 0, 3 do s:registerScriptHandler(keep(function() end), event) end
        s:close()
        r, s = nil, nil
        collectgarbage() collectgarbage())");
    EXPECT_EQ(stillHeld(), "0");

    // A request still held when the scripts end goes with the Lua state (the
    // suite closes it): its handler is let go without a script engine to call.
    run("keptRequest = ge.XMLHttpRequest:new() keptRequest:registerScriptHandler(function() end)");
}

// A handler that names its own request (the usual way to read the answer)
// keeps it only while an answer is awaited: once answered and let go, the
// request, its answer and its handler go, however many games came before,
// and the handler table is back at its level. A request kept by the script
// still hears each answer it is sent again for, also with a handler given
// while in flight.
TEST_F(LuaScriptNetwork, RequestsWhoseHandlersNameThemGoOnceAnswered)
{
    const std::string handlers = "collectgarbage() collectgarbage() local n = 0 "
                                 "for _ in pairs(debug.getregistry().toluafix_refid_function_mapping or {}) do "
                                 "n = n + 1 end return n";
    const std::string before = eval(handlers);
    run("held = setmetatable({}, {__mode = 'k'}) "
        "for i = 1, 50 do "
        "  local r = ge.XMLHttpRequest:new() held[r] = true "
        "  r:registerScriptHandler(function() note(r.status .. ' ' .. #r.responseText) end) "
        "  r:open('GET', base .. '/status/200') r:send() "
        "end");
    ASSERT_TRUE(waitForEvents(50));
    EXPECT_EQ(eval("return events[50]"), "200 10");
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(eval("collectgarbage() collectgarbage() local n = 0 for _ in pairs(held) do n = n + 1 end return n"),
              "0");
    EXPECT_EQ(eval(handlers), before);

    run("events = {} x = ge.XMLHttpRequest:new() x:open('GET', base .. '/slow/100') x:send() "
        "x:registerScriptHandler(function() note('late ' .. x.status) end)");
    ASSERT_TRUE(waitForEvents(1));
    run("x:open('GET', base .. '/status/404') x:send()");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events(), "late 200|late 404");
}

// An answer's body is memory of the Lua heap, kept with its request: the
// collector counts it from the moment it comes, before any script reads it,
// so a game that never collects by hand collects the answers it let go at
// their pace. The body goes with its request, or at the next send.
TEST_F(LuaScriptNetwork, AnAnswerCountsInTheLuaHeapUntilItsRequestGoes)
{
    // kB of the Lua heap, after a full collection, above what it was before the first send.
    run("function heapKb() collectgarbage() collectgarbage() return collectgarbage('count') - before end "
        "events = {} x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note('answer') end) "
        "x:open('GET', base .. '/file/300000') "
        "collectgarbage() collectgarbage() before = collectgarbage('count') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(eval("local kb = heapKb() return kb >= 290 and kb < 400 or kb"), "true");
    EXPECT_EQ(eval("local t = x.responseText "
                   "return #t .. ' ' .. t:byte(1001) .. ' ' .. (x.responseText == t and 'same' or 'other')"),
              "300000 223 same");

    // Another send lets the old body go; the new answer is read as before.
    run("events = {} x:open('GET', base .. '/status/404') x:send()");
    EXPECT_EQ(eval("return x.responseText"), "");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return x.status .. ' ' .. x.responseText"), "404 status 404");
    EXPECT_EQ(eval("local kb = heapKb() return kb < 100 or kb"), "true");

    // Sent from a coroutine that is collected before the answer comes.
    run("events = {} co = coroutine.create(function() "
        "  x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note('answer') end) "
        "  x:open('GET', base .. '/status/200') x:send() "
        "end) "
        "coroutine.resume(co) co = nil collectgarbage() collectgarbage()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(eval("return x.responseText"), "status 200");
}

// Memory that is garbage soon after it comes makes the collector work for
// its bytes at once, also in its pause after a full collection (an answer
// steps it so): garbage from before is gone after enough of it, with no
// collection called. Less than a kB does nothing, nor anything while a
// script has stopped the collector.
TEST(LuaCollectorPace, TheCollectorWorksForTheBytesItIsToldOfInItsPause)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const auto held = [L] {
        luaL_dostring(L, "return next(held) ~= nil");
        const bool still = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return still;
    };
    ASSERT_EQ(luaL_dostring(L, "held = setmetatable({}, {__mode = 'k'}) collectgarbage() collectgarbage() "
                               "held[{}] = true"),
              0);
    const std::size_t plenty = std::size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 * 4;
    ge::lua::collectAtThePaceOf(L, 1023);
    EXPECT_TRUE(held());
    lua_gc(L, LUA_GCSTOP, 0);
    ge::lua::collectAtThePaceOf(L, plenty);
    EXPECT_TRUE(held());
    lua_gc(L, LUA_GCRESTART, 0);
    ge::lua::collectAtThePaceOf(L, plenty);
    EXPECT_FALSE(held());
    lua_close(L);
}

TEST_F(LuaScriptNetwork, WebSocketEventsReachTheirHandlers)
{
    run(R"(
        ws = ge.WebSocket:create(wsUrl)
        state = ws:getReadyState()
        ws:registerScriptHandler(function(a) note('open[' .. a .. '] ' .. ws:getReadyState()) end, 0)
        ws:registerScriptHandler(function(m) note('first handler') end, 1)
        ws:registerScriptHandler(function(m)
          if type(m) == 'table' then note('binary ' .. table.concat(m, ',')) else note('text ' .. m) end
        end, 1)
        ws:registerScriptHandler(function(a) note('close[' .. a .. ']') end, 2)
        ws:registerScriptHandler(function(a) note('error') end, 3))");
    // Connecting, or already open: the socket's thread may connect before
    // the script's next line reads the state.
    const std::string first = eval("return state");
    EXPECT_TRUE(first == "0" || first == "1") << first;
    ASSERT_TRUE(waitForEvents(1));
    run("ws:sendString('hello') ws:sendString('\\0\\255') ws:sendString('a\\0b') ws:sendString('')");
    ASSERT_TRUE(waitForEvents(5));
    run("ws:sendString('cmd:frames')");
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(events(), "open[] 1|text hello|binary 0,255|binary 97,0,98|text |text 1,1,5;2,1,2;2,1,3;1,1,0");
    run("events = {} ws:close() note('closed') state = ws:getReadyState()");
    EXPECT_EQ(events(), "close[]|closed") << "the close handler runs inside close";
    EXPECT_EQ(eval("return state"), "3");
}

TEST_F(LuaScriptNetwork, WebSocketHandlersCanBeRemovedAndTheSocketDropped)
{
    run(R"(
        ws = ge.WebSocket:createByAProtocol(wsUrl, 'chat')
        ws:registerScriptHandler(function() ws:sendString('cmd:protocol') end, 0)
        ws:registerScriptHandler(function(m) note('message ' .. m) ws:unregisterScriptHandler(1) ws:sendString('x') end, 1)
        ws:registerScriptHandler(function() note('close') ws = nil collectgarbage() collectgarbage() end, 2))");
    ASSERT_TRUE(waitForEvents(1));
    // The echo of 'x' comes before the close.
    run("ws:sendString('cmd:close')");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events(), "message chat|close") << "the handler removed itself";
    EXPECT_EQ(eval("return tostring(ws)"), "nil");

    run("events = {} ws = ge.WebSocket:create('ws://127.0.0.1:" + std::to_string(nettest::closedPort()) +
        "/ws') ws:registerScriptHandler(function(a) note('error[' .. a .. ']') end, 3)");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "error[]");
}

TEST_F(LuaScriptNetwork, WebSocketArgumentErrors)
{
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"ge.WebSocket:create()", "error in function 'create'."},
        {"ge.WebSocket:create('ws://a', 1)", "error in function 'create'."},
        {"ge.WebSocket:create(nil)", "error in function 'create'.\n     argument #2 is 'nil'; 'string' expected."},
        {"ge.WebSocket:createByAProtocol('ws://a')", "error in function 'createByAProtocol'."},
        {"ge.WebSocket:createByAProtocol(wsUrl, nil)",
         "error in function 'createByAProtocol'.\n     argument #3 is 'nil'; 'string' expected."},
        {"ge.WebSocket:createByProtocolArray('ws://a', {})", "error in function 'createByProtocolArray'."},
        {"ge.WebSocket.getReadyState({})", "error in function 'getReadyState'."},
        {"ge.WebSocket.close(1)", "error in function 'close'."},
        {"ws:sendString({})", "error in function 'sendString'.\n     argument #2 is 'table'; 'string' expected."},
        {"ws:sendString(nil)", "error in function 'sendString'.\n     argument #2 is 'nil'; 'string' expected."},
        {"ws:sendString()", "error in function 'sendString'.\n     argument #2 is '[no object]'; 'string' expected."},
        {"ws:registerScriptHandler(1, 0)", "error in function 'registerScriptHandler'."},
        {"ws:registerScriptHandler(print, 4)", "error in function 'registerScriptHandler'."},
        {"ws:unregisterScriptHandler('open')", "error in function 'unregisterScriptHandler'."},
        // Refused at the call, before a connection is tried.
        {"ge.WebSocket:create('http://host/play')",
         "ge.WebSocket:create: the URL http://host/play is of the scheme 'http'; ws:// or wss:// expected"},
        {"ge.WebSocket:createByAProtocol('https://host/play', 'chat')",
         "ge.WebSocket:createByAProtocol: the URL https://host/play is of the scheme 'https'; ws:// or wss:// "
         "expected"},
    };
    run("ws = ge.WebSocket:create(wsUrl)");
    for (const auto& c : cases) {
        const std::string result = eval(c.body + std::string(" return 'no error'"));
        EXPECT_NE(result.find(c.error), std::string::npos) << c.body << " gave " << result;
    }
    run("ws:close() ws = ge.WebSocket:create('not a url')");
    EXPECT_TRUE(nettest::pumpUntil([&] { return eval("return ws:getReadyState()") == "3"; }));

    // A socket still held when the scripts end goes with the Lua state.
    run("ws = nil collectgarbage() keptSocket = ge.WebSocket:create(wsUrl)"
        " keptSocket:registerScriptHandler(function() end, 2)");
}

// A message sent while the socket cannot take it is not sent, and a line
// says so, naming the socket and why: once for each kind of mistake.
TEST_F(LuaScriptNetwork, WebSocketSendsOutsideTheOpenStateAreSaid)
{
    LogCapture log;
    // A server that never answers the handshake: the socket stays connecting.
    const std::string silent = nettest::LoopbackServer::instance().wsUrl("/ws-silent");
    run("ws = ge.WebSocket:create('" + silent +
        "') ws:sendString('early') ws:sendString('again') ws:close()"
        " ws:sendString('late') ws:sendString('\\0late')");
    const std::string url = "ws://127.0.0.1:" + std::to_string(nettest::LoopbackServer::instance().port());
    std::vector<std::string> said;
    for (const std::string& line : log.lines())
        if (line.find("ge.WebSocket ") == 0)
            said.push_back(line);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "ge.WebSocket " + url +
                            "/ws-silent: sendString before the open event (the socket is connecting); the message "
                            "is not sent",
                        "ge.WebSocket " + url +
                            "/ws-silent: sendString after the close (the socket is closed); the message is not sent",
                    }));

    // Nothing of them reached the server: its first frame is the one sent once open.
    run("events = {} ws = ge.WebSocket:create(wsUrl) ws:registerScriptHandler(function() ws:sendString('cmd:frames')"
        " end, 0) ws:registerScriptHandler(function(m) note('frames[' .. m .. ']') end, 1)");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "frames[]");
}

// A connection that fails says why in the log, with the URL's host, port and
// path, and the status of an upgrade the server refused; the script's error
// handler gets its empty name as before.
TEST_F(LuaScriptNetwork, WebSocketConnectionFailuresAreSaidWithTheirReason)
{
    const std::string closed = "ws://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/play";
    const std::string refused = nettest::LoopbackServer::instance().wsUrl("/status/403");
    const struct {
        std::string url;
        std::string reason;
    } cases[] = {
        {closed, ""},
        {refused, "(the server answered HTTP 403)"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        run("events = {} ws = ge.WebSocket:create('" + c.url +
            "') ws:registerScriptHandler(function(a) note('error[' .. a .. ']') end, 3)"
            " ws:registerScriptHandler(function(a) note('close[' .. a .. ']') end, 2)");
        ASSERT_TRUE(waitForEvents(2)) << c.url;
        EXPECT_EQ(events(), "error[]|close[]") << c.url;
        std::vector<std::string> said;
        for (const std::string& line : log.lines())
            if (line.find("WebSocket: connection to ") == 0)
                said.push_back(line);
        ASSERT_EQ(said.size(), 1u) << c.url;
        EXPECT_EQ(said[0].find("WebSocket: connection to " + c.url + " failed: "), 0u) << said[0];
        EXPECT_NE(said[0].find(c.reason), std::string::npos) << said[0];
    }
}

// A request whose client ends before the answer (as the game's request
// queue ends it after each of its answers) still gets that answer, and the
// script object goes afterwards, with its handler.
TEST_F(LuaScriptNetwork, ARequestWhoseClientEndsBeforeTheAnswerStillGetsItAndGoes)
{
    sendAndLetGo("/slow/300");
    ge::network::HttpClient::destroyInstance();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "answer");
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(stillHeld(), "0");
}

// A request the script let go of, answered after the director's end, is
// answered into the director made since; the script object and its handler
// go afterwards.
TEST_F(LuaScriptNetwork, ARequestAnsweredAfterTheDirectorsEndReachesTheNextDirector)
{
    sendAndLetGo("/gate/lua-after-end");
    ASSERT_TRUE(ge::test::endDirector());
    ge::Director::getInstance();
    EXPECT_EQ(nettest::LoopbackServer::instance().get("/open/lua-after-end"), "open");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "answer");
    EXPECT_EQ(stillHeld(), "0");
}

// A thousand requests sent to a server that never answers, each let go of by
// the script at once: none is collected while in flight, the threads stay a
// few, each handler is called once its request timed out, and then all go.
TEST_F(LuaScriptNetwork, RequestsInFlightAreHeldUntilTheirHandlersRan)
{
    ge::test::SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    ge::network::HttpClient::getInstance()->setTimeoutForConnectMs(40);
    const size_t threadsBefore = ge::test::threadCount();
    LogCapture log;
    run("held = setmetatable({}, {__mode = 'k'}) handled = 0 "
        "for i = 1, 1000 do "
        "  local r = ge.XMLHttpRequest:new() held[r] = true "
        "  r:registerScriptHandler(function() handled = handled + 1 end) "
        "  r:open('GET', 'http://127.0.0.1:" +
        std::to_string(silent.port()) +
        "/never') r:send() "
        "end "
        "collectgarbage() collectgarbage()");
    const std::string count = "local n = 0 for _ in pairs(held) do n = n + 1 end return n";
    EXPECT_EQ(eval(count), "1000");
    size_t mostThreads = 0;
    const bool ended = nettest::pumpUntil([&] {
        mostThreads = std::max(mostThreads, ge::test::threadCount());
        return eval("return handled") == "1000";
    });
    ge::network::HttpClient::getInstance()->setTimeoutForConnect(15);
    ASSERT_TRUE(ended) << eval("return handled");
    EXPECT_LE(mostThreads, threadsBefore + 1);
    // Each failed through its time-out: one line says so for all.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"XMLHttpRequest: GET http://127.0.0.1:" + std::to_string(silent.port()) +
                                       "/never failed: timed out: nothing moved for 40 ms"});
    EXPECT_EQ(eval("collectgarbage() collectgarbage() " + count), "0");
}

// A compressed answer reaches the script decoded.
TEST_F(LuaScriptNetwork, EncodedAnswersReachTheScriptDecoded)
{
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.status .. ' ' .. #x.responseText) end) "
        "expected = {} for i = 0, 299 do expected[#expected + 1] = string.char(i * 7 % 251) end "
        "expected = table.concat(expected)");
    for (const char* encoding : {"gzip", "deflate"}) {
        run(std::string("events = {} x:open('GET', base .. '/") + encoding + "/300') x:send()");
        ASSERT_TRUE(waitForEvents(1)) << encoding;
        EXPECT_EQ(events(), "200 300") << encoding;
        EXPECT_EQ(eval("return x.responseText == expected"), "true") << encoding;
        EXPECT_EQ(eval("return x:getResponseHeader('Content-Encoding')"), encoding);
    }
}

// A redirect whose body never ends, chunked or under a length of 10^12,
// reaches the script's handler as a failure once the bytes that came for it
// pass the bound, however few libcurl handed over; the honest redirect beside
// them comes whole.
TEST_F(LuaScriptNetwork, ARedirectsEndlessBodyEndsTheRequestAtTheSocketsBound)
{
    ge::network::HttpClient* client = ge::network::HttpClient::getInstance();
    const int64_t before = client->getMaxResponseSize();
    client->setMaxResponseSize(1 << 20);
    const std::shared_ptr<void> restore(nullptr, [&](void*) { client->setMaxResponseSize(before); });
    const int64_t wire = ge::host::ArrivalCount::boundFor(1 << 20);
    const std::string failed = "0 0 [more than " + std::to_string(wire) +
                               " bytes arrived on the connection for the answer (its headers, framing and redirects "
                               "counted)]";
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.status .. ' ' .. #x.responseText .. "
        "' [' .. x.statusText .. ']') end)");
    const struct {
        const char* path;
        std::string outcome;
    } cases[] = {
        {"/to/status/200", "200 10 [200 OK]"},
        {"/unseen/redirect-chunked", failed},
        {"/unseen/redirect-length", failed},
    };
    const nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.get("/log");
        run(std::string("events = {} x:open('GET', base .. '") + c.path + "') x:send()");
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(events(), c.outcome);
        if (c.outcome[0] == '0') {
            const int64_t sent =
                nettest::LoopbackServer::sentBytes(server.logUntil({std::string("sent ") + c.path}), c.path);
            EXPECT_GE(sent, 0);
            // What libcurl reads between two counts, and the kernels' buffers.
            EXPECT_LE(sent, wire + (2 << 20) + nettest::LoopbackServer::kernelBuffers());
        }
    }
}

// A compressed answer whose stream stops before its end is a failure: the
// script sees no body and the reason, and the log says it.
TEST_F(LuaScriptNetwork, EncodedAnswerCutInsideItsStreamFails)
{
    LogCapture log;
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.status .. ' ' .. #x.responseText .. "
        "' [' .. x.statusText .. ']') end) x:open('GET', base .. '/gzip/1050/half') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    const std::string outcome = events();
    EXPECT_EQ(outcome.rfind("0 0 [the gzip-encoded answer is cut: its stream stops before its end (", 0), 0u)
        << outcome;
    EXPECT_TRUE(log.contains("XMLHttpRequest: GET " + nettest::LoopbackServer::instance().url("") +
                             "/gzip/1050/half failed: the gzip-encoded answer is cut"));
}

// Bytes after a gzip stream's end reach the script as the answer they make:
// a second member is more of the body; anything else fails the request
// through its handler, the reason saying how many bytes followed, also when
// they never stop coming.
TEST_F(LuaScriptNetwork, BytesAfterAGzipStreamsEndReachTheScriptAsTheAnswerTheyMake)
{
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.status .. ' ' .. #x.responseText .. "
        "' [' .. x.statusText .. ']') end)");
    const struct {
        const char* path;
        const char* outcome;
    } cases[] = {
        {"/then/gzip/member", "200 1050 [200 OK]"},
        {"/then/gzip/text",
         "0 0 [the gzip-encoded answer does not decode: 9 bytes follow its stream's end, and no gzip "
         "member begins there]"},
        {"/then/gzip/zeros", "0 0 [the gzip-encoded answer does not decode: more than 65536 bytes follow its stream's "
                             "end, and no gzip member begins there]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        run(std::string("events = {} x:open('GET', base .. '") + c.path + "') x:send()");
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(events(), c.outcome);
        EXPECT_EQ(log.contains(std::string("XMLHttpRequest: GET ") + nettest::LoopbackServer::instance().url("") +
                               c.path + " failed: the gzip-encoded answer does not decode"),
                  c.outcome[0] == '0');
    }
}

// The time-out is a deadline for the whole answer, not only for a stall.
TEST_F(LuaScriptNetwork, RequestTimeoutEndsATrickle)
{
    run("x = ge.XMLHttpRequest:new() x:registerScriptHandler(function() note(x.readyState .. ' ' .. x.status) end)"
        " x.timeout = 1000 x:open('GET', base .. '/drip/300') x:send()");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "1 0");
}

TEST_F(LuaScriptNetwork, WebSocketMessageAboveTheLimitEndsInTheErrorHandler)
{
    run(R"(
        ws = ge.WebSocket:create(wsUrl)
        ws:registerScriptHandler(function() note('open') end, 0)
        ws:registerScriptHandler(function(m) note('message ' .. (type(m) == 'table' and #m or m)) end, 1)
        ws:registerScriptHandler(function(a) note('error[' .. a .. ']') end, 3))");
    ASSERT_TRUE(waitForEvents(1));
    run("ws:sendString('cmd:zeros " + std::to_string(16 * 1024 * 1024 + 1) + "') ws:sendString('cmd:zeros 3')");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events(), "open|error[]|message 3") << "the connection stays for the next message";
}

// One that never ends is told as it passes the limit, and its connection then
// closes, within twice the limit and what may come after the close. So does
// one that holds nothing (bytes after a compressed stream's end), which
// passes the limit as counted at the socket, whatever the error handler sends:
// within twice the limit with its allowance at the socket.
TEST_F(LuaScriptNetwork, WebSocketMessageThatNeverEndsEndsInTheErrorThenTheCloseHandler)
{
    using ge::network::WebSocket;
    const std::size_t limit = WebSocket::kDefaultMaxMessageSize;
    nettest::LoopbackServer& server = nettest::LoopbackServer::instance();
    const struct {
        const char* path;
        const char* command;
        const char* line;
        std::int64_t readAtMost;
    } cases[] = {
        {"/ws", "endless 82 0", "passed the limit of 16777216 bytes (",
         std::int64_t(2 * limit + 65536 + WebSocket::kMaxBytesAfterClose)},
        {"/ws-deflate", "endless c2 0 afterfinal", "passed the limit of 16777216 bytes at the socket",
         std::int64_t(WebSocket::socketAllowance(limit) + limit + 65536 + WebSocket::kMaxBytesAfterClose)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        run("events = {} ws = ge.WebSocket:create('" + server.wsUrl(c.path) + R"(')
            ws:registerScriptHandler(function() note('open') end, 0)
            ws:registerScriptHandler(function(m) note('message') end, 1)
            ws:registerScriptHandler(function() note('close') end, 2)
            ws:registerScriptHandler(function(a)
                ws:sendString('from the error handler')
                note('error[' .. a .. ']')
            end, 3))");
        ASSERT_TRUE(waitForEvents(1));
        server.get("/log");
        LogCapture log;
        run(std::string("ws:sendString('cmd:") + c.command + "')");
        ASSERT_TRUE(waitForEvents(3));
        EXPECT_EQ(events(), "open|error[]|close");
        EXPECT_TRUE(log.contains(c.line));
        const std::int64_t sent =
            nettest::LoopbackServer::sentBytes(server.logUntil({"sent ws "}), std::string("ws ") + c.command);
        EXPECT_GE(sent, 0);
        EXPECT_LE(sent, c.readAtMost + nettest::LoopbackServer::kernelBuffers());
    }
}

TEST_F(LuaScriptNetwork, WebSocketUrlTooLongForTheHandshakeIsALuaError)
{
    const std::string host(300, 'h');
    EXPECT_NE(eval("ge.WebSocket:create('ws://" + host + "/ws') return 'no error'").find("too long"),
              std::string::npos);
    EXPECT_NE(
        eval("ge.WebSocket:createByAProtocol(wsUrl .. string.rep('p', 80000), 'a') return 'no error'").find("too long"),
        std::string::npos);
    run("ws = ge.WebSocket:create(wsUrl) ws:registerScriptHandler(function() note('open') end, 0)");
    EXPECT_TRUE(waitForEvents(1));
}

// A socket the script keeps only in a local of the function that made it,
// with handlers that do not name it, lives while it is open: the full
// collection that follows a large binary message does not end it. The test
// reaches it through a weak table alone. Once closed, and its close handler
// run, it goes.
TEST_F(LuaScriptNetwork, AnOpenSocketKeptByNoScriptLivesUntilItCloses)
{
    for (const char* path : {"/ws", "/ws-deflate"}) {
        SCOPED_TRACE(path);
        run("events = {} got = {} weak = setmetatable({}, {__mode = 'v'}) "
            "local function connect() "
            "  local ws = ge.WebSocket:create('" +
            nettest::LoopbackServer::instance().wsUrl(path) +
            "') "
            "  ws:registerScriptHandler(function() note('open') end, 0) "
            "  ws:registerScriptHandler(function(m) "
            "    got[#got + 1] = type(m) == 'table' and ('binary ' .. #m) or (#m == 65536 and m == letters) and 'text' "
            "      or m "
            "    if m == 'END' then note('end') end "
            "  end, 1) "
            "  ws:registerScriptHandler(function() note('close') end, 2) "
            "  ws:registerScriptHandler(function() note('error') end, 3) "
            "  weak.ws = ws "
            "end "
            "letters = string.rep('abcdefghijklmnopqrstuvwxyz', 2521):sub(1, 65536) "
            "connect() collectgarbage() collectgarbage()");
        ASSERT_TRUE(waitForEvents(1));
        ASSERT_EQ(events(), "open");
        run("weak.ws:sendString('cmd:send 1 12582912 bytes') weak.ws:sendString('cmd:send 200 65536 text') "
            "weak.ws:sendString('END')");
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(events(), "open|end");
        EXPECT_EQ(eval("return #got .. ' ' .. got[1] .. ' ' .. got[#got]"), "202 binary 12582912 END");
        EXPECT_EQ(eval("local n = 0 for i = 2, 201 do n = n + (got[i] == 'text' and 1 or 0) end return n"), "200");

        // Closed by the server: the close handler runs, then the socket goes.
        run("weak.ws:sendString('cmd:close')");
        ASSERT_TRUE(waitForEvents(3));
        EXPECT_EQ(events(), "open|end|close");
        EXPECT_EQ(eval("collectgarbage() collectgarbage() return tostring(weak.ws)"), "nil");
    }
}

// Handlers that name their socket hold it no longer than it is open: once
// closed, and its close handler run, nothing more can reach them, and the
// socket and they go at the next collection.
TEST_F(LuaScriptNetwork, AClosedSocketGoesEvenWhenItsHandlersNameIt)
{
    run("weak = setmetatable({}, {__mode = 'v'}) "
        "local ws = ge.WebSocket:create(wsUrl) "
        "ws:registerScriptHandler(function() ws:close() end, 0) "
        "ws:registerScriptHandler(function() note('close ' .. ws:getReadyState()) end, 2) "
        "weak.ws = ws");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events(), "close 3");
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return tostring(weak.ws)"), "nil");
}
