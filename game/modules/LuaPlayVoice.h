#pragma once

struct lua_State;

// The scripts' class "PlayVoice" (getInstance, downFile); returns 1.
int lua_playvoice_register(lua_State* L);
