#pragma once

struct lua_State;

// The scripts' module "xml": load (a file, scrambled or plain), eval (XML text
// into nested tables), encode (escape text) and registerCode (another escape
// pair). Registers the global table "xml" and leaves it on the stack.
int LuaXml_open(lua_State* L);
