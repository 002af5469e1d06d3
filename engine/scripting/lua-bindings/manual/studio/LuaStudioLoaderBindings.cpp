// Hand-written "ge.StudioLoader" functions: createNode takes an optional Lua
// function that sees every node the loader builds below the root.
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioLoaderBindings.h"

#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/scene/Node.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>

#include <string>

namespace {

constexpr const char* kLoader = "ge.StudioLoader";

// ge.StudioLoader:createNode(file) or (file, function): the node, or nil; a
// load a limit cut raises its refusal.
int studioLoaderCreateNode(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, kLoader);
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1 && argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.StudioLoader:createNode", argc, 1, ge::lua::kCountFormC);
    // A file name that is not a string gives no result.
    tolua_Error error;
    if (!tolua_isstring(L, first, 0, &error))
        return 0;
    if (argc == 2 && !lua_isfunction(L, first + 1))
        return ge::lua::invalidArguments(L, "lua_ge_studioloader_StudioLoader_createNode");
    const std::string fileName = lua_tostring(L, first);
    const ge::lua::LoadWatch watch;
    ge::Node* node = nullptr;
    if (argc == 1) {
        node = ge::StudioLoader::createNode(fileName);
    } else {
        // The function is needed only while the layout is built.
        const int handler = toluafix_ref_function(L, first + 1, 0);
        node = ge::StudioLoader::createNode(fileName, [handler](ge::Ref* built) {
            ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
            push_object_to_lua(stack->getLuaState(), "ge.Ref", built);
            stack->executeFunctionByHandler(handler, 1);
        });
        toluafix_remove_function_by_refid(L, handler);
    }
    watch.raiseIfCut(L);
    push_object_to_lua(L, "ge.Node", node);
    return 1;
}

// ge.StudioLoader:createTimeline(file): the timeline, or nil; a load a limit
// cut (a picture its frames decode) raises its refusal.
int studioLoaderCreateTimeline(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, kLoader);
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.StudioLoader:createTimeline", argc, 1, ge::lua::kCountFormB);
    tolua_Error error;
    if (!tolua_isstring(L, first, 0, &error))
        return 0;
    const ge::lua::LoadWatch watch;
    ge::studio::timeline::ActionTimeline* timeline = ge::StudioLoader::createTimeline(lua_tostring(L, first));
    watch.raiseIfCut(L);
    push_object_to_lua(L, "ges.ActionTimeline", timeline);
    return 1;
}

} // namespace

void lua_register_studioloader_manual(lua_State* L)
{
    ge::lua::store(L, kLoader,
                   {{"createNode", studioLoaderCreateNode}, {"createTimeline", studioLoaderCreateTimeline}});
}
