#pragma once

struct lua_State;

// The UI module: the generated "geui" classes, then the hand-written methods
// that take Lua functions (widget, scroll, list and page view listeners), the
// layout parameter's margin table, and the focus listener's script handler.
int lua_register_ui_module(lua_State* L);
