#include "game/modules/GameLuaModules.h"

#include "engine/scripting/lua-bindings/manual/LuaCjson.h"
#include "game/modules/CheckAssetsManager.h"
#include "game/modules/LuaNetworkModule.h"

namespace {

struct GameModule {
    const char* name;
    // Null until the module's code exists.
    int (*registrar)(lua_State*);
};

const GameModule kGameModules[] = {
    {"cjson", register_cjson_preload},
    {"LuaNetWork", lua_luanetwork_register},
    {"IrregularButton", nullptr},
    {"RichTextEx", nullptr},
    {"WebSocketClient", lua_websocketclient_register},
    {"PlayVoice", nullptr},
    {"CheckAssetsManager", lua_checkassetsmanager_register},
    {"Shake", nullptr},
    {"xml", nullptr},
};

} // namespace

void registerGameLuaModules(lua_State* L)
{
    for (const GameModule& module : kGameModules)
        if (module.registrar)
            module.registrar(L);
}
