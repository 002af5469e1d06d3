#pragma once

struct lua_State;
struct luaL_Reg;

// Registers a global tolua++ class of the game (no collector) with its
// functions, and records it in the Lua host's type-name maps under the
// class's run-time type name. base is "" for none.
void registerGameLuaClass(lua_State* L, const char* name, const char* base, const luaL_Reg* functions,
                          const char* typeIdName);

// The number of arguments of the class function `function` of the class
// (create, new, getInstance), called as Class:f(...) or Class.f(...): a call
// without a receiver first gets the class table put there, so the binding
// counts and reads its arguments the same way in both. A receiver is an
// object of the class, the class table or a script table deriving from it
// (setmetatable({}, {__index = Shake}):create(...)), as the declared-forms
// check takes it.
int classFunctionArguments(lua_State* L, const char* name, const char* function);
