/*
 * Binds the Shake action to Lua with new, create, initWithDuration and stop. The two functions
 * that take numbers collect them as doubles in an array, duration first, and pass it through
 * checkValues, which raises an error or corrects the duration in place. Only after that are the
 * values narrowed to float for the action, so a number it cannot hold is reported by argument
 * name.
 */
#include "game/modules/LuaShake.h"

#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "game/modules/GameLuaClass.h"
#include "game/modules/Shake.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <typeinfo>

namespace {

int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// The number as the errors and lines show it.
struct NumberText {
    // A double printed with %.14g takes at most 21 characters, sign and exponent included, so 32
    // leaves room for the ending zero.
    explicit NumberText(double value) { std::snprintf(text, sizeof text, "%.14g", value); }
    char text[32];
};

// Raises for what the action cannot run with: a NaN or a number beyond the
// float range (the action keeps floats). A duration below 0 is taken as 0,
// as every timed action takes it, and said once. names lists the arguments
// in order, duration first.
void checkValues(lua_State* L, const char* luaName, double* values, std::initializer_list<const char*> names)
{
    int argument = 0;
    for (const char* name : names) {
        // names decides how many values are looked at, so the array must hold at least that many.
        const double value = values[argument++];
        // Written so that NaN fails too, since a comparison with NaN is false; infinity and 1e39
        // fail for being past the float maximum of about 3.4e38. luaL_error does not return, so
        // the loop completes only with good values.
        if (std::fabs(value) <= std::numeric_limits<float>::max())
            continue;
        // NaN is spelled out because printf's text for it differs between platforms. The temporary
        // NumberText lives until the whole call is done.
        luaL_error(L, "%s: argument #%d (%s) is %s; a finite number expected", luaName, argument, name,
                   std::isnan(value) ? "nan" : NumberText(value).text);
    }
    if (values[0] < 0) {
        // The key contains luaName, so create and initWithDuration each get a line of their own.
        ge::logOnceFor(std::string(luaName) + " duration below 0",
                       "%s: argument #1 (duration) is %s; a duration below 0 is taken as 0, an instant shake", luaName,
                       NumberText(values[0]).text);
        // Written back into the caller's array, which is what the caller converts next: a duration
        // of -0.5 runs as 0.
        values[0] = 0;
    }
}

int shakeNew(lua_State* L)
{
    const int argc = classFunctionArguments(L, "Shake", "new");
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "Shake:Shake", argc, 0);
    ge::lua::pushNew(L, "Shake", new (std::nothrow) Shake());
    return 1;
}

int shakeCreate(lua_State* L)
{
    const int argc = classFunctionArguments(L, "Shake", "create");
    double values[3] = {};
    // The third number is read only when three were given; with two, values[2] stays 0 and is not
    // used. A value that does not convert ends in the count error below.
    if ((argc == 2 || argc == 3) && lua_to_number(L, 2, &values[0]) && lua_to_number(L, 3, &values[1]) &&
        (argc == 2 || lua_to_number(L, 4, &values[2]))) {
        if (argc == 2)
            checkValues(L, "Shake:create", values, {"duration", "strength"});
        else
            checkValues(L, "Shake:create", values, {"duration", "strengthX", "strengthY"});
        const float duration = float(values[0]), x = float(values[1]), y = float(values[2]);
        Shake* shake = argc == 2 ? Shake::create(duration, x) : Shake::create(duration, x, y);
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
    double values[3] = {};
    if (!lua_to_number(L, 2, &values[0]) || !lua_to_number(L, 3, &values[1]) || !lua_to_number(L, 4, &values[2]))
        return ge::lua::invalidArguments(L, "lua_shake_Shake_initWithDuration");
    checkValues(L, "Shake:initWithDuration", values, {"duration", "strengthX", "strengthY"});
    lua_pushboolean(L, shake->initWithDuration(float(values[0]), float(values[1]), float(values[2])));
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
