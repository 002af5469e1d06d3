/*
 * Keeps handler ids per object and kind in one map and lets Lua scripts fill and clear it. A
 * script's function is first stored under an integer id, which the manager then files under the
 * object and kind. Ids leave the map before the script engine is asked to release them, so code
 * run by a release sees the map already updated. Custom kinds are handed out to native callers
 * only.
 */
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"

#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <new>

namespace ge {

namespace {
// Without a script engine the id is just dropped, so removing handlers still works then.
void releaseHandlerId(int handler)
{
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    if (engine)
        engine->releaseHandler(handler);
}
} // namespace

ScriptHandlerMgr* ScriptHandlerMgr::getInstance()
{
    // Made on the first call and never deleted; a failed allocation gives null instead of an
    // exception.
    static ScriptHandlerMgr* instance = new (std::nothrow) ScriptHandlerMgr();
    return instance;
}

void ScriptHandlerMgr::registerScriptHandler(void* object, int handler, HandlerType kind)
{
    if (!object)
        return;
    // Keeps one handler per object and kind. A replaced kind moves to the end of the object's
    // list, since the new pair is appended.
    unregisterScriptHandler(object, kind);
    // The list is looked up again here because the release above may have changed the map.
    _mapObjectHandlers[object].emplace_back(kind, handler);
}

void ScriptHandlerMgr::unregisterScriptHandler(void* object, HandlerType kind)
{
    // A lookup with find adds no empty list for an object that was never registered.
    auto found = _mapObjectHandlers.find(object);
    if (!object || found == _mapObjectHandlers.end())
        return;
    Pairs& pairs = found->second;
    auto pair = std::find_if(pairs.begin(), pairs.end(), [kind](const auto& entry) { return entry.first == kind; });
    if (pair == pairs.end())
        return;
    // Forget the pair before releasing: the release may run code that looks
    // the object's handlers up again.
    const int handler = pair->second;
    pairs.erase(pair);
    releaseHandlerId(handler);
}

void ScriptHandlerMgr::removeObjectAllHandlers(void* object)
{
    auto found = _mapObjectHandlers.find(object);
    if (!object || found == _mapObjectHandlers.end())
        return;
    // The list is moved out and its entry erased before the loop, so a release that registers or
    // removes handlers of the same object cannot disturb the iteration.
    const Pairs pairs = std::move(found->second);
    _mapObjectHandlers.erase(found);
    for (const auto& pair : pairs)
        releaseHandlerId(pair.second);
}

int ScriptHandlerMgr::getObjectHandler(void* object, HandlerType kind) const
{
    auto found = _mapObjectHandlers.find(object);
    if (!object || found == _mapObjectHandlers.end())
        return 0;
    for (const auto& pair : found->second)
        if (pair.first == kind)
            return pair.second;
    // Ids from toluafix_ref_function start at 1, so 0 cannot be mistaken for one of them.
    return 0;
}

ScriptHandlerMgr::HandlerType ScriptHandlerMgr::addCustomHandler(void* object, int handler)
{
    // Custom kinds follow the object's highest custom kind, never a fixed
    // kind: a node handler (kind 0) must not make the next custom kind 1.
    auto next = static_cast<std::int32_t>(HandlerType::EVENT_CUSTOM_BEGIN);
    // For an object with kinds 0 and 10000, kind 0 leaves next at 10000 and kind 10000 raises it
    // to 10001. Once the highest custom kind is removed, its number is given out again.
    for (const auto& pair : _mapObjectHandlers[object])
        next = std::max(next, static_cast<std::int32_t>(pair.first) + 1);
    const auto kind = static_cast<HandlerType>(next);
    _mapObjectHandlers[object].emplace_back(kind, handler);
    return kind;
}

} // namespace ge

namespace {

using ge::ScriptHandlerMgr;

// The tolua++ type check accepts nil, so the manager can still be null here. luaL_error does not
// return, which lets callers use the result unchecked.
ScriptHandlerMgr* selfManager(lua_State* L, const char* function)
{
    auto* manager = static_cast<ScriptHandlerMgr*>(tolua_tousertype(L, 1, nullptr));
    if (!manager)
        luaL_error(L, "invalid 'scriptHanlderMgr' in function '%s'\n", function);
    return manager;
}

ScriptHandlerMgr::HandlerType kindAt(lua_State* L, int index)
{
    return static_cast<ScriptHandlerMgr::HandlerType>(ge::lua::integerAt(L, index));
}

// A kind that some engine object calls: a handler kept under another kind
// would never run.
bool isHandlerKind(ScriptHandlerMgr::HandlerType kind)
{
    using Kind = ScriptHandlerMgr::HandlerType;
    // Accepts 0 to 51, 53 to 57 and 64 to 67. Custom kinds from 10000 up are refused, as
    // addCustomHandler alone assigns them.
    const int number = static_cast<int>(kind);
    return (number >= 0 && number <= static_cast<int>(Kind::EVENT_FOCUS) && kind != Kind::EVENT_RESERVED_52) ||
           (number >= static_cast<int>(Kind::EVENT_SKELETON_ANIMATION_START) &&
            number <= static_cast<int>(Kind::EVENT_SKELETON_ANIMATION_EVENT));
}

int getInstance(lua_State* L)
{
    tolua_Error error;
    // The first argument is the class table itself, as in ScriptHandlerMgr:getInstance(), not an
    // instance.
    if (!tolua_isusertable(L, 1, "ScriptHandlerMgr", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
        tolua_error(L, "#ferror in function 'getInstance'.", &error);
        return 0;
    }
    tolua_pushusertype(L, ScriptHandlerMgr::getInstance(), "ScriptHandlerMgr");
    return 1;
}

int registerScriptHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) || !tolua_isusertype(L, 2, "ge.Ref", 0, &error) ||
        !toluafix_is_function(L, 3, "LUA_FUNCTION", 0, &error) || !tolua_isnumber(L, 4, 0, &error) ||
        !tolua_isnoobj(L, 5, &error)) {
        tolua_error(L, "#ferror in function 'registerScriptHandler'.", &error);
        return 0;
    }
    ScriptHandlerMgr* manager = selfManager(L, "tolua_Ge_ScriptHandlerMgr_registerScriptHandler00");
    // Checked before the function is stored, so a refused kind such as 60 leaves no unused id
    // behind.
    if (!isHandlerKind(kindAt(L, 4)))
        return ge::lua::argumentError(L, "tolua_Ge_ScriptHandlerMgr_registerScriptHandler00",
                                      "ScriptHandlerMgr:registerScriptHandler", 3, 4, "handler type");
    void* object = tolua_tousertype(L, 2, nullptr);
    // The function stays in the registry under this id until the id is released, even if the
    // script drops its own reference.
    const int handler = toluafix_ref_function(L, 3, 0);
    manager->registerScriptHandler(object, handler, kindAt(L, 4));
    return 1;
}

int unregisterScriptHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) || !tolua_isusertype(L, 2, "ge.Ref", 0, &error) ||
        !tolua_isnumber(L, 3, 0, &error) || !tolua_isnoobj(L, 4, &error)) {
        tolua_error(L, "#ferror in function 'unregisterScriptHandler'.", &error);
        return 0;
    }
    ScriptHandlerMgr* manager = selfManager(L, "tolua_Ge_ScriptHandlerMgr_unregisterScriptHandler00");
    // The kind is not range-checked: one the object lacks is ignored, and a custom kind can be
    // removed this way too.
    manager->unregisterScriptHandler(tolua_tousertype(L, 2, nullptr), kindAt(L, 3));
    return 1;
}

int removeObjectAllHandlers(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ScriptHandlerMgr", 0, &error) || !tolua_isusertype(L, 2, "ge.Ref", 0, &error) ||
        !tolua_isnoobj(L, 3, &error)) {
        tolua_error(L, "#ferror in function 'removeObjectAllHandlers'.", &error);
        return 0;
    }
    ScriptHandlerMgr* manager = selfManager(L, "tolua_Ge_ScriptHandlerMgr_removeObjectAllHandlers00");
    manager->removeObjectAllHandlers(tolua_tousertype(L, 2, nullptr));
    return 1;
}

} // namespace

// The class must be declared as a user type before tolua_cclass fills it in, and each beginmodule
// needs its endmodule to keep the stack balanced. toluafix_open must have created the function
// table before a script registers a handler.
int tolua_script_handler_mgr_open(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, "ScheduleHandlerDelegate");
    tolua_usertype(L, "ScriptHandlerMgr");
    // A null name stands for the global table, which makes the class a global.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // No base class and no collector: the one manager belongs to native code.
    tolua_cclass(L, "ScriptHandlerMgr", "ScriptHandlerMgr", "", nullptr);
    tolua_beginmodule(L, "ScriptHandlerMgr");
    tolua_function(L, "getInstance", getInstance);
    tolua_function(L, "registerScriptHandler", registerScriptHandler);
    tolua_function(L, "unregisterScriptHandler", unregisterScriptHandler);
    tolua_function(L, "removeObjectAllHandlers", removeObjectAllHandlers);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}
