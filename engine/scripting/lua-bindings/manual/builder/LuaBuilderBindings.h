#pragma once
// Builder documents for scripts: the generated reader and player classes,
// the ge.BuilderProxy class, the reader's load and the player's Lua
// callback table.

struct lua_State;

// Registers ge.BuilderProxy and adds the hand-written functions to the
// generated reader and player classes (each only when registered).
int lua_register_builder_manual(lua_State* L);
// The generated builder classes, then the hand-written functions.
int lua_register_builder_module(lua_State* L);
