#pragma once

#include "engine/foundation/Value.h"

#include <functional>
#include <map>
#include <string>

struct lua_State;

namespace ge {

class LuaStack;

// The class methods scripts may call by name through
// "LuaObjcBridge.callStaticMethod". Only methods registered here are
// reachable: a name from a script never selects arbitrary native code.
// A method taking arguments is registered with a trailing ":" in its name
// ("initSDK:") and receives the script's table as a map; Lua functions in it
// arrive as integer function ids (see LuaBridge).
class LuaBridgeRegistry {
public:
    // Answers false (with the result left as is) when the call failed.
    using Method = std::function<bool(const ValueMap* arguments, Value* result)>;

    static LuaBridgeRegistry* getInstance();
    void registerMethod(const std::string& className, const std::string& methodName, Method method);
    void removeClass(const std::string& className);

    bool hasClass(const std::string& className) const;
    const Method* findMethod(const std::string& className, const std::string& methodName) const;

private:
    std::map<std::string, std::map<std::string, Method>> _classes;
};

// Error codes "callStaticMethod" answers with false.
enum LuaBridgeError {
    kLuaBridgeInvalidParameters = -1,
    kLuaBridgeClassNotFound = -2,
    kLuaBridgeMethodNameInvalid = -3,
    kLuaBridgeCallFailed = -4,
    kLuaBridgeMethodNotFound = -5,
};

// Opens the global table "LuaObjcBridge".
class LuaObjcBridge {
public:
    static void open(lua_State* L);
    // The scripts of the state have ended: function ids native code still
    // holds find nothing from now on.
    static void close(lua_State* L);
};

// Lua functions handed to native code through the bridge, by function id.
class LuaBridge {
public:
    static LuaStack* getStack();
    // The function at the relative stack index; its id (new or existing),
    // with its retain count raised.
    static int retainLuaFunction(lua_State* L, int functionIndex, int* retainCountReturn = nullptr);
    // Pushes the function alone; -1 when found, 0 (nothing pushed) when not.
    static int pushLuaFunctionById(int functionId);
    // The retain count left; 0 once released or when the id is unknown.
    static int releaseLuaFunctionById(int functionId);

private:
    static lua_State* s_luaState;
    static int s_newFunctionId;
    friend class LuaObjcBridge;
};

} // namespace ge
