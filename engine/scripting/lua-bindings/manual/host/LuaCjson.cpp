/*
 * Makes require("cjson") find luaopen_cjson without a file search, so the module opens at its
 * first require.
 */
#include "engine/scripting/lua-bindings/manual/host/LuaCjson.h"

#include <lua.hpp>

extern "C" int luaopen_cjson(lua_State* L);

int register_cjson_preload(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_cjson);
    lua_setfield(L, -2, "cjson");
    lua_pop(L, 2);
    return 1;
}
