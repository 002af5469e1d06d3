#pragma once

struct lua_State;

// setBlendFunc (src, dst), DrawNode polygons, LayerMultiplex:create, GL
// programs, texture parameters, asynchronous loads and batch descendants.
void register_graphics_bindings(lua_State* L);
