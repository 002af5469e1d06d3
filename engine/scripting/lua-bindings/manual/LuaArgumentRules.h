#pragma once

struct lua_State;

// Numbers a call would take but cannot use (a camera's near plane of 0, a
// light's negative range, a shape of no size) raise a Lua error naming the
// call, the argument, its value and what would be accepted, before the call
// runs: the object stays as it was. Wraps the functions of the module's
// classes that are registered; call once per module, after its bindings.
void register_argument_rules(lua_State* L, const char* module);
