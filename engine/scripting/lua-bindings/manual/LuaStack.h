#pragma once

#include "engine/foundation/Ref.h"
#include "engine/scripting/lua-bindings/manual/LuaValue.h"

#include <string>

struct lua_State;

namespace ge {

// One Lua state and the calls native code makes into it: pushing values,
// calling handler ids, releasing them. Main thread only.
class LuaStack : public Ref {
public:
    static LuaStack* create();
    ~LuaStack() override;

    lua_State* getLuaState() const { return _state; }

    // Sets the stack top to 0.
    void clean();
    void pushInt(int value);
    void pushFloat(float value);
    void pushBoolean(bool value);
    void pushString(const char* value);
    void pushString(const char* value, int length);
    void pushNil();
    void pushLuaValue(const LuaValue& value);
    // A new table with every entry, keys in ascending order.
    void pushLuaValueDict(const LuaValueDict& dict);
    void pushValueDict(const LuaValueDict& dict) { pushLuaValueDict(dict); }
    // A new table indexed from 1.
    void pushLuaValueArray(const LuaValueArray& array);

    // Pushes the handler's function; false (nothing left pushed) when the id
    // holds none.
    bool pushFunctionByHandler(int handler);
    // Calls the function below the top count values; its result as an
    // integer, 0 on a Lua error or when there is no function.
    int executeFunction(int argumentCount);
    // Calls the handler with the top count values; the stack is emptied
    // afterwards whatever happened.
    int executeFunctionByHandler(int handler, int argumentCount);
    void removeScriptHandler(int handler);
    void releaseHandler(int handler) { removeScriptHandler(handler); }
    int executeString(const char* code);

private:
    LuaStack() = default;
    bool init();

    lua_State* _state = nullptr;
    int _callDepth = 0;
};

} // namespace ge
