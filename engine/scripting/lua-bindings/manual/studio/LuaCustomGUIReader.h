#pragma once

struct lua_State;

// The class ges.CustomGUIReader, with which scripts define widget classes of
// the older widget layouts. Returns 1.
int lua_register_custom_gui_reader(lua_State* L);
