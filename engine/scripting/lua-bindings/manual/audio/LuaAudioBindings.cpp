/*
 * Connects the audio engine's callbacks and its profile record to Lua. The two engine functions
 * read their arguments after the class at index 1, wrap a Lua function in a shared handler and
 * pass the engine a closure that calls it later. A profile is made on the native heap, handed to
 * Lua's garbage collector and deleted by the registered collector function. Its fields are reached
 * through getter and setter templates, which the registration function attaches to the class
 * table.
 */
#include "engine/scripting/lua-bindings/manual/audio/LuaAudioBindings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <memory>

namespace {

using ge::experimental::AudioEngine;
using ge::experimental::AudioProfile;

using ge::lua::handlerAt;
using ge::lua::LuaHandler;

// Takes an audio id and a function, which is later called with the id and the file path.
int setFinishCallback(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "geexp.AudioEngine:setFinishCallback", argc, 2, ge::lua::kCountFormB);
    int audioId = 0;
    if (!ge::lua::read(L, 2, &audioId))
        return ge::lua::invalidArguments(L, "lua_geexp_AudioEngine_setFinishCallback");
    // Comes back null when index 3 holds no function, which is turned into an error for argument
    // 2.
    std::shared_ptr<LuaHandler> handler = handlerAt(L, 3);
    if (!handler)
        return ge::lua::argumentError(L, "lua_geexp_AudioEngine_setFinishCallback",
                                      "geexp.AudioEngine:setFinishCallback", 2, 3, "function");
    AudioEngine::setFinishCallback(audioId, [handler](int id, const std::string& path) {
        ge::LuaStack* stack = handler->stack();
        // Without a Lua stack there is nothing to call into, so the event is dropped quietly.
        if (!stack)
            return;
        stack->pushInt(id);
        stack->pushString(path.c_str(), static_cast<int>(path.size()));
        stack->executeFunctionByHandler(handler->handler(), 2);
    });
    return 0;
}

// Has two forms: a path alone, or a path and a function that is told by a boolean how the preload
// went.
int preload(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    std::string path;
    if (argc == 1) {
        if (!ge::lua::read(L, 2, &path))
            return ge::lua::invalidArguments(L, "lua_geexp_AudioEngine_preload");
        AudioEngine::preload(path);
        return 0;
    }
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "geexp.AudioEngine:preload", argc, 1);
    if (!ge::lua::read(L, 2, &path))
        return ge::lua::invalidArguments(L, "lua_geexp_AudioEngine_preload");
    std::shared_ptr<LuaHandler> handler = handlerAt(L, 3);
    if (!handler)
        return ge::lua::argumentError(L, "lua_geexp_AudioEngine_preload", "geexp.AudioEngine:preload", 2, 3,
                                      "function");
    // The closure shares the handler, so the Lua function stays held for as long as the engine
    // keeps the callback.
    AudioEngine::preload(path, [handler](bool ok) {
        ge::LuaStack* stack = handler->stack();
        if (!stack)
            return;
        stack->pushBoolean(ok);
        stack->executeFunctionByHandler(handler->handler(), 1);
    });
    return 0;
}

// ---- the profile: a plain value owned by Lua, all fields zero when made

AudioProfile* profileAt(lua_State* L)
{
    // Null when index 1 is missing or holds no userdata; the getter and the setter turn that into
    // a Lua error.
    return static_cast<AudioProfile*>(tolua_tousertype(L, 1, nullptr));
}

int profileNew(lua_State* L)
{
    // The empty parentheses matter: they value-initialise the record, so its plain number fields
    // do not start with garbage.
    auto* profile = new AudioProfile();
    tolua_pushusertype(L, profile, "geexp.AudioProfile");
    // Hands ownership to Lua's collector. It works on the userdata just pushed, so it must come
    // right after the push.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// The counterpart of the new in profileNew; it receives an untyped pointer and must cast to the
// same type before deleting.
void profileCollect(void* profile)
{
    delete static_cast<AudioProfile*>(profile);
}

// One instance per field: the member pointer picks the field and its type picks the push overload.
template <class T, T AudioProfile::*Field>
int profileGet(lua_State* L)
{
    AudioProfile* profile = profileAt(L);
    if (!profile)
        return luaL_error(L, "invalid 'self' in accessing variable of geexp.AudioProfile");
    ge::lua::push(L, profile->*Field);
    return 1;
}

template <class T, T AudioProfile::*Field>
int profileSet(lua_State* L)
{
    AudioProfile* profile = profileAt(L);
    T value{};
    // Reads into a local first, so a value of the wrong type raises an error and leaves the field
    // as it was.
    if (!profile || !ge::lua::read(L, 2, &value))
        return luaL_error(L, "invalid arguments in setting variable of geexp.AudioProfile");
    profile->*Field = value;
    return 0;
}

using ge::lua::store;

} // namespace

// Stores the functions and the collector first, then attaches the three profile fields as
// variables.
int register_audio_manual_bindings(lua_State* L)
{
    store(L, "geexp.AudioEngine", {{"setFinishCallback", setFinishCallback}, {"preload", preload}});
    store(L, "geexp.AudioProfile", "new", profileNew);
    toluafix_set_collector("geexp.AudioProfile", profileCollect);
    // The fields are variables of the class table (the table on top while
    // tolua registers them).
    lua_pushstring(L, "geexp.AudioProfile");
    // Replaces the name on the stack with the class's registry entry, so one slot is in use
    // whether or not the class was found.
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        tolua_variable(L, "name", profileGet<std::string, &AudioProfile::name>,
                       profileSet<std::string, &AudioProfile::name>);
        tolua_variable(L, "maxInstances", profileGet<std::uint32_t, &AudioProfile::maxInstances>,
                       profileSet<std::uint32_t, &AudioProfile::maxInstances>);
        tolua_variable(L, "minDelay", profileGet<double, &AudioProfile::minDelay>,
                       profileSet<double, &AudioProfile::minDelay>);
    }
    // Stands outside the test because the looked-up value, even a nil, has to come off in both
    // cases.
    lua_pop(L, 1);
    return 0;
}
