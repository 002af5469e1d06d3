#pragma once

struct lua_State;

// The engine's network module for scripts: makes "cjson" loadable, then
// registers "ge.WebSocket" with its handler functions and "ge.XMLHttpRequest".
// Returns 1.
int lua_register_network_module(lua_State* L);
int lua_register_websocket_class(lua_State* L);
int lua_register_websocket_handlers(lua_State* L);
