// Global matrix and vector functions for scripts: matrices are arrays of 16
// numbers (column-major), vectors and quaternions keyed tables. None raises:
// a count that fits no form or an unreadable argument returns nothing.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec3.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"

#include <lua.hpp>

namespace {

// lua_tonumber gives 0 for a value that is not a number, so a bad scalar counts as 0 here, whereas
// an unreadable matrix or vector ends the call with no result.
float numberAt(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

int pushMat4(lua_State* L, const ge::Mat4& m)
{
    push_mat4_to_lua(L, m);
    return 1;
}

int getInversed(lua_State* L)
{
    ge::Mat4 m;
    return lua_to_mat4(L, 1, &m) ? pushMat4(L, m.getInversed()) : 0;
}

// The argument count picks the form: six for (matrix, x, y, z, w, dst) with a Vec3 result, three
// for (matrix, v, dst) with a Vec4. The script's dst has to be readable, but the result is
// returned and not written into that table.
int transformVector(lua_State* L)
{
    ge::Mat4 m;
    const int argc = lua_gettop(L);
    if (argc == 6) {
        ge::Vec3 dst;
        if (!lua_to_mat4(L, 1, &m) || !lua_to_vec3(L, 6, &dst))
            return 0;
        m.transformVector(numberAt(L, 2), numberAt(L, 3), numberAt(L, 4), numberAt(L, 5), &dst);
        push_vec3_to_lua(L, dst);
        return 1;
    }
    if (argc == 3) {
        ge::Vec4 v, dst;
        if (!lua_to_mat4(L, 1, &m) || !lua_to_vec4(L, 2, &v) || !lua_to_vec4(L, 3, &dst))
            return 0;
        m.transformVector(v, &dst);
        push_vec4_to_lua(L, dst);
        return 1;
    }
    return 0;
}

// Arguments 2 to 4 choose the parts: each one that is not nil must be a readable vector or
// quaternion. A call with (m, nil, q) returns a table holding only the key "rotation".
int decompose(lua_State* L)
{
    ge::Mat4 m;
    if (!lua_to_mat4(L, 1, &m))
        return 0;
    ge::Vec3 scale, translation;
    ge::Quaternion rotation;
    const bool wantScale = !lua_isnoneornil(L, 2), wantRotation = !lua_isnoneornil(L, 3),
               wantTranslation = !lua_isnoneornil(L, 4);
    if ((wantScale && !lua_to_vec3(L, 2, &scale)) || (wantRotation && !lua_to_quaternion(L, 3, &rotation)) ||
        (wantTranslation && !lua_to_vec3(L, 4, &translation)))
        return 0;
    // With no part asked for, the script gets nothing rather than an empty table.
    if (!wantScale && !wantRotation && !wantTranslation)
        return 0;
    m.decompose(wantScale ? &scale : nullptr, wantRotation ? &rotation : nullptr,
                wantTranslation ? &translation : nullptr);
    lua_newtable(L);
    if (wantScale) {
        // Key and value are pushed above the result table, which puts the table at -3; lua_rawset
        // pops both and leaves it on top for the next part.
        lua_pushstring(L, "scale");
        push_vec3_to_lua(L, scale);
        lua_rawset(L, -3);
    }
    if (wantRotation) {
        lua_pushstring(L, "rotation");
        push_quaternion_to_lua(L, rotation);
        lua_rawset(L, -3);
    }
    if (wantTranslation) {
        lua_pushstring(L, "translation");
        push_vec3_to_lua(L, translation);
        lua_rawset(L, -3);
    }
    return 1;
}

int multiply(lua_State* L)
{
    ge::Mat4 m1, m2;
    if (!lua_to_mat4(L, 1, &m1) || !lua_to_mat4(L, 2, &m2))
        return 0;
    // The product is formed in m1, a local read from the script's table, so that table keeps its
    // numbers.
    m1.multiply(m2);
    return pushMat4(L, m1);
}

int translate(lua_State* L)
{
    ge::Mat4 m;
    ge::Vec3 v;
    if (lua_gettop(L) != 2 || !lua_to_mat4(L, 1, &m) || !lua_to_vec3(L, 2, &v))
        return 0;
    m.translate(v);
    return pushMat4(L, m);
}

int createRotationZ(lua_State* L)
{
    ge::Mat4 m;
    if (lua_gettop(L) != 2 || !lua_to_mat4(L, 1, &m))
        return 0;
    // The matrix argument must be readable although it only serves as the output here.
    ge::Mat4::createRotationZ(numberAt(L, 2), &m);
    return pushMat4(L, m);
}

int setIdentity(lua_State* L)
{
    ge::Mat4 m;
    if (lua_gettop(L) != 1 || !lua_to_mat4(L, 1, &m))
        return 0;
    m.setIdentity();
    return pushMat4(L, m);
}

// The destination matrix comes last in both forms: (vector, dst) or (x, y, z, dst). A count of
// three fits neither and returns nothing.
int createTranslation(lua_State* L)
{
    ge::Mat4 m;
    const int argc = lua_gettop(L);
    if (argc == 2) {
        ge::Vec3 v;
        if (!lua_to_vec3(L, 1, &v) || !lua_to_mat4(L, 2, &m))
            return 0;
        ge::Mat4::createTranslation(v, &m);
        return pushMat4(L, m);
    }
    if (argc == 4) {
        if (!lua_to_mat4(L, 4, &m))
            return 0;
        ge::Mat4::createTranslation(numberAt(L, 1), numberAt(L, 2), numberAt(L, 3), &m);
        return pushMat4(L, m);
    }
    return 0;
}

// Three arguments mean (axis, angle, dst), two mean (quaternion, dst).
int createRotation(lua_State* L)
{
    ge::Mat4 m;
    const int argc = lua_gettop(L);
    if (argc == 3) {
        ge::Vec3 axis;
        if (!lua_to_vec3(L, 1, &axis) || !lua_to_mat4(L, 3, &m))
            return 0;
        ge::Mat4::createRotation(axis, numberAt(L, 2), &m);
        return pushMat4(L, m);
    }
    if (argc == 2) {
        ge::Quaternion q;
        if (!lua_to_quaternion(L, 1, &q) || !lua_to_mat4(L, 2, &m))
            return 0;
        ge::Mat4::createRotation(q, &m);
        return pushMat4(L, m);
    }
    return 0;
}

// The third argument is optional; when given it must read as a vector, but the result is returned
// as a new value either way.
int cross(lua_State* L)
{
    const int argc = lua_gettop(L);
    ge::Vec3 a, b, dst;
    if ((argc != 2 && argc != 3) || !lua_to_vec3(L, 1, &a) || !lua_to_vec3(L, 2, &b) ||
        (argc == 3 && !lua_to_vec3(L, 3, &dst)))
        return 0;
    ge::Vec3::cross(a, b, &dst);
    push_vec3_to_lua(L, dst);
    return 1;
}

} // namespace

int register_math_functions(lua_State* L)
{
    if (!L)
        return 0;
    static const luaL_Reg functions[] = {
        {"mat4_getInversed", getInversed},       {"mat4_transformVector", transformVector},
        {"mat4_decompose", decompose},           {"mat4_multiply", multiply},
        {"mat4_translate", translate},           {"mat4_createRotationZ", createRotationZ},
        {"mat4_setIdentity", setIdentity},       {"mat4_createTranslation", createTranslation},
        {"mat4_createRotation", createRotation}, {"vec3_cross", cross},
    };
    // Each function becomes a global of the listed name, replacing a global that already has it.
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
    return 0;
}
