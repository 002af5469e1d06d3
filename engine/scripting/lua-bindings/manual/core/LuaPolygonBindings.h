#pragma once

struct lua_State;

// Polygon sprites from scripts: "ge.AutoPolygon" "generatePolygon" makes a
// Lua-owned "ge.PolygonInfo" (with the variables "rect" and "filename"), and
// "ge.Sprite" "create", "initWithPolygon" and "setPolygonInfo" take it.
void register_polygon_bindings(lua_State* L);
