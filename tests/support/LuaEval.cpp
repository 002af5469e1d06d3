/*
 * Carries a script's result to C++ as text through the Lua global result.
 */
#include "tests/support/LuaEval.h"

#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <lua.hpp>

namespace ge {
namespace test {

std::string evalProtected(LuaStack* stack, const std::string& body)
{
    const std::string code =
        "local ok, r = pcall(function() " + body + " end) result = ok and tostring(r) or ('error: ' .. tostring(r))";
    stack->executeString(code.c_str());
    lua_State* L = stack->getLuaState();
    lua_getglobal(L, "result");
    // Copied before the pop, after which Lua may collect the text. A body returning nothing reads
    // "nil".
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    stack->clean();
    return text;
}

} // namespace test
} // namespace ge
