// Old names kept for older scripts: the value classes GEPoint, GERect and
// GESize, the global matrix-stack functions, and a "tolua.cast" that
// understands short and old type names.
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Mat4.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/deprecated/LuaDeprecated.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"

#include <lua.hpp>
#include <tolua++.h>

#include <string>

namespace {

// ---- GEPoint, GERect, GESize: constructors of plain tables

template <int Count, void (*Push)(lua_State*, const float*)>
int valueTable(lua_State* L)
{
    // The class table first (method-call form or a call of the class
    // itself), then nothing or the Count numbers.
    tolua_Error error;
    const int argc = lua_gettop(L) - 1;
    float values[4] = {0, 0, 0, 0};
    if (argc == Count) {
        for (int i = 0; i < Count; ++i) {
            if (!tolua_isnumber(L, i + 2, 0, &error))
                lua_argument_error(L, "new", &error);
            values[i] = static_cast<float>(lua_tonumber(L, i + 2));
        }
    } else if (argc != 0) {
        tolua_isnoobj(L, 2, &error);
        lua_argument_error(L, "new", &error);
    }
    Push(L, values);
    return 1;
}

void pushPoint(lua_State* L, const float* v)
{
    push_vec2_to_lua(L, ge::Vec2(v[0], v[1]));
}
void pushRect(lua_State* L, const float* v)
{
    push_rect_to_lua(L, ge::Rect(v[0], v[1], v[2], v[3]));
}
void pushSize(lua_State* L, const float* v)
{
    push_size_to_lua(L, ge::Size(v[0], v[1]));
}

void valueClass(lua_State* L, const char* name, lua_CFunction constructor)
{
    tolua_usertype(L, name);
    tolua_cclass(L, name, name, "", nullptr);
    tolua_beginmodule(L, name);
    tolua_function(L, "new", constructor);
    tolua_function(L, "new_local", constructor);
    tolua_function(L, ".call", constructor);
    tolua_endmodule(L);
}

// ---- matrix stack

ge::Director* director()
{
    return ge::Director::getInstance();
}

int pushMatrix(lua_State* L)
{
    lua_check_arguments(L, "kmGLPushMatrix", "");
    director()->pushMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    return 0;
}

int popMatrix(lua_State* L)
{
    lua_check_arguments(L, "kmGLPopMatrix", "");
    director()->popMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    return 0;
}

int translatef(lua_State* L)
{
    lua_check_arguments(L, "kmGLTranslatef", "nnn");
    ge::Mat4 translation;
    ge::Mat4::createTranslation(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                                static_cast<float>(lua_tonumber(L, 3)), &translation);
    director()->multiplyMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, translation);
    return 0;
}

int loadMatrix(lua_State* L)
{
    lua_check_arguments(L, "kmGLLoadMatrix", "t");
    ge::Mat4 matrix = ge::Mat4::IDENTITY;
    // At most 16 entries: longer tables do not write past the matrix.
    const int length = static_cast<int>(lua_objlen(L, 1));
    for (int i = 1; i <= length && i <= 16; ++i) {
        lua_rawgeti(L, 1, i);
        if (!lua_isnumber(L, -1)) {
            tolua_Error error{-1, 0, "number"};
            lua_argument_error(L, "kmGLLoadMatrix", &error);
        }
        matrix.m[i - 1] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    director()->loadMatrix(ge::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, matrix);
    return 0;
}

// ---- the cast of old type names

bool keepsItsName(const std::string& name)
{
    for (const char* kept : {"BuilderAnimationManager", "GEString", "GEPoint", "GERect", "GESize", "GEArray"})
        if (name.find(kept) != std::string::npos)
            return true;
    return false;
}

bool isRegisteredType(lua_State* L, const std::string& name)
{
    luaL_getmetatable(L, name.c_str());
    const bool registered = lua_istable(L, -1);
    lua_pop(L, 1);
    return registered;
}

// Re-types an object for Lua, only as its own class or one of its bases: a
// userdata re-typed as an unrelated class would run that class's methods
// (and, once owned, its collector) on the wrong object.
int deprecatedCast(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    const std::string name = text ? std::string(text, length) : std::string();
    const bool oldName = name.compare(0, 2, "GE") == 0 && !keepsItsName(name);
    std::string target = oldName ? name.substr(2) : name;
    if (!oldName) {
        const auto found = lua_type_by_class_name.find(name);
        if (found != lua_type_by_class_name.end())
            target = found->second;
    }
    const bool hasObject =
        lua_islightuserdata(L, 1) || (lua_type(L, 1) == LUA_TUSERDATA && *static_cast<void**>(lua_touserdata(L, 1)));
    if (!hasObject || target.empty()) {
        lua_pushnil(L);
        return 1;
    }
    if (!isRegisteredType(L, target)) {
        lua_pushvalue(L, 2); // no class of that name: the name comes back
        return 1;
    }
    const std::string actual = toluafix_object_class(L, 1);
    if (!toluafix_is_same_or_derived(L, actual.c_str(), target.c_str())) {
        ge::log("tolua.cast: %s is not a %s", actual.empty() ? "a light userdata" : actual.c_str(), target.c_str());
        lua_pushnil(L);
        return 1;
    }
    tolua_pushusertype(L, *static_cast<void**>(lua_touserdata(L, 1)), target.c_str());
    return 1;
}

} // namespace

int register_deprecated_bindings(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    valueClass(L, "GEPoint", valueTable<2, pushPoint>);
    valueClass(L, "GERect", valueTable<4, pushRect>);
    valueClass(L, "GESize", valueTable<2, pushSize>);
    register_deprecated_containers(L);
    tolua_function(L, "kmGLPushMatrix", pushMatrix);
    tolua_function(L, "kmGLPopMatrix", popMatrix);
    tolua_function(L, "kmGLTranslatef", translatef);
    tolua_function(L, "kmGLLoadMatrix", loadMatrix);
    tolua_endmodule(L);
    return 0;
}

int register_deprecated_cast(lua_State* L)
{
    if (!L)
        return 0;
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "tolua");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, deprecatedCast);
            lua_setfield(L, -2, "cast");
        }
    }
    lua_settop(L, top);
    return 0;
}
