#pragma once

struct lua_State;

// The global table "gl" of OpenGL ES 2 calls.
void register_gl_table(lua_State* L);
// How many functions the table holds.
int gl_function_count();
