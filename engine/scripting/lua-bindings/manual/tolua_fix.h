#pragma once

struct lua_State;

// Registry tables that let native code keep Lua functions as integer handler
// ids ("toluafix_refid_function_mapping") and engine objects by id.
void toluafix_open(lua_State* L);
// Stores the function at the absolute stack index under a new handler id and
// returns it; 0 (and no id used up) when the value is not a function.
int toluafix_ref_function(lua_State* L, int index, int def);
// Pushes the handler id's function, or nil.
void toluafix_get_function_by_refid(lua_State* L, int refid);
void toluafix_remove_function_by_refid(lua_State* L, int refid);
