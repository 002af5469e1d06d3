#pragma once

struct lua_State;

// The table "DrawPrimitives" inside "ge".
void register_draw_primitives(lua_State* L);
