/*
 * Runs the core registrars on one Lua state in a fixed order, generated classes ahead of the
 * hand-written functions for them. The argument rules wrap functions that already exist, so they
 * follow both core registrars. The check of declared forms runs last, when the modules listed here
 * have been registered.
 */
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"

#include "engine/scripting/lua-bindings/manual/LuaArgumentRules.h"
#include "engine/scripting/lua-bindings/manual/core/GLNode.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBridge.h"
#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"
#include "engine/scripting/lua-bindings/manual/deprecated/LuaDeprecated.h"
#include "engine/scripting/lua-bindings/manual/physics2d/LuaPhysicsBindings.h"
#include "engine/scripting/lua-bindings/manual/core/LuaServiceBindings.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

void registerCoreBindings(lua_State* L)
{
    register_all_ge_core(L);
    register_opengl_bindings(L);
    register_core_manual_bindings(L);
    register_argument_rules(L, "core");
    register_ge_utils(L);
    register_math_functions(L);
    register_all_ge_experimental(L);
    register_experimental_manual_bindings(L);
    register_glnode_draw_handler(L);
    register_all_ge_physics(L);
    register_physics_manual_bindings(L);
    ge::LuaObjcBridge::open(L);
    register_deprecated_bindings(L);
    register_deprecated_cast(L);
    tolua_script_handler_mgr_open(L);
    ge::lua::checkDeclaredForms(L);
}
