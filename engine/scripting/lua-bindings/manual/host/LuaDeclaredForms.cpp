#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"

#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

namespace ge::lua {

namespace {

// Value types a script gives as tables (with keys, or as arrays).
constexpr std::string_view kTableForms[] = {
    "table",    "Vec2",      "Vec3", "Vec4",       "Size",     "Rect",        "Color3B",         "Color4B",
    "Color4F",  "BlendFunc", "Mat4", "Quaternion", "ValueMap", "ValueVector", "AffineTransform", "PhysicsMaterial",
    "TTFConfig"};

// Whether the value at lo can be given for the form. Strings and booleans
// take nil as the readers do (an empty string, false); an engine object may be
// nil, as the reference says.
bool accepts(lua_State* L, int lo, std::string_view form)
{
    const int type = lua_type(L, lo);
    if (form == "any" || form == "value")
        return true;
    if (form == "number")
        return lua_isnumber(L, lo) != 0;
    if (form == "string")
        return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TNIL;
    if (form == "bool" || form == "boolean")
        return type == LUA_TBOOLEAN || type == LUA_TNIL;
    if (form == "function")
        return type == LUA_TFUNCTION;
    if (form == "nil")
        return type == LUA_TNIL;
    if (form.front() == '{')
        return type == LUA_TTABLE;
    for (std::string_view tableForm : kTableForms)
        if (form == tableForm)
            return type == LUA_TTABLE;
    if (type == LUA_TNIL)
        return true;
    tolua_Error error;
    return type == LUA_TUSERDATA && tolua_isusertype(L, lo, std::string(form).c_str(), 0, &error);
}

// Whether the values first..top are one by one what the form lists; "..."
// takes any further ones.
bool matches(lua_State* L, const DeclaredForm& form, int first, int top)
{
    int lo = first;
    for (std::string_view rest = form.arguments; !rest.empty(); ++lo) {
        const size_t comma = rest.find(',');
        const std::string_view argument = rest.substr(0, comma);
        if (argument == "...")
            return true;
        if (lo > top || !accepts(L, lo, argument))
            return false;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return lo > top;
}

std::string given(lua_State* L, int first, int top)
{
    std::string out;
    for (int i = first; i <= top; ++i) {
        if (i > first)
            out += ", ";
        out += lua_type(L, i) == LUA_TUSERDATA ? tolua_typename(L, i) : lua_typename(L, lua_type(L, i));
        if (lua_type(L, i) == LUA_TUSERDATA)
            lua_pop(L, 1); // tolua_typename leaves the name on the stack
    }
    return out;
}

// The registry's table of checked functions: each one's declaration, keyed
// by the function scripts call.
char checkedKey;

const DeclaredFunction* declarationOf(lua_State* L, int index)
{
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_pushlightuserdata(L, &checkedKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const DeclaredFunction* function = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index);
        lua_rawget(L, -2);
        function = static_cast<const DeclaredFunction*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return function;
}

// Whether the first value is what a ':' call passes first: an object of the
// owner's class, or a table that reaches this very function under its name
// (the class table, a derived class's table, or the owning table).
bool isReceiver(lua_State* L, const DeclaredFunction& function)
{
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        tolua_Error error;
        return tolua_isusertype(L, 1, function.owner, 0, &error) != 0;
    }
    if (!lua_istable(L, 1))
        return false;
    lua_getfield(L, 1, function.name);
    const bool same = declarationOf(L, -1) == &function;
    lua_pop(L, 1);
    return same;
}

// Given a call's values: nothing when they are in one of the function's
// forms, otherwise the start of the error naming the forms and the values.
int checkForms(lua_State* L)
{
    const auto& function = *static_cast<const DeclaredFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int top = lua_gettop(L);
    // A ':' function given no receiver is left to the binding, whose error
    // says how to call it.
    const bool receiver = function.separator == ':' && top >= 1 && isReceiver(L, function);
    if (function.separator == ':' && !receiver)
        return 0;
    const int first = receiver ? 2 : 1;
    const DeclaredFunctions all = declaredFunctions();
    for (int i = 0; i < function.formCount; ++i)
        if (matches(L, all.forms[function.firstForm + i], first, top))
            return 0;
    std::string forms;
    for (int i = 0; i < function.formCount; ++i)
        forms += std::string(i ? " or " : "") + all.forms[function.firstForm + i].text;
    const std::string arguments = given(L, first, top);
    lua_pushfstring(L, "%s%c%s takes %s, not (%s): ", function.owner, function.separator, function.name, forms.c_str(),
                    arguments.c_str());
    return 1;
}

// What scripts call: a call in a declared form goes on to the binding as a
// tail call, so the binding's errors keep the script's position; any other
// call runs the binding too and, when it raises, raises its error after the
// forms the function takes.
constexpr const char kChecked[] = R"(
local check, binding = ...
local pcall, error, type, select, unpack = pcall, error, type, select, unpack
local function pack(...) return {n = select("#", ...), ...} end
return function(...)
  local refused = check(...)
  if not refused then return binding(...) end
  local results = pack(pcall(binding, ...))
  if results[1] then return unpack(results, 2, results.n) end
  if type(results[2]) ~= "string" then error(results[2], 0) end
  error(refused .. results[2], 2)
end
)";

// Pushes the owner's table: its class table, or the table its dotted name
// reaches from the globals; nil when there is none.
void pushOwner(lua_State* L, const char* owner)
{
    lua_pushstring(L, owner);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (std::strcmp(owner, "_G") == 0)
        return;
    for (std::string_view rest = owner; !rest.empty() && lua_istable(L, -1);) {
        const size_t dot = rest.find('.');
        lua_pushlstring(L, rest.data(), rest.substr(0, dot).size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

} // namespace

void checkDeclaredForms(lua_State* L)
{
    lua_pushlightuserdata(L, &checkedKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &checkedKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    const int checked = lua_gettop(L);
    const DeclaredFunctions all = declaredFunctions();
    for (int i = 0; i < all.count; ++i) {
        const DeclaredFunction& function = all.functions[i];
        pushOwner(L, function.owner);
        if (lua_istable(L, -1)) {
            lua_pushstring(L, function.name);
            lua_rawget(L, -2);
            if (lua_isfunction(L, -1) && !declarationOf(L, -1) &&
                luaL_loadbuffer(L, kChecked, sizeof kChecked - 1, "declared forms") == 0) {
                lua_pushlightuserdata(L, const_cast<DeclaredFunction*>(&function));
                lua_pushcclosure(L, checkForms, 1);
                lua_pushvalue(L, -3);
                lua_call(L, 2, 1);
                lua_pushvalue(L, -1);
                lua_pushlightuserdata(L, const_cast<DeclaredFunction*>(&function));
                lua_rawset(L, checked);
                lua_pushstring(L, function.name);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            }
        }
        lua_settop(L, checked);
    }
    lua_pop(L, 1);
}

} // namespace ge::lua
