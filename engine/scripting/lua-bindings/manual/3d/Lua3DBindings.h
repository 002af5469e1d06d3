#pragma once

struct lua_State;

// The 3D sprite's blend setter of two numbers, its box as a "ge.AABB" value
// (the class the 3D scene bindings register), asynchronous loading with a Lua
// callback, and the model loader's triangle list.
int register_3d_manual_bindings(lua_State* L);
