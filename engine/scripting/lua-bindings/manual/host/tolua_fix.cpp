#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include "engine/foundation/Ref.h"

#include <lua.hpp>
#include <tolua++.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <typeinfo>

std::unordered_map<std::string, std::string> lua_type_by_type_id;
std::unordered_map<std::string, std::string> lua_type_by_class_name;

namespace {
const char kPtrMapping[] = "toluafix_refid_ptr_mapping";
const char kTypeMapping[] = "toluafix_refid_type_mapping";
const char kFunctionMapping[] = "toluafix_refid_function_mapping";
const char kValueRoot[] = "tolua_value_root";
const char kUbox[] = "tolua_ubox";
const char kGc[] = "tolua_gc";
const char kSuper[] = "tolua_super";
const char kGcEvent[] = "tolua_gc_event";

// Ids are never reused, also after their functions are released.
int s_functionRefId = 0;

std::unordered_map<std::string, toluafix_collector>& collectors()
{
    static std::unordered_map<std::string, toluafix_collector> byClass;
    return byClass;
}

void pushRegistryTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

bool isRegisteredType(lua_State* L, const char* type)
{
    luaL_getmetatable(L, type);
    const bool registered = lua_istable(L, -1);
    lua_pop(L, 1);
    return registered;
}

struct ClassTest {
    int depth;
    toluafix_class_test test;
};
std::unordered_map<std::string, ClassTest>& classTests()
{
    static std::unordered_map<std::string, ClassTest> tests;
    return tests;
}

// Pins the userdata on top under its address.
void addToRoot(lua_State* L, void* value)
{
    pushRegistryTable(L, kValueRoot);
    lua_pushlightuserdata(L, value);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void removeFromRoot(lua_State* L, void* value)
{
    pushRegistryTable(L, kValueRoot);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, value);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Pushes the userdata cache in which tolua++ keeps the userdata of this type.
void pushUbox(lua_State* L, const char* type)
{
    luaL_getmetatable(L, type);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, kUbox);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_istable(L, -1))
            return;
    }
    lua_pop(L, 1);
    pushRegistryTable(L, kUbox);
}

// Clears the userdata of an address in the cache on top: its peer table goes
// back to the registry and its object pointer to null. -3 when Lua had
// already collected the userdata.
int detachCachedUserdata(lua_State* L, void* value)
{
    lua_pushlightuserdata(L, value);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return -3;
    }
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    auto* block = static_cast<void**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!block)
        return -1;
    *block = nullptr;
    lua_pushlightuserdata(L, value);
    lua_pushnil(L);
    lua_rawset(L, -3);
    return 0;
}

// tolua++ names each class metatable in the registry (metatable -> name).
std::string classNameOf(lua_State* L, int metatable)
{
    lua_pushvalue(L, metatable);
    lua_rawget(L, LUA_REGISTRYINDEX);
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return name;
}

// Removes table[key] when it still holds the userdata at index (the entry
// may already name a newer userdata of the same address).
void removeIfHolds(lua_State* L, int table, void* key, int userdata)
{
    if (!lua_istable(L, table))
        return;
    lua_pushlightuserdata(L, key);
    lua_rawget(L, table);
    const bool holds = lua_rawequal(L, -1, userdata) != 0;
    lua_pop(L, 1);
    if (holds) {
        lua_pushlightuserdata(L, key);
        lua_pushnil(L);
        lua_rawset(L, table);
    }
}

// The garbage collection of every class. It is also a field of each class
// table, so a script can call it by hand: it deletes only what Lua owns,
// only with the class's own collector, and leaves the userdata detached.
int collectOwnedObject(lua_State* L)
{
    auto* block = static_cast<void**>(lua_touserdata(L, 1));
    if (lua_islightuserdata(L, 1) || !block || !*block || !lua_getmetatable(L, 1))
        return 0;
    void* object = *block;
    const int metatable = lua_gettop(L);
    pushRegistryTable(L, kGc);
    const int owned = lua_gettop(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, owned);
    if (!lua_istable(L, -1)) {
        lua_settop(L, 1);
        return 0;
    }
    const std::string ownedAs = classNameOf(L, -1);
    const std::string actual = classNameOf(L, metatable);
    lua_pop(L, 1);
    if (!toluafix_is_same_or_derived(L, actual.c_str(), ownedAs.c_str())) {
        lua_settop(L, 1);
        return 0;
    }
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, owned);
    auto found = collectors().find(actual);
    if (found == collectors().end())
        found = collectors().find(ownedAs);
    if (found == collectors().end()) {
        lua_settop(L, 1);
        return 0;
    }

    *block = nullptr;
    lua_pushstring(L, kUbox);
    lua_rawget(L, metatable);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        pushRegistryTable(L, kUbox);
    }
    removeIfHolds(L, lua_gettop(L), object, 1);
    pushRegistryTable(L, kValueRoot);
    removeIfHolds(L, lua_gettop(L), object, 1);
    lua_settop(L, 1);
    found->second(object);
    return 0;
}
} // namespace

void toluafix_add_class_test(const char* luaName, int depth, toluafix_class_test test)
{
    classTests()[luaName] = ClassTest{depth, test};
}

std::string toluafix_class_of(lua_State* L, const ge::Ref* object, const char* fallback)
{
    const char* typeIdName = typeid(*object).name();
    const auto found = lua_type_by_type_id.find(typeIdName);
    if (found != lua_type_by_type_id.end())
        return found->second;
    // Only a class below the one the caller names says more than it does.
    const std::string* best = nullptr;
    int bestDepth = -1;
    for (const auto& [name, test] : classTests())
        if (test.depth > bestDepth && isRegisteredType(L, name.c_str()) && test.test(object) &&
            (!fallback || (name != fallback && toluafix_is_same_or_derived(L, name.c_str(), fallback)))) {
            best = &name;
            bestDepth = test.depth;
        }
    if (!best)
        return fallback ? fallback : "";
    // Every object of the run-time type answers the same: asked once.
    lua_type_by_type_id[typeIdName] = *best;
    return *best;
}

void toluafix_open(lua_State* L)
{
    for (const char* name : {kPtrMapping, kTypeMapping, kFunctionMapping, kValueRoot}) {
        lua_pushstring(L, name);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // tolua++ gives every class it registers the registry's gc event as
    // __gc; its own would call a collector stored in the class table, where
    // scripts reach it, or free() an object it does not know how to delete.
    tolua_open(L);
    lua_pushstring(L, kGcEvent);
    lua_pushcfunction(L, collectOwnedObject);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void toluafix_set_collector(const char* type, toluafix_collector collector)
{
    if (type && collector)
        collectors()[type] = collector;
}

bool toluafix_is_same_or_derived(lua_State* L, const char* type, const char* base)
{
    if (!type || !base || !*type)
        return false;
    if (std::strcmp(type, base) == 0)
        return true;
    // tolua++ keeps, per class metatable, the set of its base class names.
    pushRegistryTable(L, kSuper);
    luaL_getmetatable(L, type);
    lua_rawget(L, -2);
    bool derived = false;
    if (lua_istable(L, -1)) {
        lua_pushstring(L, base);
        lua_rawget(L, -2);
        derived = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return derived;
}

std::string toluafix_object_class(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return "";
    void* object = *static_cast<void**>(lua_touserdata(L, index));
    if (!object || !lua_getmetatable(L, index))
        return "";
    const std::string pushedAs = classNameOf(L, lua_gettop(L));
    lua_pop(L, 1);
    if (toluafix_is_same_or_derived(L, pushedAs.c_str(), "ge.Ref"))
        return toluafix_class_of(L, static_cast<ge::Ref*>(object), pushedAs.c_str());
    return pushedAs;
}

int toluafix_push_ref_object(lua_State* L, int refid, int* luaId, ge::Ref* object, const char* typeName)
{
    // An object whose count has reached 0 is being destroyed: its binding is
    // already dropped, and a new one would outlive it.
    if (!object || !luaId || object->getReferenceCount() == 0) {
        lua_pushnil(L);
        return -1;
    }
    const std::string found = toluafix_class_of(L, object, typeName);
    const char* type = found.c_str();
    if (!isRegisteredType(L, type)) {
        lua_pushnil(L);
        return -1;
    }
    if (*luaId == 0) {
        *luaId = refid;
        pushRegistryTable(L, kPtrMapping);
        lua_pushinteger(L, refid);
        lua_pushlightuserdata(L, object);
        lua_rawset(L, -3);
        lua_pop(L, 1);

        pushRegistryTable(L, kTypeMapping);
        lua_pushinteger(L, refid);
        lua_pushstring(L, type);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    toluafix_pushusertype_and_addtoroot(L, object, type);
    return 0;
}

int toluafix_remove_geobject_by_refid(lua_State* L, int refid)
{
    if (refid == 0)
        return -1;
    const int top = lua_gettop(L);
    pushRegistryTable(L, kPtrMapping);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    void* address = lua_touserdata(L, -1);
    lua_pop(L, 1);
    if (!address) {
        lua_settop(L, top);
        return -2;
    }
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    pushRegistryTable(L, kTypeMapping);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        std::printf("[LUA ERROR] remove GEObject with NULL type, refid: %d, ptr: %p\n", refid, address);
        lua_settop(L, top);
        return -1;
    }
    const std::string type = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    removeFromRoot(L, address);
    pushUbox(L, type.c_str());
    const int result = detachCachedUserdata(L, address);
    if (result == -1)
        std::printf("[LUA ERROR] remove GEObject with NULL userdata, refid: %d, ptr: %p, type: %s\n", refid, address,
                    type.c_str());
    lua_settop(L, top);
    return result;
}

int toluafix_remove_native_object(lua_State* L, void* address, const char* typeIdName)
{
    const auto found = typeIdName ? lua_type_by_type_id.find(typeIdName) : lua_type_by_type_id.end();
    if (!address || found == lua_type_by_type_id.end())
        return -1;
    const int top = lua_gettop(L);
    removeFromRoot(L, address);
    pushUbox(L, found->second.c_str());
    const int result = detachCachedUserdata(L, address);
    lua_settop(L, top);
    return result;
}

int toluafix_ref_function(lua_State* L, int index, int)
{
    if (!lua_isfunction(L, index))
        return 0;
    ++s_functionRefId;
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, s_functionRefId);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return s_functionRefId;
}

void toluafix_get_function_by_refid(lua_State* L, int refid)
{
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void toluafix_remove_function_by_refid(lua_State* L, int refid)
{
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int toluafix_is_function(lua_State* L, int index, const char*, int, tolua_Error* err)
{
    const int absolute = index < 0 ? -index : index;
    if (lua_gettop(L) >= absolute && lua_isfunction(L, index))
        return 1;
    err->index = index;
    err->array = 0;
    err->type = "[not function]";
    return 0;
}

void toluafix_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type)
{
    // tolua++ cannot push under a type that has no class table.
    if (!type || !isRegisteredType(L, type)) {
        lua_pushnil(L);
        return;
    }
    tolua_pushusertype(L, value, type);
    if (value && lua_isuserdata(L, -1))
        addToRoot(L, value);
}

void toluafix_remove_from_root(lua_State* L, void* value)
{
    removeFromRoot(L, value);
}
