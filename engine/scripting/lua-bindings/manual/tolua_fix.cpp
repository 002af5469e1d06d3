/*
 * Keeps Lua functions in a registry table under integer ids, so native code can hold a plain int.
 * toluafix_open has to run first, because the other functions index the table it creates. The id
 * counter is shared by the whole process, not kept for each Lua state.
 */
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>

#include <initializer_list>

namespace {
const char kPtrMapping[] = "toluafix_refid_ptr_mapping";
const char kTypeMapping[] = "toluafix_refid_type_mapping";
const char kFunctionMapping[] = "toluafix_refid_function_mapping";

// Ids are never reused, also after their functions are released.
int s_functionRefId = 0;

void pushFunctionMapping(lua_State* L)
{
    lua_pushstring(L, kFunctionMapping);
    lua_rawget(L, LUA_REGISTRYINDEX);
}
} // namespace

void toluafix_open(lua_State* L)
{
    for (const char* name : {kPtrMapping, kTypeMapping, kFunctionMapping}) {
        lua_pushstring(L, name);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

int toluafix_ref_function(lua_State* L, int index, int)
{
    if (!lua_isfunction(L, index))
        return 0;
    ++s_functionRefId;
    pushFunctionMapping(L);
    lua_pushinteger(L, s_functionRefId);
    // Two values were pushed since the call, so a relative index would miss: -1 would copy the id
    // itself.
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return s_functionRefId;
}

void toluafix_get_function_by_refid(lua_State* L, int refid)
{
    pushFunctionMapping(L);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void toluafix_remove_function_by_refid(lua_State* L, int refid)
{
    pushFunctionMapping(L);
    lua_pushinteger(L, refid);
    // Storing nil deletes the entry; an id that has none changes nothing.
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
