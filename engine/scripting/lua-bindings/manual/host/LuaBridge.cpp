/*
 * Lets a script call native methods by class and method name, and lets native code hold Lua
 * functions as integer ids. A call checks its three values, finds the method in the registry,
 * turns the table into a ValueMap, runs the method and answers two values: true with the result,
 * or false with an error code. Functions inside that table become ids kept in two Lua registry
 * tables, which native code later pushes or releases by id. Pushing and releasing take no state
 * and use the one given to open, so they find nothing before it or once that state is closed.
 */
#include "engine/scripting/lua-bindings/manual/host/LuaBridge.h"

#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <lua.hpp>

namespace ge {

lua_State* LuaBridge::s_luaState = nullptr;
// Raised before use, so the first id is 1 and 0 stays free to mean "none". open does not reset it,
// so an id left over from an earlier state matches nothing in a new one.
int LuaBridge::s_newFunctionId = 0;

namespace {
// Maps function to id. Being a key here keeps the function from being collected while native code
// holds its id.
const char kFunctionIds[] = "lua_bridge_function_id";
// Maps id to the number of retains not yet released.
const char kRetainCounts[] = "lua_bridge_function_id_retain";

// Pushes the registry table of that name, creating it when missing.
void pushTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the table only when it exists; otherwise the stack is left as it was and nothing is
// created.
bool getTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// The argument table as a map: numbers keep their full precision, functions
// become function ids, other kinds are skipped. Keys are read as copies so
// the walk is never disturbed.
ValueMap argumentsOf(lua_State* L, int table)
{
    ValueMap arguments;
    // The table index must be absolute, since the key pushed here would shift a relative one.
    lua_pushnil(L);
    while (lua_next(L, table)) {
        const int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            lua_pushvalue(L, -2);
            // A number key 1 becomes "1" and shares its entry with a string key "1"; whichever is
            // walked last stays.
            const std::string key = lua_tostring(L, -1);
            lua_pop(L, 1);
            // The exact type decides, so the string "12" stays a string and is not taken for a
            // number.
            switch (lua_type(L, -1)) {
            case LUA_TNUMBER: arguments[key] = Value(static_cast<double>(lua_tonumber(L, -1))); break;
            case LUA_TBOOLEAN: arguments[key] = Value(lua_toboolean(L, -1) != 0); break;
            case LUA_TSTRING: arguments[key] = Value(std::string(lua_tostring(L, -1))); break;
            // Each call raises the function's retain count, so the receiving side has to give the
            // id back through releaseLuaFunctionById.
            case LUA_TFUNCTION: arguments[key] = Value(LuaBridge::retainLuaFunction(L, -1)); break;
            default: break;
            }
        }
        lua_pop(L, 1);
    }
    return arguments;
}

// A call that cannot reach a method says why once per cause, beside its code.
int fail(lua_State* L, int code, const std::string& className = "", const std::string& methodName = "")
{
    switch (code) {
    case kLuaBridgeInvalidParameters:
        logOnce("LuaObjcBridge.callStaticMethod: -1: takes exactly (className, methodName, arguments table or nil)");
        break;
    case kLuaBridgeClassNotFound:
        logOnce("LuaObjcBridge.callStaticMethod: -2: no class \"%s\" is registered", className.c_str());
        break;
    case kLuaBridgeMethodNotFound:
        logOnce("LuaObjcBridge.callStaticMethod: -5: class \"%s\" has no method \"%s\"", className.c_str(),
                methodName.c_str());
        break;
    // -3 is answered without a log line; -4 was already logged by callStaticMethod.
    default: break;
    }
    lua_pushboolean(L, 0);
    lua_pushinteger(L, code);
    return 2;
}

int callStaticMethod(lua_State* L)
{
    // The third value must be there even when it is nil. lua_isstring also lets numbers through as
    // names.
    if (lua_gettop(L) != 3 || !lua_isstring(L, 1) || !lua_isstring(L, 2))
        return fail(L, kLuaBridgeInvalidParameters);
    const std::string className = lua_tostring(L, 1);
    const std::string methodName = lua_tostring(L, 2);
    LuaBridgeRegistry* registry = LuaBridgeRegistry::getInstance();
    if (!registry->hasClass(className))
        return fail(L, kLuaBridgeClassNotFound, className);
    // Has to come before the ":" is added, or an empty name with a table would be looked up as
    // ":".
    if (methodName.empty())
        return fail(L, kLuaBridgeMethodNameInvalid);
    const bool withArguments = lua_istable(L, 3);
    // "initSDK" called with a table looks up "initSDK:", and without one "initSDK"; these are
    // separate entries.
    const LuaBridgeRegistry::Method* method =
        registry->findMethod(className, withArguments ? methodName + ":" : methodName);
    if (!method)
        return fail(L, kLuaBridgeMethodNotFound, className, withArguments ? methodName + ":" : methodName);

    Value result;
    bool ok = false;
    if (withArguments) {
        const ValueMap arguments = argumentsOf(L, 3);
        ok = (*method)(&arguments, &result);
    } else {
        ok = (*method)(nullptr, &result);
    }
    if (!ok) {
        log("LuaObjcBridge: %s.%s failed", className.c_str(), methodName.c_str());
        return fail(L, kLuaBridgeCallFailed);
    }
    lua_pushboolean(L, 1);
    if (result.getType() == Value::Type::NONE)
        lua_pushnil(L);
    else
        push_value_to_lua(L, result);
    return 2;
}
} // namespace

LuaBridgeRegistry* LuaBridgeRegistry::getInstance()
{
    static LuaBridgeRegistry registry;
    return &registry;
}

void LuaBridgeRegistry::registerMethod(const std::string& className, const std::string& methodName, Method method)
{
    _classes[className][methodName] = std::move(method);
}

void LuaBridgeRegistry::removeClass(const std::string& className)
{
    _classes.erase(className);
}

bool LuaBridgeRegistry::hasClass(const std::string& className) const
{
    return _classes.count(className) != 0;
}

// The pointer leads into the map itself: it stays good while other classes come and go, until its
// own class is removed.
const LuaBridgeRegistry::Method* LuaBridgeRegistry::findMethod(const std::string& className,
                                                               const std::string& methodName) const
{
    auto found = _classes.find(className);
    if (found == _classes.end())
        return nullptr;
    auto method = found->second.find(methodName);
    return method == found->second.end() ? nullptr : &method->second;
}

void LuaObjcBridge::open(lua_State* L)
{
    LuaBridge::s_luaState = L;
    lua_newtable(L);
    lua_pushcfunction(L, callStaticMethod);
    lua_setfield(L, -2, "callStaticMethod");
    lua_setglobal(L, "LuaObjcBridge");
}

void LuaObjcBridge::close(lua_State* L)
{
    // Closing an older state after a newer one was opened must not cut off the newer one.
    if (LuaBridge::s_luaState == L)
        LuaBridge::s_luaState = nullptr;
}

LuaStack* LuaBridge::getStack()
{
    return LuaEngine::getInstance()->getLuaStack();
}

int LuaBridge::retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn)
{
    // Made absolute before the pushes below move the top: with 5 values, -1 gives 5 + (-1) + 1 =
    // 5. Only negative indices work here.
    const int function = lua_gettop(L) + functionIndex + 1;
    pushTable(L, kFunctionIds);
    pushTable(L, kRetainCounts);
    lua_pushvalue(L, function);
    lua_rawget(L, -3);
    int id = 0;
    if (lua_isnumber(L, -1)) {
        id = static_cast<int>(lua_tointeger(L, -1));
    } else {
        id = ++s_newFunctionId;
        lua_pushvalue(L, function);
        lua_pushinteger(L, id);
        lua_rawset(L, -5);
    }
    lua_pop(L, 1);
    lua_pushinteger(L, id);
    lua_rawget(L, -2);
    // A new id has no count yet, so it starts at 0 + 1 = 1; retaining the same function again
    // gives the same id and 2.
    const int count = (lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0) + 1;
    lua_pop(L, 1);
    lua_pushinteger(L, id);
    lua_pushinteger(L, count);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    if (retainCountReturn)
        *retainCountReturn = count;
    return id;
}

int LuaBridge::pushLuaFunctionById(int functionId)
{
    lua_State* L = s_luaState;
    if (!L || !getTable(L, kFunctionIds))
        return 0;
    // The table is keyed by function, so finding an id means walking the entries.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_tointeger(L, -1) == functionId) {
            lua_pop(L, 1);
            // Only the function stays on the stack.
            lua_remove(L, -2);
            return -1;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 0;
}

int LuaBridge::releaseLuaFunctionById(int functionId)
{
    lua_State* L = s_luaState;
    if (!L || !getTable(L, kFunctionIds))
        return 0;
    if (!getTable(L, kRetainCounts)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_pushinteger(L, functionId);
    lua_rawget(L, -2);
    if (!lua_isnumber(L, -1)) {
        lua_pop(L, 3);
        return 0;
    }
    const int count = static_cast<int>(lua_tointeger(L, -1)) - 1;
    lua_pop(L, 1);
    // An id retained twice answers 1 at the first release and keeps its function; the second
    // release gets to 0 and goes on to drop both entries.
    if (count > 0) {
        lua_pushinteger(L, functionId);
        lua_pushinteger(L, count);
        lua_rawset(L, -3);
        lua_pop(L, 2);
        return count;
    }
    lua_pushinteger(L, functionId);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // Removing the function's key ends the bridge's hold on it; if it is retained again later, it
    // gets a new id.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_tointeger(L, -1) == functionId) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);
            lua_pop(L, 1);
            break;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 0;
}

} // namespace ge
