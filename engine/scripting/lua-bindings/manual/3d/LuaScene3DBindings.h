#pragma once

struct lua_State;

// The hand-written part of the 3D scene bindings: "ge.Terrain" "create"
// from a description table and "getHeight" with an optional normal, and the
// value classes "ge.AABB", "ge.OBB" and "ge.Ray" (Lua-owned when made with
// "new", their fields read and written as {x, y, z} tables).
int register_scene3d_manual_bindings(lua_State* L);
