#pragma once

struct lua_State;

// FileUtils:getStringFromFile, UserDefault:getInstance and the console's
// wait, send and addCommand.
void register_service_bindings(lua_State* L);
