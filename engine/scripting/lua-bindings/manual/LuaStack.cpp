/*
 * Owns a Lua state and moves values and calls between C++ and it. Callers push arguments and run a
 * function by handler id, or run a string of code; executeFunction makes the protected call and
 * turns its result into an int. Errors end there as 0, so callers cannot tell a failed call from
 * one that returned 0 or nil. The state is opened by init, which create calls, and closed by the
 * destructor.
 */
#include "engine/scripting/lua-bindings/manual/LuaStack.h"

#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>

#include <cmath>
#include <new>

namespace ge {

LuaStack* LuaStack::create()
{
    LuaStack* stack = new (std::nothrow) LuaStack();
    if (!stack)
        return nullptr;
    stack->init();
    stack->autorelease();
    return stack;
}

LuaStack::~LuaStack()
{
    if (_state)
        lua_close(_state);
}

bool LuaStack::init()
{
    _state = luaL_newstate();
    luaL_openlibs(_state);
    toluafix_open(_state);
    return true;
}

void LuaStack::clean()
{
    lua_settop(_state, 0);
}

void LuaStack::pushInt(int value)
{
    lua_pushinteger(_state, value);
}

void LuaStack::pushFloat(float value)
{
    lua_pushnumber(_state, value);
}

void LuaStack::pushBoolean(bool value)
{
    lua_pushboolean(_state, value);
}

void LuaStack::pushString(const char* value)
{
    lua_pushstring(_state, value);
}

void LuaStack::pushString(const char* value, int length)
{
    lua_pushlstring(_state, value, static_cast<size_t>(length));
}

void LuaStack::pushNil()
{
    lua_pushnil(_state);
}

void LuaStack::pushLuaValue(const LuaValue& value)
{
    switch (value.getType()) {
    case kLuaValueTypeInt: pushInt(value.intValue()); break;
    case kLuaValueTypeFloat: pushFloat(value.floatValue()); break;
    case kLuaValueTypeBoolean: pushBoolean(value.booleanValue()); break;
    case kLuaValueTypeString: {
        const std::string& text = value.stringValue();
        pushString(text.data(), static_cast<int>(text.size()));
        break;
    }
    case kLuaValueTypeDict: pushLuaValueDict(value.dictValue()); break;
    case kLuaValueTypeArray: pushLuaValueArray(value.arrayValue()); break;
    // Engine objects need the typed userdata of the full host; until it is
    // there they arrive as nil.
    case kLuaValueTypeObject: pushNil(); break;
    }
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict)
{
    lua_newtable(_state);
    for (const auto& entry : dict) {
        lua_pushlstring(_state, entry.first.data(), entry.first.size());
        pushLuaValue(entry.second);
        // The key and value lie above the table, which puts it at -3. An entry that arrives as nil
        // leaves its key absent.
        lua_rawset(_state, -3);
    }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array)
{
    lua_newtable(_state);
    int index = 1;
    for (const LuaValue& value : array) {
        pushLuaValue(value);
        // Lua lists begin at 1. An element pushed as nil still uses up its index and leaves a gap.
        lua_rawseti(_state, -2, index++);
    }
}

bool LuaStack::pushFunctionByHandler(int handler)
{
    toluafix_get_function_by_refid(_state, handler);
    if (!lua_isfunction(_state, -1)) {
        lua_pop(_state, 1);
        return false;
    }
    return true;
}

int LuaStack::executeFunction(int argumentCount)
{
    const int functionIndex = -(argumentCount + 1);
    if (!lua_isfunction(_state, functionIndex)) {
        lua_pop(_state, argumentCount + 1);
        return 0;
    }
    int traceback = 0;
    lua_getglobal(_state, "__G__TRACKBACK__");
    if (lua_isfunction(_state, -1)) {
        // For 2 arguments the function is at -3 and the handler goes below it, at -4. lua_pcall
        // removes the function and arguments but leaves the handler, hence the two pops later.
        lua_insert(_state, functionIndex - 1);
        traceback = functionIndex - 1;
    } else {
        lua_pop(_state, 1);
    }

    ++_callDepth;
    const int error = lua_pcall(_state, argumentCount, 1, traceback);
    --_callDepth;
    if (error) {
        lua_pop(_state, traceback ? 2 : 1);
        return 0;
    }

    // Booleans give 0 or 1, numbers and numeric strings lose their fraction (2.9 to 2, -2.9 to
    // -2), and anything else stays 0.
    int result = 0;
    if (lua_type(_state, -1) == LUA_TBOOLEAN)
        result = lua_toboolean(_state, -1);
    else if (lua_isnumber(_state, -1))
        result = static_cast<int>(std::trunc(lua_tonumber(_state, -1)));
    lua_pop(_state, traceback ? 2 : 1);
    return result;
}

int LuaStack::executeFunctionByHandler(int handler, int argumentCount)
{
    int result = 0;
    if (pushFunctionByHandler(handler)) {
        // The caller pushed the arguments first, so the function on top is moved below them.
        if (argumentCount > 0)
            lua_insert(_state, -(argumentCount + 1));
        result = executeFunction(argumentCount);
    }
    // Empties the whole stack, which also drops arguments left over when the handler is unknown.
    // Nothing the caller pushed earlier survives this call.
    clean();
    return result;
}

void LuaStack::removeScriptHandler(int handler)
{
    toluafix_remove_function_by_refid(_state, handler);
}

int LuaStack::executeString(const char* code)
{
    // On a syntax error this leaves a message instead of a function; executeFunction sees that,
    // pops it and returns 0.
    luaL_loadstring(_state, code);
    return executeFunction(0);
}

} // namespace ge
