#pragma once

struct lua_State;

// The extension controls' and views' script handlers:
// "registerControlEventHandler" (handler, mask) and
// "unregisterControlEventHandler" (mask) of ge.Control, one handler kind per
// control-event bit; the scroll and table views' delegate, data source,
// "create" and per-kind handlers (scrolled, zoomed, cell events, cell size,
// cell, count).
int lua_register_control_manual(lua_State* L);
