#pragma once

struct lua_State;

// The layout loader's hand-written functions ("ge.StudioLoader"): loading
// with a Lua node-load callback, and timelines. Call after the generated
// studio classes are registered.
void lua_register_studioloader_manual(lua_State* L);
