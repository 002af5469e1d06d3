#pragma once

struct lua_State;

// The scripts' rich text classes: RichElementEx and its four kinds, and
// RichTextEx.
int lua_richtextex_register(lua_State* L);
