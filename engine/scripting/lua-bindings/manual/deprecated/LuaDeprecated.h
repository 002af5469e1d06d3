#pragma once

struct lua_State;

// GEPoint, GERect, GESize, GEArray, GEString and the kmGL matrix-stack
// functions.
int register_deprecated_bindings(lua_State* L);
// Replaces "tolua.cast" with one that understands short and old type names.
int register_deprecated_cast(lua_State* L);
// GEArray and GEString (inside the global module, during the above).
void register_deprecated_containers(lua_State* L);
