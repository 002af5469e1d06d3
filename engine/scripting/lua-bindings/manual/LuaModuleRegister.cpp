/*
 * Walks a table of modules and runs each one's registrar on the given state, then checks the
 * declared forms once all are done. Small wrapper functions group the calls of modules that need
 * several, generated classes first so that the hand-written functions find the classes they are
 * stored into. The registrars' results are not looked at, so a module cannot stop the ones after
 * it by its return value.
 */
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"

#include "engine/scripting/lua-bindings/manual/3d/Lua3DBindings.h"
#include "engine/scripting/lua-bindings/manual/audio/LuaAudioBindings.h"
#include "engine/scripting/lua-bindings/manual/LuaArgumentRules.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/builder/LuaBuilderBindings.h"
#include "engine/scripting/lua-bindings/manual/extensions/LuaControlBindings.h"
#include "engine/scripting/lua-bindings/manual/extensions/LuaExtensionBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"
#include "engine/scripting/lua-bindings/manual/particle3d/LuaParticle3DBindings.h"
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioBindings.h"
#include "engine/scripting/lua-bindings/manual/3d/LuaScene3DBindings.h"
#include "engine/scripting/lua-bindings/manual/widgets/LuaUIBindings.h"
#include "engine/scripting/lua-bindings/manual/network/LuaWebSocket.h"
#include "engine/scripting/lua-bindings/manual/skeleton/LuaSkeletonBindings.h"
#include "engine/scripting/lua-bindings/manual/navigation/LuaNavMeshBindings.h"
#include "engine/scripting/lua-bindings/manual/physics3d/LuaPhysics3DBindings.h"

#include <lua.hpp>

namespace {

struct EngineModule {
    const char* name;
    // The module's registrations; null until its subsystem has bindings.
    int (*registrations)(lua_State*);
};

int audioEngineModule(lua_State* L)
{
    register_all_ge_audioengine(L);
    return register_audio_manual_bindings(L);
}

int physics3dModule(lua_State* L)
{
    register_all_ge_physics3d(L);
    lua_register_physics3d_manual(L);
    // Comes last because it wraps functions already stored in their classes. The word must equal
    // the module column of the rules; another spelling would wrap nothing.
    register_argument_rules(L, "physics3d");
    return 1;
}

int extensionModule(lua_State* L)
{
    register_all_ge_extension(L);
    register_particle3d_manual_bindings(L);
    lua_register_control_manual(L);
    return lua_register_extension_manual(L);
}

int module3D(lua_State* L)
{
    register_all_ge_3d(L);
    register_scene3d_manual_bindings(L);
    return register_3d_manual_bindings(L);
}

// The loop runs these from top to bottom, so a module's position decides which classes are already
// registered when it starts.
const EngineModule kEngineModules[] = {
    {"simpleaudio", register_all_ge_simpleaudio},
    {"network", lua_register_network_module},
    {"builder", lua_register_builder_module},
    {"studio", lua_register_studio_module},
    {"ui", lua_register_ui_module},
    {"extension", extensionModule},
    {"skeleton", lua_register_skeleton_module},
    {"3d", module3D},
    {"audioengine", audioEngineModule},
    {"physics3d", physics3dModule},
    {"navmesh", register_navmesh_module},
};

// Every registrar: registers only when the global table is there.
int registerModule(lua_State* L, const EngineModule& module)
{
    // The global table stays on the stack while the registrar runs, and the single pop removes
    // just the top value, so a registrar must leave the stack as it found it.
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1) && module.registrations)
        module.registrations(L);
    lua_pop(L, 1);
    return 1;
}

} // namespace

int lua_register_engine_modules(lua_State* L)
{
    for (const EngineModule& module : kEngineModules)
        registerModule(L, module);
    ge::lua::checkDeclaredForms(L);
    return 1;
}
