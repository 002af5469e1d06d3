#pragma once

struct lua_State;

// Menu item tap handlers, the menu, menu item, sequence, spawn, call-function,
// spline and Bezier creators, stored into their generated classes.
void register_action_menu_bindings(lua_State* L);
