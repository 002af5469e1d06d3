#pragma once
// A Lua function held by native code as a handler id. The id is released
// when the last copy of the callback goes (after its call, or when the
// object that kept it replaces it or ends without calling it). The stack is
// retained so a release after the script engine has ended still finds its
// state.
#include <memory>

#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>

namespace ge::lua {

class LuaHandler {
public:
    LuaHandler(LuaStack* stack, int handler) : _stack(stack), _handler(handler) { _stack->retain(); }
    ~LuaHandler()
    {
        _stack->releaseHandler(_handler);
        _stack->release();
    }
    LuaHandler(const LuaHandler&) = delete;
    LuaHandler& operator=(const LuaHandler&) = delete;

    LuaStack* stack() const { return _stack; }
    int handler() const { return _handler; }

private:
    LuaStack* _stack;
    int _handler;
};

// Whether two threads belong to one Lua state (they share its registry): a
// coroutine of the engine's state may hand native code its functions.
inline bool sameState(lua_State* a, lua_State* b)
{
    if (a == b)
        return true;
    lua_pushvalue(a, LUA_REGISTRYINDEX);
    lua_pushvalue(b, LUA_REGISTRYINDEX);
    const bool same = lua_topointer(a, -1) == lua_topointer(b, -1);
    lua_pop(a, 1);
    lua_pop(b, 1);
    return same;
}

// The function at the index as a shared handler; null for another value.
inline std::shared_ptr<LuaHandler> handlerAt(lua_State* L, int index)
{
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    if (!lua_isfunction(L, index) || !stack || !sameState(stack->getLuaState(), L))
        return nullptr;
    const int id = toluafix_ref_function(L, index, 0);
    return id ? std::make_shared<LuaHandler>(stack, id) : nullptr;
}

} // namespace ge::lua
