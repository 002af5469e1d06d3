#pragma once

struct lua_State;

// Registers the game's own Lua modules in their start-up order: "cjson",
// LuaNetWork, IrregularButton, RichTextEx, WebSocketClient, PlayVoice,
// CheckAssetsManager, Shake, "xml". Modules not built yet are skipped.
void registerGameLuaModules(lua_State* L);
