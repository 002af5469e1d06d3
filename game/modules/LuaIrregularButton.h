#pragma once

struct lua_State;

// The scripts' class "IrregularButton".
int lua_IrregularButton_register(lua_State* L);
