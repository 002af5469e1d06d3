/*
 * Registers tolua++ classes for the game and evens out the two ways of calling their class
 * functions. The second part relies on the first: tolua++ keeps a class's table in the Lua
 * registry under its name, and that table is looked up there to recognise or supply a receiver.
 */
#include "game/modules/GameLuaClass.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

void registerGameLuaClass(lua_State* L, const char* name, const char* base, const luaL_Reg* functions,
                          const char* typeIdName)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    if (*base)
        tolua_usertype(L, base);
    tolua_usertype(L, name);
    tolua_cclass(L, name, name, base, nullptr);
    tolua_beginmodule(L, name);
    for (const luaL_Reg* f = functions; f->name; ++f)
        tolua_function(L, f->name, f->func);
    tolua_endmodule(L);
    tolua_endmodule(L);
    lua_type_by_type_id[typeIdName] = name;
    lua_type_by_class_name[name] = name;
}

namespace {

// Whether the value at 1 is a table that reaches the class's own function of
// that name: the class table, or a table whose lookups lead to it.
bool reachesClassFunction(lua_State* L, const char* name, const char* function)
{
    if (!lua_istable(L, 1))
        return false;
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // Both lookups follow __index, so a derived script table yields the very same function as the
    // class.
    lua_getfield(L, -1, function);
    lua_getfield(L, 1, function);
    const bool same = lua_isfunction(L, -1) && lua_rawequal(L, -1, -2);
    // Removes the class table and both functions, leaving the caller's arguments as they were.
    lua_pop(L, 3);
    return same;
}

} // namespace

int classFunctionArguments(lua_State* L, const char* name, const char* function)
{
    // Class.f(a, b) starts with two values and gets the class table put below them; Class:f(a, b)
    // already has three. Both return 2.
    if (ge::lua::firstArgument(L, name) == 1 && !reachesClassFunction(L, name, function)) {
        lua_pushstring(L, name);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_insert(L, 1);
    }
    return lua_gettop(L) - 1;
}
