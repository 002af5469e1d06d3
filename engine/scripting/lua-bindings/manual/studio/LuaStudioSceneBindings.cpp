/*
 * Lets a Lua function stand as the scene reader's target. The binding turns its argument into a
 * shared handler and gives the reader a callback that holds it. When the reader runs that
 * callback, the component or nil is pushed on the handler's own stack and the function is called
 * with that one value.
 */
#include "engine/scripting/lua-bindings/manual/studio/LuaStudioSceneBindings.h"

#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"

#include <lua.hpp>

namespace {

using ge::studio::SceneReader;

// setTarget(function): the function gets each component entry's component
// (nil when none was made); setTarget(nil) drops it.
int sceneReaderSetTarget(lua_State* L)
{
    auto* reader = ge::lua::self<SceneReader>(L, "ges.SceneReader", "lua_ge_SceneReader_setTarget");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ges.SceneReader:setTarget", argc, 1);
    if (lua_isnil(L, 2)) {
        reader->setTarget(nullptr);
        return 0;
    }
    std::shared_ptr<ge::lua::LuaHandler> handler = ge::lua::handlerAt(L, 2);
    if (!handler)
        return ge::lua::argumentError(L, "lua_ge_SceneReader_setTarget", "ges.SceneReader:setTarget", 1, 2,
                                      "function or nil");
    // The captured shared pointer keeps the handler alive after this binding returns. A handler
    // that has no stack makes the callback do nothing.
    reader->setTarget([handler](ge::Ref* component, void*) {
        ge::LuaStack* stack = handler->stack();
        if (!stack)
            return;
        lua_State* state = stack->getLuaState();
        if (component)
            push_object_to_lua(state, "ge.Ref", component);
        else
            lua_pushnil(state);
        stack->executeFunctionByHandler(handler->handler(), 1);
    });
    return 0;
}

} // namespace

void lua_register_studio_scene_manual(lua_State* L)
{
    ge::lua::store(L, "ges.SceneReader", "setTarget", sceneReaderSetTarget);
}
