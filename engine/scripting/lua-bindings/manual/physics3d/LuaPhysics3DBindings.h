#pragma once

struct lua_State;

// The hand-written 3D physics bindings: creators from Lua tables, the ray
// cast with its hit table, mesh, heightfield and compound shapes from Lua
// arrays, and Lua collision callbacks. Returns 1 (0 for a null state).
int lua_register_physics3d_manual(lua_State* L);
