#pragma once

struct lua_State;

// The extension controls' script handlers: "registerControlEventHandler"
// (handler, mask) and "unregisterControlEventHandler" (mask) of ge.Control,
// one handler kind per control-event bit.
int lua_register_control_manual(lua_State* L);
