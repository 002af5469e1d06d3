/*
 * Sets up the game's Lua modules in a fresh state by running a fixed table of registrars from top
 * to bottom. The bridge methods are registered before them, and the check of declared forms is
 * installed last, when the modules' functions are in place.
 */
#include "game/modules/GameLuaModules.h"

#include "engine/scripting/lua-bindings/manual/host/LuaCjson.h"
#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"
#include "game/modules/CheckAssetsManager.h"
#include "game/modules/LuaIrregularButton.h"
#include "game/modules/LuaNetworkModule.h"
#include "game/modules/LuaPlayVoice.h"
#include "game/modules/LuaRichTextEx.h"
#include "game/modules/LuaShake.h"
#include "game/modules/LuaXml.h"
#include "game/modules/SDKManagerT.h"

#include <lua.hpp>

namespace {

struct GameModule {
    const char* name;
    // Null until the module's code exists.
    int (*registrar)(lua_State*);
};

const GameModule kGameModules[] = {
    {"cjson", register_cjson_preload},
    {"LuaNetWork", lua_luanetwork_register},
    {"IrregularButton", lua_IrregularButton_register},
    {"RichTextEx", lua_richtextex_register},
    {"WebSocketClient", lua_websocketclient_register},
    {"PlayVoice", lua_playvoice_register},
    {"CheckAssetsManager", lua_checkassetsmanager_register},
    {"Shake", lua_shake_register},
    {"xml", LuaXml_open},
};

} // namespace

void registerGameLuaModules(lua_State* L)
{
    // The platform bridge's operations, called by name from the scripts.
    SDKManagerT::registerBridgeMethods();
    for (const GameModule& module : kGameModules)
        if (module.registrar) {
            // A registrar may leave values behind: lua_checkassetsmanager_register, for one,
            // returns 1 like a Lua function. That result is ignored here, and restoring the top
            // gives the next registrar the same stack.
            const int top = lua_gettop(L);
            module.registrar(L);
            lua_settop(L, top);
        }
    // Calls are checked against the forms game-bindings.api declares.
    ge::lua::checkDeclaredForms(L);
}
