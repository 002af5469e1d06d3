#pragma once

struct lua_State;

// Registers the Lua bindings of the engine's optional modules in their fixed
// order (simple audio, network, builder, studio, UI, extensions, skeleton,
// 3D, audio engine, 3D physics, navigation). Returns 1.
int lua_register_engine_modules(lua_State* L);
