#pragma once

struct lua_State;

// The hand-written part of the 3D particle bindings: "setProperty" and
// "getProperty" of emitters, affectors and renderers by script keyword, the
// one road by which a script configures any component kind.
int register_particle3d_manual_bindings(lua_State* L);
