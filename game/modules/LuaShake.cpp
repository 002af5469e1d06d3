#include "game/modules/LuaShake.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "game/modules/GameLuaClass.h"
#include "game/modules/Shake.h"

#include <typeinfo>

namespace {

int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

int shakeNew(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "Shake:Shake", argc, 0);
    ge::lua::pushNew(L, "Shake", new (std::nothrow) Shake());
    return 1;
}

int shakeCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    double duration = 0, x = 0, y = 0;
    if ((argc == 2 || argc == 3) && lua_to_number(L, 2, &duration) && lua_to_number(L, 3, &x) &&
        (argc == 2 || lua_to_number(L, 4, &y))) {
        Shake* shake =
            argc == 2 ? Shake::create(float(duration), float(x)) : Shake::create(float(duration), float(x), float(y));
        push_object_to_lua(L, "Shake", shake);
        return 1;
    }
    return ge::lua::wrongArgumentCount(L, "Shake:create", argc, 2);
}

int shakeInitWithDuration(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 3)
        return ge::lua::wrongArgumentCount(L, "Shake:initWithDuration", argc, 3);
    Shake* shake = ge::lua::self<Shake>(L, "Shake", "lua_shake_Shake_initWithDuration");
    double duration = 0, x = 0, y = 0;
    if (!lua_to_number(L, 2, &duration) || !lua_to_number(L, 3, &x) || !lua_to_number(L, 4, &y))
        return ge::lua::invalidArguments(L, "lua_shake_Shake_initWithDuration");
    lua_pushboolean(L, shake->initWithDuration(float(duration), float(x), float(y)));
    return 1;
}

int shakeStop(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "Shake:stop", argc, 0);
    ge::lua::self<Shake>(L, "Shake", "lua_shake_Shake_stop")->stop();
    lua_settop(L, 1);
    return 1;
}

} // namespace

int lua_shake_register(lua_State* L)
{
    static const luaL_Reg functions[] = {{"new", shakeNew},
                                         {"create", shakeCreate},
                                         {"initWithDuration", shakeInitWithDuration},
                                         {"stop", shakeStop},
                                         {}};
    registerGameLuaClass(L, "Shake", "ge.ActionInterval", functions, typeid(Shake).name());
    return 1;
}
