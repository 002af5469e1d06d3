#pragma once

struct lua_State;

// The audio engine's functions that take Lua callbacks ("setFinishCallback",
// "preload" with a function) and the profile value class's constructor,
// collector and fields, stored into the generated "geexp" audio classes.
int register_audio_manual_bindings(lua_State* L);
