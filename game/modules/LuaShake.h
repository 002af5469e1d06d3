#pragma once

struct lua_State;

// The scripts' class "Shake" (base "ge.ActionInterval"); returns 1.
int lua_shake_register(lua_State* L);
