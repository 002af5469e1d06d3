#pragma once

struct lua_State;

// The scripts' classes "LuaNetWork" (HTTP sending of game commands) and
// "WebSocketClient" (the game's connection). Each returns 1.
int lua_luanetwork_register(lua_State* L);
int lua_websocketclient_register(lua_State* L);
