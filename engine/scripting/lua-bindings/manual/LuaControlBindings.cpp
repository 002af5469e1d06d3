/*
 * Connects Lua functions to control events through the shared handler manager. A script passes a
 * mask of event bits; both functions walk the bits and turn each set one into its own handler
 * kind. One Lua function can therefore serve several events and later be removed from some of
 * them.
 */
#include "engine/scripting/lua-bindings/manual/LuaControlBindings.h"

#include "engine/extensions/Control.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>

namespace {

using ge::ScriptHandlerMgr;
using ge::extension::Control;
using Kind = ScriptHandlerMgr::HandlerType;

// Relies on the control kinds standing in the enum in bit order without gaps: bit 2 becomes
// CONTROL_EVENT_BEGIN + 2.
Kind kindOfBit(int bit)
{
    return static_cast<Kind>(static_cast<int>(Kind::CONTROL_EVENT_BEGIN) + bit);
}

int registerControlEventHandler(lua_State* L)
{
    auto* control = ge::lua::self<Control>(L, "ge.Control", "lua_ge_Control_registerControlEventHandler");
    // Slot 1 holds the control, so it is not counted.
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.Control:registerControlEventHandler", argc, 2);
    int mask = 0;
    // Both arguments are checked before the loop, so a bad call registers nothing. A mask of 5
    // takes two references, for bits 0 and 2; bits from kEventCount up are ignored.
    if (!lua_isfunction(L, 2) || !ge::lua::read(L, 3, &mask))
        return ge::lua::invalidArguments(L, "lua_ge_Control_registerControlEventHandler");
    // Each bit owns its own reference, released when that kind is replaced,
    // unregistered or dropped with the control.
    for (int bit = 0; bit < Control::kEventCount; ++bit)
        if (mask & (1 << bit))
            ScriptHandlerMgr::getInstance()->registerScriptHandler(control, toluafix_ref_function(L, 2, 0),
                                                                   kindOfBit(bit));
    return 0;
}

int unregisterControlEventHandler(lua_State* L)
{
    auto* control = ge::lua::self<Control>(L, "ge.Control", "lua_ge_Control_unregisterControlEventHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.Control:unregisterControlEventHandler", argc, 1);
    int mask = 0;
    if (!ge::lua::read(L, 2, &mask))
        return ge::lua::invalidArguments(L, "lua_ge_Control_unregisterControlEventHandler");
    // Kinds outside the mask are left as they are.
    for (int bit = 0; bit < Control::kEventCount; ++bit)
        if (mask & (1 << bit))
            ScriptHandlerMgr::getInstance()->unregisterScriptHandler(control, kindOfBit(bit));
    return 0;
}

} // namespace

int lua_register_control_manual(lua_State* L)
{
    ge::lua::store(L, "ge.Control",
                   {{"registerControlEventHandler", registerControlEventHandler},
                    {"unregisterControlEventHandler", unregisterControlEventHandler}});
    return 0;
}
