/*
 * Exposes two C++ classes to Lua: LuaNetWork, whose functions are static calls on the class, and
 * WebSocketClient, whose functions work on one shared instance. Each binding checks its argument
 * count, converts the stack values, forwards them and, apart from getInstance, returns the
 * receiver by cutting the stack to index 1. Callbacks travel as integer ids, made here from Lua
 * functions or, for sendJsonData, passed in ready-made. The two registration functions do not
 * depend on each other.
 */
#include "game/modules/LuaNetworkModule.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "game/modules/GameLuaClass.h"
#include "game/net/LuaNetWork.h"
#include "game/net/WebSocketClient.h"

#include <lua.hpp>
#include <tolua++.h>

#include <typeinfo>

namespace {

int argumentCount(lua_State* L)
{
    // Used by the functions called on an instance; the class functions count through
    // classFunctionArguments instead.
    return lua_gettop(L) - 1;
}

int sendGameData(lua_State* L)
{
    const int argc = classFunctionArguments(L, "LuaNetWork", "sendGameData");
    if (argc != 5)
        return ge::lua::wrongArgumentCount(L, "LuaNetWork:sendGameData", argc, 5);
    // The handlers are kept before the other arguments are read.
    const int onSuccess = toluafix_ref_function(L, 5, 0);
    // The two functions are the last arguments, at 5 and 6, after type, json and url at 2 to 4.
    const int onFailure = toluafix_ref_function(L, 6, 0);
    std::int32_t type = 0;
    std::string json, url;
    if (!lua_to_int32(L, 2, &type) || !lua_to_std_string(L, 3, &json) || !lua_to_std_string(L, 4, &url))
        return ge::lua::invalidArguments(L, "lua_luanetwork_LuaNetWork_sendGameData");
    // url.c_str() points into a local string and is valid only until this function returns;
    // anything that outlives the call needs its own copy.
    LuaNetWork::sendGameData(type, json, url.c_str(), onSuccess, onFailure);
    lua_settop(L, 1);
    return 1;
}

int clearPacketList(lua_State* L)
{
    const int argc = classFunctionArguments(L, "LuaNetWork", "clearPacketList");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "LuaNetWork:clearPacketList", argc, 0);
    LuaNetWork::clearPacketList();
    lua_settop(L, 1);
    return 1;
}

int sendJsonData(lua_State* L)
{
    const int argc = classFunctionArguments(L, "LuaNetWork", "sendJsonData");
    if (argc != 4)
        return ge::lua::wrongArgumentCount(L, "LuaNetWork:sendJsonData", argc, 4);
    std::string json, url;
    // Unlike in sendGameData, the handlers arrive as integer ids that the script already holds,
    // and no Lua function is referenced here.
    std::int32_t onSuccess = 0, onFailure = 0;
    if (!lua_to_std_string(L, 2, &json) || !lua_to_std_string(L, 3, &url) || !lua_to_int32(L, 4, &onSuccess) ||
        !lua_to_int32(L, 5, &onFailure))
        return ge::lua::invalidArguments(L, "lua_luanetwork_LuaNetWork_sendJsonData");
    LuaNetWork::sendJsonData(json, url.c_str(), onSuccess, onFailure);
    lua_settop(L, 1);
    return 1;
}

// The instance functions act on the one client whatever the receiver is.
WebSocketClient* client()
{
    // Asked for on each call and not cached, so the bindings act on whatever getInstance returns
    // at that moment.
    return WebSocketClient::getInstance();
}

int wsClose(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "WebSocketClient:close", argc, 0);
    client()->close();
    // The receiver is not looked at, so whatever value the script called close on comes back
    // unchanged.
    lua_settop(L, 1);
    return 1;
}

int wsSetNetEnv(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "WebSocketClient:setNetEnv", argc, 2);
    // The reference is made before the address at 2 is converted, the same order as in
    // sendGameData.
    const int handler = toluafix_ref_function(L, 3, 0);
    std::string address;
    if (!lua_to_std_string(L, 2, &address))
        return ge::lua::invalidArguments(L, "lua_websocketclient_WebSocketClient_setNetEnv");
    client()->setNetEnv(address, handler);
    lua_settop(L, 1);
    return 1;
}

int wsConnectAgain(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "WebSocketClient:connectAgain", argc, 0);
    client()->connectAgain();
    lua_settop(L, 1);
    return 1;
}

int wsSend(lua_State* L)
{
    const int argc = argumentCount(L);
    // The count picks the C++ function: send(id, json) goes to send and send(text) goes to
    // sendText. A value that does not convert falls through to the error at the end, just as a
    // wrong count does.
    if (argc == 2) {
        std::int32_t id = 0;
        std::string json;
        if (lua_to_int32(L, 2, &id) && lua_to_std_string(L, 3, &json)) {
            client()->send(id, json.c_str());
            lua_settop(L, 1);
            return 1;
        }
    } else if (argc == 1) {
        std::string text;
        if (lua_to_std_string(L, 2, &text)) {
            client()->sendText(text);
            lua_settop(L, 1);
            return 1;
        }
    }
    return ge::lua::wrongArgumentCount(L, "WebSocketClient:send", argc, 1);
}

int wsGetInstance(lua_State* L)
{
    const int argc = classFunctionArguments(L, "WebSocketClient", "getInstance");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "WebSocketClient:getInstance", argc, 0);
    WebSocketClient* instance = WebSocketClient::getInstance();
    // A null instance becomes nil, so a script can test the result before using it.
    if (!instance) {
        lua_pushnil(L);
        return 1;
    }
    push_object_to_lua(L, "WebSocketClient", instance);
    return 1;
}

} // namespace

int lua_luanetwork_register(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"sendGameData", sendGameData}, {"clearPacketList", clearPacketList}, {"sendJsonData", sendJsonData}, {}};
    registerGameLuaClass(L, "LuaNetWork", "", functions, typeid(LuaNetWork).name());
    return 1;
}

int lua_websocketclient_register(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"close", wsClose}, {"setNetEnv", wsSetNetEnv},     {"connectAgain", wsConnectAgain},
        {"send", wsSend},   {"getInstance", wsGetInstance}, {}};
    registerGameLuaClass(L, "WebSocketClient", "ge.WebSocket::Delegate", functions, typeid(WebSocketClient).name());
    return 1;
}
