#include "engine/scripting/lua-bindings/manual/Lua3DBindings.h"

#include "engine/3d/BoxOps.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/scripting/lua-bindings/manual/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <typeinfo>

namespace {

using ge::AABB;
using ge::Sprite3D;

// ---------------------------------------------------------------- ge.Sprite3D

// Two numbers set the blend function; anything else goes to the generated
// setter (upvalue 1), which takes one blend-function table.
int sprite3DSetBlendFunc(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc == 2 && tolua_isusertype(L, 1, "ge.Sprite3D", 0, nullptr)) {
        auto* sprite = ge::lua::self<Sprite3D>(L, "ge.Sprite3D", "lua_ge_3d_Sprite3D_setBlendFunc");
        std::uint32_t src = 0;
        std::uint32_t dst = 0;
        if (!ge::lua::read(L, 2, &src) || !ge::lua::read(L, 3, &dst))
            return 0;
        sprite->setBlendFunc({src, dst});
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    if (!lua_isfunction(L, -1))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Sprite3D_setBlendFunc");
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The sprite's own cached box: it lives as long as the sprite, and Lua does not own it.
int sprite3DGetAABB(lua_State* L)
{
    auto* sprite = ge::lua::self<Sprite3D>(L, "ge.Sprite3D", "lua_ge_3d_Sprite3D_getAABB");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.Sprite3D:getAABB", argc, 0);
    tolua_pushusertype(L, &sprite->getAABB(), "ge.AABB");
    return 1;
}

int sprite3DCreateAsync(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.Sprite3D");
    const int argc = lua_gettop(L) - first + 1;
    std::string model;
    std::string texture;
    const bool read = (argc == 2 && ge::lua::read(L, first, &model) && lua_isfunction(L, first + 1)) ||
                      (argc == 3 && ge::lua::read(L, first, &model) && ge::lua::read(L, first + 1, &texture) &&
                       lua_isfunction(L, first + 2));
    if (!read)
        return ge::lua::wrongArgumentCount(L, "ge.Sprite3D:createAsync", argc, 3);
    const int handler = toluafix_ref_function(L, first + argc - 1, 0);
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    Sprite3D::createAsync(
        model, texture,
        [stack, handler](Sprite3D* sprite, void*) {
            if (!stack || !handler)
                return;
            if (sprite)
                stack->pushObject(sprite, "ge.Sprite3D");
            else
                stack->pushNil();
            stack->executeFunctionByHandler(handler, 1);
        },
        nullptr);
    lua_settop(L, 1);
    return 1;
}

// ---------------------------------------------------------------- ge.Bundle3D

int bundle3DGetTrianglesList(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.Bundle3D");
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.Bundle3D:getTrianglesList", argc, 1);
    std::string path;
    if (!ge::lua::read(L, first, &path))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Bundle3D_getTrianglesList");
    push_vec3_vector_to_lua(L, ge::Bundle3D::getTrianglesList(path));
    return 1;
}

// ---------------------------------------------------------------- ge.AABB

AABB* boxAt(lua_State* L)
{
    return static_cast<AABB*>(tolua_tousertype(L, 1, nullptr));
}

int boxNew(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, "ge.AABB");
    const int argc = lua_gettop(L) - first + 1;
    ge::Vec3 minimum;
    ge::Vec3 maximum;
    AABB* box = nullptr;
    if (argc == 0)
        box = new AABB(ge::box::empty());
    else if (argc == 2 && lua_to_vec3(L, first, &minimum) && lua_to_vec3(L, first + 1, &maximum))
        box = new AABB(minimum, maximum);
    else
        return ge::lua::wrongArgumentCount(L, "ge.AABB:AABB", argc, 0);
    tolua_pushusertype(L, box, "ge.AABB");
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

void boxCollect(void* box)
{
    delete static_cast<AABB*>(box);
}

// Every method: the receiver, then exactly `expected` arguments.
template <int Expected>
AABB* boxCall(lua_State* L, const char* luaName)
{
    AABB* box = boxAt(L);
    if (!box) {
        luaL_error(L, "invalid 'self' in function '%s'", luaName);
        return nullptr;
    }
    const int argc = lua_gettop(L) - 1;
    if (argc != Expected) {
        ge::lua::wrongArgumentCount(L, luaName, argc, Expected);
        return nullptr;
    }
    return box;
}

int boxReset(lua_State* L)
{
    boxCall<0>(L, "ge.AABB:reset");
    *boxAt(L) = ge::box::empty();
    lua_settop(L, 1);
    return 1;
}

int boxSet(lua_State* L)
{
    AABB* box = boxCall<2>(L, "ge.AABB:set");
    ge::Vec3 minimum;
    ge::Vec3 maximum;
    if (lua_to_vec3(L, 2, &minimum) && lua_to_vec3(L, 3, &maximum))
        *box = AABB(minimum, maximum);
    return 0;
}

int boxTransform(lua_State* L)
{
    AABB* box = boxCall<1>(L, "ge.AABB:transform");
    ge::Mat4 matrix;
    if (lua_to_mat4(L, 2, &matrix))
        ge::box::transform(*box, matrix);
    return 0;
}

int boxGetCenter(lua_State* L)
{
    AABB* box = boxCall<0>(L, "ge.AABB:getCenter");
    push_vec3_to_lua(L, (box->_min + box->_max) * 0.5f);
    return 1;
}

int boxIsEmpty(lua_State* L)
{
    AABB* box = boxCall<0>(L, "ge.AABB:isEmpty");
    lua_pushboolean(L, ge::box::isEmpty(*box));
    return 1;
}

int boxContainPoint(lua_State* L)
{
    AABB* box = boxCall<1>(L, "ge.AABB:containPoint");
    ge::Vec3 p;
    if (!lua_to_vec3(L, 2, &p))
        return 0;
    lua_pushboolean(L, p.x >= box->_min.x && p.y >= box->_min.y && p.z >= box->_min.z && p.x <= box->_max.x &&
                           p.y <= box->_max.y && p.z <= box->_max.z);
    return 1;
}

template <ge::Vec3 AABB::*Corner>
int boxGetCorner(lua_State* L)
{
    AABB* box = boxAt(L);
    if (!box)
        return luaL_error(L, "invalid 'self' in accessing variable of ge.AABB");
    push_vec3_to_lua(L, box->*Corner);
    return 1;
}

template <ge::Vec3 AABB::*Corner>
int boxSetCorner(lua_State* L)
{
    AABB* box = boxAt(L);
    if (!box)
        return luaL_error(L, "invalid 'self' in accessing variable of ge.AABB");
    ge::Vec3 value;
    if (lua_istable(L, 2) && lua_to_vec3(L, 2, &value))
        box->*Corner = value;
    return 0;
}

void registerBoxClass(lua_State* L)
{
    tolua_usertype(L, "ge.AABB");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    tolua_cclass(L, "AABB", "ge.AABB", "", nullptr);
    tolua_beginmodule(L, "AABB");
    tolua_variable(L, "_min", boxGetCorner<&AABB::_min>, boxSetCorner<&AABB::_min>);
    tolua_variable(L, "_max", boxGetCorner<&AABB::_max>, boxSetCorner<&AABB::_max>);
    tolua_function(L, "new", boxNew);
    tolua_function(L, "reset", boxReset);
    tolua_function(L, "set", boxSet);
    tolua_function(L, "transform", boxTransform);
    tolua_function(L, "getCenter", boxGetCenter);
    tolua_function(L, "isEmpty", boxIsEmpty);
    tolua_function(L, "containPoint", boxContainPoint);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    toluafix_set_collector("ge.AABB", boxCollect);
    lua_type_by_type_id[typeid(AABB).name()] = "ge.AABB";
    lua_type_by_class_name["AABB"] = "ge.AABB";
}

// Replaces a method of a registered class with a closure over the one it replaces.
void wrapMethod(lua_State* L, const char* className, const char* name, lua_CFunction function)
{
    lua_pushstring(L, className);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        lua_pushstring(L, name);
        lua_rawget(L, -3);
        lua_pushcclosure(L, function, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace

int register_3d_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    wrapMethod(L, "ge.Sprite3D", "setBlendFunc", sprite3DSetBlendFunc);
    ge::lua::store(L, "ge.Sprite3D", {{"getAABB", sprite3DGetAABB}, {"createAsync", sprite3DCreateAsync}});
    ge::lua::store(L, "ge.Bundle3D", "getTrianglesList", bundle3DGetTrianglesList);
    // The box class may already be there (the bounding volumes register theirs).
    lua_pushstring(L, "ge.AABB");
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool registered = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!registered)
        registerBoxClass(L);
    return 1;
}
