#pragma once

struct lua_State;

// The hand-written 2D physics functions, stored into the generated physics
// classes (point lists, materials, queries, contact handlers, constants) and
// the global PHYSICS_INFINITY. Run right after the generated registration.
int register_physics_manual_bindings(lua_State* L);
