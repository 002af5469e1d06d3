#pragma once

struct lua_State;

// The 3D sprite's blend setter of two numbers, its box as a "ge.AABB" value,
// asynchronous loading with a Lua callback, the model loader's triangle list,
// and the box value class itself.
int register_3d_manual_bindings(lua_State* L);
