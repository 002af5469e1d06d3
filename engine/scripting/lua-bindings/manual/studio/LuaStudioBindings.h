#pragma once

struct lua_State;

// The studio module: generated "ges" classes and the hand-written timeline
// functions. Returns 1.
int lua_register_studio_module(lua_State* L);
