#pragma once

struct lua_State;

// FileUtils:getStringFromFile (and the whole-file reads that name a missing
// file), UserDefault:getInstance and setStringForKey's nil, and the
// console's wait, send and addCommand.
void register_service_bindings(lua_State* L);
// "getTileGIDAt" of "geexp.TMXLayer", after the experimental classes exist.
int register_experimental_manual_bindings(lua_State* L);
