/*
 * Raises the shared Lua errors for wrong argument counts, wrong argument types and a bad self;
 * luaL_error does not return, so the int results only let a binding end with a return statement.
 */
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"

#include <tolua++.h>

namespace ge::lua {

int wrongArgumentCount(lua_State* L, const char* luaName, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", luaName, argc, expected);
}

int invalidArguments(lua_State* L, const char* bindingName)
{
    const std::string text = std::string("invalid arguments in function '") + bindingName + "'";
    // LuaJIT unwinds this frame like an exception, so the text is released.
    tolua_error(L, text.c_str(), nullptr);
    return 0;
}

int noOverload(lua_State* L, const char* luaName, int argc, std::initializer_list<int> counts, const char* bindingName)
{
    // A count that matches an overload means the types were wrong. With counts {1, 3}, 3 arguments
    // give the invalid-arguments error and 2 give "was expecting 1".
    for (int count : counts)
        if (count == argc)
            return invalidArguments(L, bindingName);
    return wrongArgumentCount(L, luaName, argc, counts.size() ? *counts.begin() : 0);
}

void* checkSelf(lua_State* L, const char* type, const char* bindingName)
{
    tolua_Error error;
    // Slot 1 may have the right type yet hold a null object; both cases end in the error.
    void* object = tolua_isusertype(L, 1, type, 0, &error) ? tolua_tousertype(L, 1, nullptr) : nullptr;
    if (!object)
        luaL_error(L, "invalid 'self' in function '%s'", bindingName);
    return object;
}

} // namespace ge::lua
