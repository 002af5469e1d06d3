/*
 * Runs a Lua file for a node component and forwards the component's life-cycle calls to functions
 * in the table that file returns. The constructor does the loading: it reads, compiles and calls
 * the file, then keeps the resulting table in the Lua registry under a key of the component's own.
 * Later calls find the table again by that key, fetch a function by name and pass the component as
 * first argument. After a failed load the callbacks do nothing, because the loaded flag guards
 * both the lookups and the cleanup in the destructor.
 */
#include "engine/scripting/lua-bindings/manual/core/ComponentLua.h"

#include "engine/foundation/FileUtils.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <lua.hpp>

#include <new>
#include <string>

namespace ge {

namespace {
const char kRegistryTable[] = "component";
int s_instanceCount = 0;

lua_State* state()
{
    return LuaEngine::getInstance()->getLuaStack()->getLuaState();
}

// Pushes the registry table of the components' scripts, creating it once.
void pushRegistryTable(lua_State* L)
{
    lua_pushstring(L, kRegistryTable);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, kRegistryTable);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
} // namespace

ComponentLua* ComponentLua::create(const std::string& scriptFileName)
{
    auto* component = new (std::nothrow) ComponentLua(scriptFileName);
    if (component)
        component->autorelease();
    return component;
}

ComponentLua::ComponentLua(const std::string& scriptFileName) : _scriptFileName(scriptFileName)
{
    _loaded = loadAndExecuteScript();
}

ComponentLua::~ComponentLua()
{
    if (!_loaded)
        return;
    lua_State* L = state();
    pushRegistryTable(L);
    lua_pushstring(L, _instanceKey.c_str());
    // Assigning nil removes the key, so the registry no longer keeps the script's table from being
    // collected.
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool ComponentLua::loadAndExecuteScript()
{
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(_scriptFileName);
    const Data data = files->getDataFromFile(fullPath);
    if (data.isNull())
        return false;
    const int top = lua_gettop(L);
    // A script that fails is reported like every other script error.
    if (stack->luaLoadBuffer(L, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                             fullPath.c_str()) != 0) {
        // The message lies on the Lua stack, so it is read before lua_settop drops it.
        stack->reportScriptError(lua_tostring(L, -1));
        lua_settop(L, top);
        return false;
    }
    if (!stack->callFunction(0, 1) || !lua_istable(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    storeTable();
    lua_settop(L, top);
    return true;
}

// The script's table is on top.
void ComponentLua::storeTable()
{
    lua_State* L = state();
    const int table = lua_gettop(L);
    // The count is raised before use: the first loaded component gets the key "1", the second "2".
    _instanceKey = std::to_string(++s_instanceCount);
    pushRegistryTable(L);
    lua_pushstring(L, _instanceKey.c_str());
    lua_pushvalue(L, table);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // The keys go to this component's own peer table, not to the class
    // table every component shares.
    push_object_to_lua(L, "ge.ComponentLua", this);
    lua_getfenv(L, -1);
    // tolua++ marks a userdata without a peer table by giving it the registry as environment.
    // Writing there would spill the script's keys into the registry, so a new table is set first.
    if (!lua_istable(L, -1) || lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfenv(L, -3);
    }
    lua_pushnil(L);
    // lua_next needs the previous key left on the stack. "key, value" is turned into "key, key,
    // value"; lua_rawset then consumes the upper two and the first key drives the next step.
    while (lua_next(L, table)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_settop(L, table);
}

void* ComponentLua::getScriptObject() const
{
    lua_State* L = state();
    pushRegistryTable(L);
    pushScriptTable(L);
    return nullptr;
}

void ComponentLua::pushScriptTable(lua_State* L) const
{
    if (!_loaded) {
        lua_pushnil(L);
        return;
    }
    pushRegistryTable(L);
    lua_pushstring(L, _instanceKey.c_str());
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// getScriptObject leaves two values below the fetched field, which the two removals take out. On
// false the stack is as it was before the call. The component must be loaded, since indexing a nil
// script table would raise a Lua error.
bool ComponentLua::pushFunction(const char* name) const
{
    lua_State* L = state();
    getScriptObject();
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

void ComponentLua::callFunction(const char* name, const float* delta)
{
    if (!_loaded || !pushFunction(name))
        return;
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    push_object_to_lua(stack->getLuaState(), "ge.ComponentLua", this);
    if (delta)
        stack->pushFloat(*delta);
    // The arguments are the component and, for update, the delta.
    stack->executeFunction(delta ? 2 : 1);
}

void ComponentLua::update(float delta)
{
    callFunction("update", &delta);
}

void ComponentLua::onEnter()
{
    callFunction("onEnter", nullptr);
}

void ComponentLua::onExit()
{
    callFunction("onExit", nullptr);
}

} // namespace ge
