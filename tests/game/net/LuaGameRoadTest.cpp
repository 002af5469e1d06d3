// The game road seen from a script: LuaNetWork and WebSocketClient called
// from Lua against the stand-in game server on 127.0.0.1, answers decoded
// with cjson.
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "game/modules/GameLuaModules.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/HttpUtil.h"
#include "game/net/WebSocketClient.h"
#include "tests/game/net/GameServer.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

// Runs script chunks in the process's shared Lua state. Script callbacks append text to the global
// table road, and waitFor pumps until the wanted text is in it, so the C++ side sees asynchronous
// answers only through that table.
class LuaGameRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // The Lua state outlives each fixture object, so the game modules are registered by the
        // first test only.
        static bool registered = false;
        if (!registered) {
            registered = true;
            registerGameLuaModules(stack->getLuaState());
        }
        // A fixed session value makes the header bytes predictable; the WebSocket test looks for
        // this 1 in its frame.
        HttpPacketCodec::getInstance()->setSessionValue(1);
        HttpPacketCodec::getInstance()->setKeyBytes({0x10, 0x20, 0x30, 0x40, 0x50});
        // The replies are thrown away: asking takes what the server has recorded, so traffic of an
        // earlier test is not mistaken for this one's.
        server().command("posts");
        server().command("frames");
        // Run before each test, which also gives it an empty road; notes left from another test
        // would end a wait too early.
        run(R"(
            cjson = require("cjson")
            road = {}
            function note(text) road[#road + 1] = text end
            -- Connection codes arrive as numbers, messages as a list of {[id] = json}.
            function onSocket(t)
              if type(t.data) == "number" then note("code " .. t.data) return end
              for _, packet in ipairs(t.data) do
                for id, json in pairs(packet) do note("message " .. id .. " state " .. cjson.decode(json).state) end
              end
            end)");
    }
    void TearDown() override
    {
        // The socket is closed and the waiting requests dropped first; then the pump lets a
        // request already under way finish, so that its answer does not reach the next test.
        WebSocketClient::getInstance()->close();
        NormalRequest::getInstance()->clearQueue();
        ge::test::pumpUntil([] { return !NormalRequest::getInstance()->isBusy(); });
    }

    static GameServer& server() { return GameServer::instance(); }
    void run(const std::string& code)
    {
        // A failed ASSERT leaves only this function, so the calling test continues after it.
        ASSERT_FALSE(stack->executeString(code.c_str()) != 0 && stack->lastCallFailed());
        ASSERT_FALSE(stack->lastCallFailed()) << stack->lastError();
    }
    // Pumps until the script noted the text; returns everything noted.
    bool waitFor(const std::string& text)
    {
        return ge::test::pumpUntil([&] {
            // The comparison is for the whole text, not a part. The result goes through the global
            // found, which is written anew on each pump.
            stack->executeString(("for _, t in ipairs(road) do if t == " + quoted(text) +
                                  " then found = true return end end found = false")
                                     .c_str());
            lua_State* L = stack->getLuaState();
            lua_getglobal(L, "found");
            const bool found = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
            return found;
        });
    }
    // Nothing is escaped, so the text must not contain a single quote or a backslash.
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    ge::LuaStack* stack = nullptr;
};

} // namespace

TEST_F(LuaGameRoad, ScriptSendsOverWebSocketAndReceivesDecodedMessages)
{
    run("ws = WebSocketClient:getInstance() ws:setNetEnv('" + server().wsAddress() + "', onSocket)");
    ASSERT_TRUE(waitFor("code 8000"));
    // Client and server learn of the open connection separately; both must know before traffic is
    // checked.
    ASSERT_TRUE(ge::test::pumpUntil([] { return server().command("connected") == "yes"; }));

    run("ws:send(401, cjson.encode({}))");
    std::string frames;
    // The answer is kept inside the condition because asking empties the server's record: a second
    // question would not return the same frame.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !(frames = server().command("frames")).empty(); }));
    // The frame is in hex. Its first 8 digits are the four-byte length, the next 16 the session
    // and the next 4 the command: 0x0191 is 401.
    EXPECT_EQ(frames.substr(8, 16 + 4), "0000000000000001"
                                        "0191")
        << "session, then command 401";

    // The one payload byte, 3, comes back to the script as the state field of the decoded JSON.
    EXPECT_EQ(server().command("push " + frameHex({{4996, "\x03"}})), "ok");
    EXPECT_TRUE(waitFor("message 4996 state 3"));

    EXPECT_EQ(server().command("close"), "ok");
    EXPECT_TRUE(waitFor("code 8006")) << "server drop";
    // The road is emptied first, since the "code 8000" of the first connection would satisfy the
    // wait at once.
    run("road = {} ws:connectAgain()");
    EXPECT_TRUE(waitFor("code 8000")) << "reconnect";
    // The close is reported inside the call: the call still returns its receiver.
    run("road = {} closedReturnsTheClient = ws:close() == ws");
    EXPECT_TRUE(waitFor("code 8006")) << "close";
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, "closedReturnsTheClient");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);

    // Nothing listens on port 1, so the connection attempt fails and the handler gets 8002.
    run("road = {} ws:setNetEnv('127.0.0.1:1/ws', onSocket)");
    EXPECT_TRUE(waitFor("code 8002")) << "connection failure";
}

TEST_F(LuaGameRoad, ScriptSendsOverHttpAndReceivesDecodedMessages)
{
    // The answer has to be set before the script sends, as the server replies with whatever is set
    // when the request comes.
    EXPECT_EQ(server().command("answer 200 " + frameHex({{4996, "\x01"}})), "ok");
    run("LuaNetWork:sendGameData(400, '{}', '" + server().url() +
        "', function(t) for _, p in ipairs(t.data) do for id, json in pairs(p) do"
        " note('http ' .. id .. ' state ' .. cjson.decode(json).state) end end end,"
        " function(t) note('http failed ' .. tostring(t.data)) end)");
    EXPECT_TRUE(waitFor("http 4996 state 1"));
    // The posted packet starts with its own length, 0x0e: 4 length bytes, 8 of session and 2 of
    // command make 14, so '{}' adds no body.
    EXPECT_EQ(server().command("posts").substr(0, 8), "0000000e");

    EXPECT_EQ(server().command("answer 500 -"), "ok");
    // On a failed request the second function is called, with the HTTP status as its data.
    run("LuaNetWork:sendGameData(400, '{}', '" + server().url() +
        "', function() note('unexpected') end, function(t) note('http failed ' .. tostring(t.data)) end)");
    EXPECT_TRUE(waitFor("http failed 500"));
}

TEST_F(LuaGameRoad, BindingErrorsAreLuaErrors)
{
    // pcall turns the binding's error into the global message. The receiver passed by the colon is
    // not counted, so this call has one argument.
    stack->executeString("ok, message = pcall(function() LuaNetWork:clearPacketList(1) end)");
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, "message");
    EXPECT_NE(std::string(lua_tostring(L, -1))
                  .find("LuaNetWork:clearPacketList has wrong number of arguments: 1, "
                        "was expecting 0 \n"),
              std::string::npos);
    lua_pop(L, 1);
    // This refusal complains of the arguments themselves, not of their number, and names the C++
    // binding function.
    stack->executeString("ok, message = pcall(function() LuaNetWork:sendJsonData('{}', 'u', function() end, 1) end)");
    lua_getglobal(L, "message");
    EXPECT_NE(std::string(lua_tostring(L, -1))
                  .find("invalid arguments in function "
                        "'lua_luanetwork_LuaNetWork_sendJsonData'"),
              std::string::npos);
    lua_pop(L, 1);
    // The count is right but a table is the wrong type; that is reported with the same count
    // message, hence 1 given and 1 expected.
    stack->executeString("ok, message = pcall(function() WebSocketClient:getInstance():send({}) end)");
    lua_getglobal(L, "message");
    EXPECT_NE(std::string(lua_tostring(L, -1))
                  .find("WebSocketClient:send has wrong number of arguments: 1, "
                        "was expecting 1"),
              std::string::npos);
    lua_pop(L, 1);
    // Both lookups must give values that are equal in Lua, or scripts could not compare clients as
    // the ws:close() == ws check does.
    stack->executeString("same = WebSocketClient:getInstance() == WebSocketClient:getInstance()");
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}
