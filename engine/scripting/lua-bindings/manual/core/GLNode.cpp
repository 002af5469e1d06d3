/*
 * Lets a Lua function draw a scene node, and makes that node class known to Lua. Drawing has two
 * stages: a visit queues a custom command, and running that command looks up the node's script
 * handler and calls it. ScriptHandlerMgr finds the handler by the node's address and the draw
 * kind, so registration, removal and drawing have to use the same pair. The class itself is
 * registered first; a separate call then adds the functions that set and remove the handler.
 */
#include "engine/scripting/lua-bindings/manual/core/GLNode.h"

#include "engine/renderer/Renderer.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/core/LuaDrawPrimitives.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <lua.hpp>
#include <tolua++.h>

#include <new>
#include <typeinfo>

namespace ge {

GLNode* GLNode::create()
{
    auto* node = new (std::nothrow) GLNode();
    if (node)
        node->autorelease();
    return node;
}

void GLNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    _renderCommand.init(getGlobalZOrder());
    // The lambda holds its own copies of the transform and flags, because the references passed to
    // this call need not be valid when the command runs. The node is captured as a plain pointer
    // and must still exist then.
    _renderCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&_renderCommand, this);
}

void GLNode::onDraw(const Mat4& transform, std::uint32_t flags)
{
    const int handler =
        ScriptHandlerMgr::getInstance()->getObjectHandler(this, ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    // Zero stands for no handler: the node then draws nothing and the Lua stack stays untouched.
    if (!handler)
        return;
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    lua_createtable(L, 16, 0);
    // Lua arrays start at 1, so m[0] goes to entry 1 and m[15] to entry 16. lua_rawseti pops the
    // number, which brings the table back to the top for the next turn.
    for (int i = 0; i < 16; ++i) {
        stack->pushFloat(transform.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
    stack->pushInt(static_cast<int>(flags));
    stack->executeFunctionByHandler(handler, 2);
    stack->clean();
}

} // namespace ge

namespace {

int glNodeCreate(lua_State* L)
{
    tolua_Error error;
    // Index 1 has to be the class table, as the call ge.GLNode:create() passes it, and nothing may
    // follow it.
    if (!tolua_isusertable(L, 1, "ge.GLNode", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
        tolua_error(L, "#ferror in function 'create'.", &error);
        return 0;
    }
    ge::GLNode* node = ge::GLNode::create();
    if (!node)
        return 0;
    push_object_to_lua(L, "ge.GLNode", node);
    return 1;
}

int setShaderProgram(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ge.GLNode", 0, &error) || !tolua_isusertype(L, 2, "ge.GLProgram", 0, &error) ||
        !tolua_isnoobj(L, 3, &error)) {
        tolua_error(L, "#ferror in function 'setShaderProgram'.", &error);
        return 0;
    }
    auto* node = static_cast<ge::GLNode*>(tolua_tousertype(L, 1, nullptr));
    // The type check of tolua++ lets nil through, so a null node is still possible here. By the
    // same rule a nil program reaches setGLProgram as a null pointer.
    if (!node)
        return ge::lua::invalidSelf(L, "ge.GLNode", "setShaderProgram");
    node->setGLProgram(static_cast<ge::GLProgram*>(tolua_tousertype(L, 2, nullptr)));
    return 0;
}

int registerScriptDrawHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ge.GLNode", 0, &error) || !toluafix_is_function(L, 2, "LUA_FUNCTION", 0, &error) ||
        !tolua_isnoobj(L, 3, &error)) {
        tolua_error(L, "#ferror in function 'registerScriptDrawHandler'.", &error);
        return 0;
    }
    auto* node = static_cast<ge::GLNode*>(tolua_tousertype(L, 1, nullptr));
    if (!node)
        return ge::lua::invalidSelf(L, "ge.GLNode", "registerScriptDrawHandler");
    // The function is referenced after the checks have passed, so a rejected call leaves no
    // reference behind.
    const int handler = toluafix_ref_function(L, 2, 0);
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(node, handler,
                                                               ge::ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    return 0;
}

int unregisterScriptDrawHandler(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, "ge.GLNode", 0, &error) || !tolua_isnoobj(L, 2, &error)) {
        tolua_error(L, "#ferror in function 'unregisterScriptDrawHandler'.", &error);
        return 0;
    }
    auto* node = static_cast<ge::GLNode*>(tolua_tousertype(L, 1, nullptr));
    if (node)
        ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(node,
                                                                     ge::ScriptHandlerMgr::HandlerType::GL_NODE_DRAW);
    return 0;
}

} // namespace

int register_opengl_bindings(lua_State* L)
{
    tolua_open(L);
    // The type name is declared before tolua_cclass ties it to its base class. The modules nest as
    // global, "ge", "GLNode", and every begin needs its matching end to keep the Lua stack
    // balanced.
    tolua_usertype(L, "ge.GLNode");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    tolua_cclass(L, "GLNode", "ge.GLNode", "ge.Node", nullptr);
    tolua_beginmodule(L, "GLNode");
    tolua_function(L, "create", glNodeCreate);
    tolua_function(L, "setShaderProgram", setShaderProgram);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    // These entries lead from the C++ runtime type and from the bare class name to the name the
    // class has in Lua.
    lua_type_by_type_id[typeid(ge::GLNode).name()] = "ge.GLNode";
    lua_type_by_class_name["GLNode"] = "ge.GLNode";
    register_draw_primitives(L);
    register_gl_table(L);
    return 1;
}

// Needs the class that register_opengl_bindings creates, so it is called after that function.
int register_glnode_draw_handler(lua_State* L)
{
    if (!L)
        return 0;
    ge::lua::store(L, "ge.GLNode",
                   {{"registerScriptDrawHandler", registerScriptDrawHandler},
                    {"unregisterScriptDrawHandler", unregisterScriptDrawHandler}});
    return 1;
}
