/*
 * Exposes the builder proxy to Lua as a class of its own and adds hand-written functions to the
 * reader and animation manager classes. Each function counts and converts its arguments, calls the
 * native object and pushes the result. Scripts usually create a proxy, ask it for a reader, read a
 * file into a node tree and then set callbacks on the nodes. The module's entry point runs the
 * generated registration before these additions.
 */
#include "engine/scripting/lua-bindings/manual/builder/LuaBuilderBindings.h"

#include "engine/actions/ActionInstant.h"
#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/scripting/lua-bindings/manual/builder/BuilderProxy.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <typeinfo>

namespace {

// The names double as type checks and as registry names, so they must match the class names used
// at registration.
constexpr const char* kProxy = "ge.BuilderProxy";
constexpr const char* kReader = "ge.BuilderReader";
constexpr const char* kManager = "ge.BuilderAnimationManager";

// Leaves out index 1, which holds the object, or the class for create. Script argument n is
// therefore at stack index n + 1.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// Called on the class, so there is no object to fetch. The new proxy is pushed under its Lua class
// name.
int proxyCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return luaL_error(L, "%s function of BuilderProxy has wrong number of arguments: %d, was expecting %d\n",
                          "ge.BuilderProxy:create", argc, 0);
    push_object_to_lua(L, kProxy, BuilderProxy::create());
    return 1;
}

int proxyCreateBuilderReader(lua_State* L)
{
    auto* proxy = ge::lua::self<BuilderProxy>(L, kProxy, "ge.BuilderProxy:createBuilderReader");
    const int argc = argumentCount(L);
    if (argc != 0)
        return luaL_error(L, "%s function of BuilderProxy  has wrong number of arguments: %d, was expecting %d\n",
                          "ge.BuilderProxy:createBuilderReader", argc, 0);
    push_object_to_lua(L, kReader, proxy->createBuilderReader());
    return 1;
}

// Takes a file name, a reader and an optional flag that says whether the proxy becomes the owner.
int proxyReadBuilderFromFile(lua_State* L)
{
    auto* proxy = ge::lua::self<BuilderProxy>(L, kProxy, "ge.BuilderProxy:readBuilderFromFile");
    const int argc = argumentCount(L);
    if (argc != 2 && argc != 3)
        return ge::lua::wrongArgumentCount(L, "ge.BuilderProxy:readBuilderFromFile", argc, 2);
    std::string fileName;
    ge::builder::BuilderReader* reader = nullptr;
    if (!ge::lua::read(L, 2, &fileName) || !ge::lua::readObject(L, 3, &reader, kReader))
        return ge::lua::invalidArguments(L, "ge.BuilderProxy:readBuilderFromFile");
    // With two arguments the proxy is the owner by default. A third argument decides by Lua truth,
    // so an explicit nil or false means no owner.
    const bool setOwner = argc == 2 || lua_toboolean(L, 4);
    // Made before the load and asked right after it, ahead of the push, so if it raises, no root
    // is handed to the script. Keep this order.
    const ge::lua::LoadWatch watch;
    ge::Node* root = proxy->readBuilderFromFile(fileName.c_str(), reader, setOwner);
    watch.raiseIfCut(L);
    push_object_to_lua(L, "ge.Node", root);
    return 1;
}

int proxyGetNodeTypeName(lua_State* L)
{
    auto* proxy = ge::lua::self<BuilderProxy>(L, kProxy, "ge.BuilderProxy:getNodeTypeName");
    const int argc = argumentCount(L);
    if (argc != 1)
        return luaL_error(L, " %s has wrong number of arguments: %d, was expecting %d\n",
                          "ge.BuilderProxy:getNodeTypeName", argc, 1);
    ge::Node* node = nullptr;
    if (!ge::lua::readObject(L, 2, &node, "ge.Node"))
        return ge::lua::invalidArguments(L, "ge.BuilderProxy:getNodeTypeName");
    const char* name = proxy->getNodeTypeName(node);
    // A null node has no name, and the script then receives no value. A node of an unlisted kind
    // still gets the text from the proxy.
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

// Takes a node, a function and an optional event mask. The mask matters only for controls; a menu
// item's handler is registered without it.
int proxySetCallback(lua_State* L)
{
    auto* proxy = ge::lua::self<BuilderProxy>(L, kProxy, "ge.BuilderProxy:setCallback");
    const int argc = argumentCount(L);
    if (argc != 2 && argc != 3)
        return luaL_error(L, " %s has wrong number of arguments: %d, was expecting %d\n", "ge.BuilderProxy:setCallback",
                          argc, 2);
    ge::Node* node = nullptr;
    tolua_Error error;
    if (!ge::lua::readObject(L, 2, &node, "ge.Node"))
        return ge::lua::invalidArguments(L, "ge.BuilderProxy:setCallback");
    // Only tests the type; the function is not referenced until all the checks are through.
    if (!toluafix_is_function(L, 3, "LUA_FUNCTION", 0, &error))
        return ge::lua::argumentError(L, "ge.BuilderProxy:setCallback", "ge.BuilderProxy:setCallback", 2, 3,
                                      "function");
    // The default sets bit 0 alone, so a control without a given mask reacts to its first event
    // kind, CONTROL_EVENT_BEGIN.
    int mask = 1;
    if (argc == 3) {
        if (!lua_isnumber(L, 4))
            return ge::lua::invalidArguments(L, "ge.BuilderProxy:setCallback");
        mask = ge::lua::integerAt(L, 4);
    }
    if (!node)
        return 0; // nothing to hold the function for
    // The reference is taken last, after each early return, so a refused call leaves no id behind.
    // The new id goes straight to the proxy, which registers it.
    proxy->setCallback(node, toluafix_ref_function(L, 3, 0), mask);
    return 0;
}

// Loads a file with an optional owner and an optional size for the root. A file name that is not a
// string, or a third argument that is not a table, ends the call with no result and no error.
int readerLoad(lua_State* L)
{
    auto* reader = ge::lua::self<ge::builder::BuilderReader>(L, kReader, "ge.BuilderReader:load");
    const int argc = argumentCount(L);
    if (argc < 1 || argc > 3)
        return ge::lua::wrongArgumentCount(L, "ge.BuilderReader:load", argc, 1, ge::lua::kCountFormD);
    tolua_Error error;
    if (!tolua_isstring(L, 2, 0, &error))
        return 0;
    // Copied into a std::string, so the name no longer depends on the Lua value.
    const std::string fileName = lua_tostring(L, 2);
    ge::Ref* owner = nullptr;
    // Nil is let through as no owner, which allows a size to be given without one: load(name, nil,
    // size).
    if (argc >= 2 && !lua_isnil(L, 3) && !ge::lua::readObject(L, 3, &owner, "ge.Ref"))
        return ge::lua::invalidArguments(L, "ge.BuilderReader:load");
    ge::Node* root = nullptr;
    if (argc == 3) {
        if (!lua_istable(L, 4))
            return 0;
        ge::Size size;
        if (!ge::lua::read(L, 4, &size))
            return ge::lua::invalidArguments(L, "ge.BuilderReader:load");
        // The overload with a size is used only when one was passed; otherwise the reader's own
        // default applies.
        root = reader->load(fileName, owner, size);
    } else {
        root = reader->load(fileName, owner);
    }
    push_object_to_lua(L, "ge.Node", root);
    return 1;
}

// Takes the action to run and, optionally, the callback name it is set for.
int managerSetCallFuncForLuaCallbackNamed(lua_State* L)
{
    auto* manager = ge::lua::self<ge::builder::BuilderAnimationManager>(
        L, kManager, "ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed");
    const int argc = argumentCount(L);
    if (argc != 1 && argc != 2)
        return ge::lua::wrongArgumentCount(L, "ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed", argc, 2,
                                           ge::lua::kCountFormD);
    ge::CallFunc* callFunc = nullptr;
    // Two separate failures: a value of the wrong type, and one that converts to null, such as
    // nil. Both are refused, so the manager is not given a null action.
    if (!ge::lua::readObject(L, 2, &callFunc, "ge.CallFunc") || !callFunc)
        return ge::lua::invalidArguments(L, "ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed");
    std::string name;
    // Read only when a second argument is present; with one argument the name stays empty and is
    // passed on like that.
    if (argc == 2 && !ge::lua::read(L, 3, &name))
        return ge::lua::invalidArguments(L, "ge.BuilderAnimationManager:setCallFuncForLuaCallbackNamed");
    manager->setCallFuncForLuaCallbackNamed(callFunc, name);
    return 0;
}

// Builds the proxy class from the outside in: the global table, the ge module, then the class with
// ge.Layer as its base. Each tolua_beginmodule pushes a table that a tolua_endmodule must pop,
// hence three of each.
void registerProxy(lua_State* L)
{
    tolua_usertype(L, kProxy);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    // The last argument is null, so tolua gets no collector for the class; a proxy's life follows
    // its reference count.
    tolua_cclass(L, "BuilderProxy", kProxy, "ge.Layer", nullptr);
    tolua_beginmodule(L, "BuilderProxy");
    tolua_function(L, "create", proxyCreate);
    tolua_function(L, "createBuilderReader", proxyCreateBuilderReader);
    tolua_function(L, "readBuilderFromFile", proxyReadBuilderFromFile);
    tolua_function(L, "getNodeTypeName", proxyGetNodeTypeName);
    tolua_function(L, "setCallback", proxySetCallback);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    // Ties the C++ type's runtime name to the Lua class name, for lookups that start from a native
    // object.
    lua_type_by_type_id[typeid(BuilderProxy).name()] = kProxy;
}

} // namespace

// Can run only once the reader and manager classes are registered, since it adds functions to
// them.
int lua_register_builder_manual(lua_State* L)
{
    registerProxy(L);
    ge::lua::store(L, kReader, "load", readerLoad);
    ge::lua::store(L, kManager, "setCallFuncForLuaCallbackNamed", managerSetCallFuncForLuaCallbackNamed);
    return 1;
}

int lua_register_builder_module(lua_State* L)
{
    // Must come before the manual part, which stores into the classes made here.
    register_all_ge_builder(L);
    return lua_register_builder_manual(L);
}
