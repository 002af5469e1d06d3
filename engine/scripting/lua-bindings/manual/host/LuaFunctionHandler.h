#pragma once
// A Lua function held by native code as a handler id. The id is released
// when the last copy of the callback goes (after its call, or when the
// object that kept it replaces it or ends without calling it). The stack is
// not kept alive: the state holds, through the objects its scripts own, the
// callbacks that hold handlers, and that circle would keep it and them past
// the engine's end. Once the stack is gone the handler calls nothing.
#include "engine/foundation/WeakHandle.h"

#include <memory>

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>

namespace ge::lua {

class LuaHandler {
public:
    LuaHandler(LuaStack* stack, int handler) : _stack(stack), _handler(handler) {}
    ~LuaHandler()
    {
        if (LuaStack* stack = _stack)
            stack->releaseHandler(_handler);
    }
    LuaHandler(const LuaHandler&) = delete;
    LuaHandler& operator=(const LuaHandler&) = delete;

    // Null once the engine's stack has ended.
    LuaStack* stack() const { return _stack; }
    int handler() const { return _handler; }

private:
    WeakHandle<LuaStack> _stack;
    int _handler;
};

// Whether L is the engine's state or one of its threads (a coroutine): the
// threads of one state share its registry. Read in place, without touching
// the stack of the engine's state, which is busy resuming the coroutine.
inline bool sharesState(lua_State* L, lua_State* engineState)
{
    return L == engineState || lua_topointer(L, LUA_REGISTRYINDEX) == lua_topointer(engineState, LUA_REGISTRYINDEX);
}

// The function at the index as a shared handler; null for another value. The
// function may come from a coroutine; it is called on the engine's stack.
inline std::shared_ptr<LuaHandler> handlerAt(lua_State* L, int index)
{
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    if (!lua_isfunction(L, index) || !stack || !sharesState(L, stack->getLuaState()))
        return nullptr;
    const int id = toluafix_ref_function(L, index, 0);
    return id ? std::make_shared<LuaHandler>(stack, id) : nullptr;
}

// The function argument at lo as a shared handler; anything else raises the
// binding's argument error naming the argument (its number as the script
// counts).
inline std::shared_ptr<LuaHandler> handlerArgument(lua_State* L, int lo, const char* bindingName, const char* luaName,
                                                   int argument)
{
    std::shared_ptr<LuaHandler> handler = handlerAt(L, lo);
    if (!handler)
        argumentError(L, bindingName, luaName, argument, lo, "function");
    return handler;
}

} // namespace ge::lua
