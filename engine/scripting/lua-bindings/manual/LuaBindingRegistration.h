#pragma once

struct lua_State;

// The binding modules the Lua stack registers when it opens its state, in
// their fixed order: generated core classes, hand-written core functions,
// generated experimental and physics classes, the platform-class bridge and
// the handler-manager class.
void registerCoreBindings(lua_State* L);

// Produced by the binding generator (one function per module list).
int register_all_ge_core(lua_State* L);
int register_all_ge_experimental(lua_State* L);
int register_all_ge_physics(lua_State* L);
// Modules of the engine-module registrars.
int register_all_ge_simpleaudio(lua_State* L);
int register_all_ge_audioengine(lua_State* L);
int register_all_ge_studio(lua_State* L);
int register_all_ge_builder(lua_State* L);
int register_all_ge_3d(lua_State* L);
int register_all_ge_ui(lua_State* L);
int register_all_ge_extension(lua_State* L);
int register_all_ge_skeleton(lua_State* L);
int register_all_ge_navmesh(lua_State* L);
int register_all_ge_physics3d(lua_State* L);

// Hand-written functions stored into the generated classes; each skips a
// class that was not registered.
int register_core_manual_bindings(lua_State* L);
int register_ge_utils(lua_State* L);
// The global matrix and vector functions ("mat4_multiply", "vec3_cross", ...).
int register_math_functions(lua_State* L);
