#pragma once

struct lua_State;
struct tolua_Error;

// Checks the Lua types of a function's arguments: 'n' number, 'N' optional
// number, 's' string, 't' table, 'b' boolean, 'o' optional table; nothing may
// follow. A mismatch raises "#ferror in function '<name>'." through tolua++.
void lua_check_arguments(lua_State* L, const char* functionName, const char* types);
void lua_argument_error(lua_State* L, const char* functionName, tolua_Error* error);

// The global table "gl" of OpenGL ES 2 calls.
void register_gl_table(lua_State* L);
// How many functions the table holds.
int gl_function_count();
