#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <tolua++.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge::lua {

void collectAtThePaceOf(lua_State* L, std::size_t bytes)
{
    // The step counts kB; a collector a script stopped stays stopped.
    if (bytes >= 1024 && lua_gc(L, LUA_GCISRUNNING, 0))
        lua_gc(L, LUA_GCSTEP, int(std::min<std::size_t>(bytes / 1024, std::numeric_limits<int>::max())));
}

LoadWatch::LoadWatch() : _refusals(LoadBudget::refusals()) {}

void LoadWatch::raiseIfCut(lua_State* L) const
{
    if (LoadBudget::refusals() == _refusals)
        return;
    {
        const std::string line = LoadBudget::lastRefusal();
        luaL_where(L, 1);
        lua_pushlstring(L, line.data(), line.size());
        lua_concat(L, 2);
    }
    lua_error(L);
}

int wrongArgumentCount(lua_State* L, const char* luaName, int argc, int expected, const char* form)
{
    return luaL_error(L, form, luaName, argc, expected);
}

int invalidArguments(lua_State* L, const char* bindingName)
{
    const std::string problem = lua_take_conversion_problem();
    const std::string text =
        std::string("invalid arguments in function '") + bindingName + "'" + (problem.empty() ? "" : ": " + problem);
    // LuaJIT unwinds this frame like an exception, so the text is released.
    tolua_error(L, text.c_str(), nullptr);
    return 0;
}

void logLeftOut(lua_State* L, const char* luaName, const char* place, int number, int lo, const char* expected)
{
    // An object of another class is named by its class.
    std::string type = luaL_typename(L, lo);
    if (lua_isuserdata(L, lo)) {
        tolua_typename(L, lo);
        type = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    logOnce("%s: %s #%d is '%s'; %s expected, so it is left out", luaName, place, number, type.c_str(), expected);
}

namespace {
int describedArgumentError(lua_State* L, const char* bindingName, const char* luaName, int argument, int lo,
                           const char* expected, const std::string& problem)
{
    // An engine object is named by its class, which is what a script mistakes.
    std::string given = luaL_typename(L, lo);
    if (lua_type(L, lo) == LUA_TUSERDATA) {
        given = tolua_typename(L, lo);
        lua_pop(L, 1);
    }
    return luaL_error(L, "invalid arguments in function '%s': %s: argument #%d is '%s'; %s expected%s%s", bindingName,
                      luaName, argument, given.c_str(), lua_table_form_text(expected).c_str(),
                      problem.empty() ? "" : ": ", problem.c_str());
}
} // namespace

int argumentError(lua_State* L, const char* bindingName, const char* luaName, int argument, int lo,
                  const char* expected)
{
    return describedArgumentError(L, bindingName, luaName, argument, lo, expected, lua_take_conversion_problem());
}

int noOverload(lua_State* L, const char* luaName, int argc, std::initializer_list<int> counts, const char* bindingName,
               const Mismatch& mismatch, const char* form)
{
    for (int count : counts)
        if (count == argc)
            return mismatch.argument ? describedArgumentError(L, bindingName, luaName, mismatch.argument, mismatch.lo,
                                                              mismatch.expected, mismatch.problem)
                                     : invalidArguments(L, bindingName);
    return wrongArgumentCount(L, luaName, argc, counts.size() ? *counts.begin() : 0, form);
}

int functionArgument(lua_State* L, int lo, const char* bindingName, const char* luaName, int argument, Nil nil)
{
    if (nil == Nil::Clears && lua_isnoneornil(L, lo))
        return 0;
    const int handler = lua_isfunction(L, lo) ? toluafix_ref_function(L, lo, 0) : 0;
    if (!handler)
        argumentError(L, bindingName, luaName, argument, lo, nil == Nil::Clears ? "function or nil" : "function");
    return handler;
}

std::int32_t integerAt(lua_State* L, int lo)
{
    std::int32_t value = 0;
    return lua_to_int32(L, lo, &value) ? value : 0;
}

void store(lua_State* L, const char* className, std::initializer_list<std::pair<const char*, lua_CFunction>> fns)
{
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        for (const auto& fn : fns) {
            lua_pushstring(L, fn.first);
            lua_pushcfunction(L, fn.second);
            lua_rawset(L, -3);
        }
    lua_pop(L, 1);
}

void wrapMethod(lua_State* L, const char* className, const char* name, lua_CFunction function, const void* data)
{
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        lua_pushstring(L, name);
        lua_rawget(L, -3);
        if (lua_isfunction(L, -1)) {
            if (data)
                lua_pushlightuserdata(L, const_cast<void*>(data));
            lua_pushcclosure(L, function, data ? 2 : 1);
            lua_rawset(L, -3);
        } else {
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
}

int callWrapped(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int firstArgument(lua_State* L, const char* type)
{
    lua_take_conversion_problem();
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        tolua_Error error;
        return tolua_isusertype(L, 1, type, 0, &error) ? 2 : 1;
    }
    if (!lua_istable(L, 1))
        return 1;
    // tolua++ keeps each class table in the registry keyed by itself, with its type name.
    lua_pushvalue(L, 1);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool classTable = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return classTable ? 2 : 1;
}

namespace {
// The table under key in the table on top, made when the key is free; false
// (and nothing pushed) when something else holds the key.
bool pushTableField(lua_State* L, const std::string& key)
{
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    if (lua_istable(L, -1))
        return true;
    const bool free = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!free)
        return false;
    lua_newtable(L);
    lua_pushlstring(L, key.data(), key.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    return true;
}

// Insertions, deletions and substitutions that turn one name into the other.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The __index of an enumeration table: a name it does not have is a typing
// mistake that nil would carry on into a wrong key code or alignment, so it
// raises, naming the enumeration (upvalue 1) and its closest names.
int missingEnumerationValue(lua_State* L)
{
    std::string asked = std::string("a ") + luaL_typename(L, 2);
    std::vector<std::string> nearest;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const std::string wanted = lua_tostring(L, 2);
        asked = "'" + wanted + "'";
        std::size_t best = std::string::npos;
        lua_pushnil(L);
        while (lua_next(L, 1)) {
            lua_pop(L, 1);
            if (lua_type(L, -1) != LUA_TSTRING)
                continue;
            const std::string name = lua_tostring(L, -1);
            const std::size_t distance = editDistance(wanted, name);
            if (distance < best)
                nearest.clear();
            if (distance <= best)
                nearest.push_back(name), best = distance;
        }
        std::sort(nearest.begin(), nearest.end());
    } else if (lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushvalue(L, 2);
        asked = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    constexpr std::size_t kNamed = 4;
    std::string names;
    for (std::size_t i = 0; i < std::min(nearest.size(), kNamed); ++i)
        names += (i ? ", " : "; nearest: ") + nearest[i];
    luaL_where(L, 1);
    lua_pushfstring(L, "%s has no value %s%s", lua_tostring(L, lua_upvalueindex(1)), asked.c_str(), names.c_str());
    lua_concat(L, 2);
    return lua_error(L);
}
} // namespace

void registerEnumerations(lua_State* L, const Enumeration* enumerations, int count)
{
    for (int i = 0; i < count; ++i) {
        const Enumeration& enumeration = enumerations[i];
        const int top = lua_gettop(L);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        const std::string name = enumeration.name;
        bool reached = true;
        for (size_t start = 0; reached && start <= name.size();) {
            const size_t dot = std::min(name.find('.', start), name.size());
            reached = pushTableField(L, name.substr(start, dot - start));
            start = dot + 1;
        }
        if (reached) {
            for (int v = 0; v < enumeration.count; ++v) {
                lua_pushstring(L, enumeration.values[v].name);
                lua_pushnumber(L, enumeration.values[v].value);
                lua_rawset(L, -3);
            }
            // A class table keeps its own metatable (rawget still reads past this one).
            if (!lua_getmetatable(L, -1)) {
                lua_createtable(L, 0, 1);
                lua_pushstring(L, enumeration.name);
                lua_pushcclosure(L, missingEnumerationValue, 1);
                lua_setfield(L, -2, "__index");
                lua_setmetatable(L, -2);
            }
        }
        lua_settop(L, top);
    }
}

void pushOwned(lua_State* L, void* copy, const char* type, lua_CFunction collector)
{
    if (!copy) {
        lua_pushnil(L);
        return;
    }
    luaL_getmetatable(L, type);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, ".collector");
        lua_rawget(L, -2);
        const bool missing = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (missing) {
            lua_pushstring(L, ".collector");
            lua_pushcfunction(L, collector);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
    tolua_pushusertype(L, copy, type);
    tolua_register_gc(L, lua_gettop(L));
}

namespace {
// Whether objects of a class metatable pass the type test of a class name,
// answered once per pair: the test walks tolua++'s class tables by name,
// and a binding asks it on every call.
struct TypeTestKey {
    const void* metatable;
    const char* type;
    bool operator==(const TypeTestKey& other) const { return metatable == other.metatable && type == other.type; }
};
struct TypeTestHash {
    size_t operator()(const TypeTestKey& key) const
    {
        return std::hash<const void*>()(key.metatable) * 31 + std::hash<const void*>()(key.type);
    }
};
std::unordered_map<TypeTestKey, bool, TypeTestHash>& typeTests()
{
    static std::unordered_map<TypeTestKey, bool, TypeTestHash> tests;
    return tests;
}
} // namespace

void resetTypeTests()
{
    typeTests().clear();
}

void* checkSelf(lua_State* L, const char* type, const char* bindingName)
{
    lua_take_conversion_problem();
    void* object = nullptr;
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        const TypeTestKey key{lua_topointer(L, -1), type};
        lua_pop(L, 1);
        auto found = typeTests().find(key);
        if (found == typeTests().end()) {
            tolua_Error error;
            found = typeTests().emplace(key, tolua_isusertype(L, 1, type, 0, &error) != 0).first;
        }
        // tolua++ keeps the object's address in the userdata's block.
        if (found->second)
            object = *static_cast<void**>(lua_touserdata(L, 1));
    }
    if (!object)
        invalidSelf(L, type, bindingName);
    return object;
}

namespace {
// tolua++ names the metatables of the classes it binds in the registry.
bool isEngineUserdata(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return false;
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool named = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return named;
}

// "this ge.Node has already been freed (...)" for an engine object whose
// native object is gone, else "".
std::string freedObjectText(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !isEngineUserdata(L, index))
        return "";
    // Only a block that can hold an address is read.
    void* const* block = static_cast<void* const*>(lua_touserdata(L, index));
    if (!block || lua_objlen(L, index) < sizeof(void*) || *block)
        return "";
    const std::string held = tolua_typename(L, index);
    lua_pop(L, 1);
    return "this " + held + " has already been freed (released or removed and not retained)";
}
} // namespace

bool refuseAbsentObject(lua_State* L, int lo)
{
    std::string freed = freedObjectText(L, lo);
    if (!freed.empty())
        lua_note_conversion_problem(std::move(freed));
    return false;
}

int invalidSelf(lua_State* L, const char* type, const char* bindingName)
{
    // The method's own name, for the hint: "lua_ge_Node_getTag" -> "getTag".
    const char* last = std::strrchr(bindingName, '_');
    const std::string method = last ? last + 1 : bindingName;
    const std::string hint = "; call it with ':' (object:" + method + "(...)), not '.'";
    std::string why;
    if (lua_type(L, 1) != LUA_TUSERDATA) {
        why = std::string("no ") + type + " object but " + (lua_isnone(L, 1) ? "nothing" : luaL_typename(L, 1)) + hint;
    } else if (!isEngineUserdata(L, 1)) {
        // A file handle, a proxy: its first word says nothing about an engine object.
        why = std::string("a userdata that is not a ge object where ") + type + " was wanted";
    } else if ((why = freedObjectText(L, 1)).empty()) {
        const std::string held = tolua_typename(L, 1);
        lua_pop(L, 1);
        why = "an object of class " + held + " where " + type + " was wanted" + hint;
    }
    return luaL_error(L, "invalid 'self' in function '%s': %s", bindingName, why.c_str());
}

} // namespace ge::lua
