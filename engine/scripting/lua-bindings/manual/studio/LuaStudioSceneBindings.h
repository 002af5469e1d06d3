#pragma once

struct lua_State;

// Hand-written parts of the studio scene classes: the scene reader's target,
// a Lua function told of every component the reader makes.
void lua_register_studio_scene_manual(lua_State* L);
