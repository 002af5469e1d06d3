#pragma once

struct lua_State;

// Puts the opener of the JSON module into package.preload under "cjson".
int register_cjson_preload(lua_State* L);
