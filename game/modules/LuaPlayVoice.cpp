/*
 * Gives Lua the shared PlayVoice object and its downFile call. A script takes the object from
 * getInstance and then calls downFile on it with a base address and a file name; the receiver is
 * fetched before the two strings are read.
 */
#include "game/modules/LuaPlayVoice.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "game/modules/GameLuaClass.h"
#include "game/modules/PlayVoice.h"

#include <typeinfo>

namespace {

int getInstance(lua_State* L)
{
    const int argc = classFunctionArguments(L, "PlayVoice", "getInstance");
    if (argc != 0)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", "PlayVoice:getInstance", argc,
                          0);
    // The typeid name given here is the one that registration passes too, so both have to change
    // together.
    push_native_usertype(L, PlayVoice::getInstance(), typeid(PlayVoice).name(), "PlayVoice");
    return 1;
}

int downFile(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "PlayVoice:downFile", argc, 2);
    PlayVoice* voice = ge::lua::self<PlayVoice>(L, "PlayVoice", "lua_playvoice_PlayVoice_downFile");
    std::string baseUrl, fileName;
    if (!ge::lua::read(L, 2, &baseUrl) || !ge::lua::read(L, 3, &fileName))
        return ge::lua::invalidArguments(L, "lua_playvoice_PlayVoice_downFile");
    voice->downFile(baseUrl, fileName);
    // The script gets the receiver back, not the outcome of the download.
    lua_settop(L, 1);
    return 1;
}

} // namespace

int lua_playvoice_register(lua_State* L)
{
    static const luaL_Reg functions[] = {{"getInstance", getInstance}, {"downFile", downFile}, {}};
    registerGameLuaClass(L, "PlayVoice", "", functions, typeid(PlayVoice).name());
    return 1;
}
