/*
 * Creates the one engine on first use and retains its Lua stack, which create hands back
 * autoreleased.
 */
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"

#include "engine/scripting/lua-bindings/manual/LuaStack.h"

namespace ge {

LuaEngine* LuaEngine::getInstance()
{
    static LuaEngine* instance = new LuaEngine();
    return instance;
}

LuaEngine::LuaEngine() : _stack(LuaStack::create())
{
    _stack->retain();
}

} // namespace ge
