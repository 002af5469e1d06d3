// Hand-written 3D physics bindings: what takes or returns records and lists,
// and the collision callback. Stored into the generated classes afterwards,
// so they replace generated functions of the same name.
#include "engine/scripting/lua-bindings/manual/physics3d/LuaPhysics3DBindings.h"

#include "engine/physics3d/Physics3DComponent.h"
#include "engine/physics3d/Physics3DObject.h"
#include "engine/physics3d/Physics3DShape.h"
#include "engine/physics3d/Physics3DWorld.h"
#include "engine/physics3d/PhysicsSprite3D.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ge::Mat4;
using ge::Physics3DShape;
using ge::Vec3;

// Each value is the index of a text in wrongCount, so the order here and the order of that array
// must change together. The texts differ only in how they end.
enum class Format {
    F1, // "... %d \n"
    F2, // "... %d\n "
    F3, // "... %d"
};

// Raises a Lua error through luaL_error, which does not return; the int result only lets callers
// write "return wrongCount(...)". Such an error may leave by a long jump that skips C++
// destructors, and the callers here check the count before they build any string or vector.
int wrongCount(lua_State* L, Format format, const char* name, int argc, int expected)
{
    // Indexed by Format: F2 has the value 1 and picks the second text. Each text takes the name,
    // the count received and the count expected, in that order.
    static const char* const texts[] = {"%s has wrong number of arguments: %d, was expecting %d \n",
                                        "%s has wrong number of arguments: %d, was expecting %d\n ",
                                        "%s has wrong number of arguments: %d, was expecting %d"};
    return luaL_error(L, texts[static_cast<int>(format)], name, argc, expected);
}

// Slot 1 holds the class or object before the colon, so it is not counted. The last argument
// therefore sits at index argc + 1: create(path, info) has a top of 3, gives 2, and its arguments
// are at 2 and 3.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// A field of the table at index, read with metamethods; left on the stack.
void field(lua_State* L, int table, const char* name)
{
    lua_getfield(L, table, name);
}

// 16 numbers in the order of Mat4 (a missing entry reads 0); the identity
// when the value is not a table.
Mat4 readMatrix(lua_State* L, int index)
{
    Mat4 m;
    if (!lua_istable(L, index))
        return m;
    // A negative index counts from the top and would name another slot once values are pushed; the
    // absolute form stays on the table. With 5 values on the stack, -1 becomes 5.
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    for (int i = 0; i < 16; ++i) {
        // Lua lists start at 1, so entry 1 fills m[0] and entry 16 fills m[15]. The raw read
        // ignores metamethods, unlike field.
        lua_rawgeti(L, index, i + 1);
        m.m[i] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return m;
}

// A shape argument: the object, or null for anything else.
Physics3DShape* readShape(lua_State* L, int index)
{
    tolua_Error error;
    // The type is tested first because tolua_tousertype does not check what it converts. The 0
    // means that a missing value does not pass as a default.
    if (!tolua_isusertype(L, index, "ge.Physics3DShape", 0, &error))
        return nullptr;
    return static_cast<Physics3DShape*>(tolua_tousertype(L, index, nullptr));
}

// The rigid-body construction table; false only when it is not a table.
bool readBodyInfo(lua_State* L, int index, ge::Physics3DRigidBodyInfo* info)
{
    if (!lua_istable(L, index))
        return false;
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    field(L, index, "mass");
    // A missing mass keeps the value that info already has. A value that is present but not a
    // number reads as 0.
    if (!lua_isnil(L, -1))
        info->mass = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    field(L, index, "localInertia");
    if (lua_istable(L, -1))
        lua_to_vec3(L, -1, &info->localInertia);
    lua_pop(L, 1);
    field(L, index, "shape");
    // Assigned without a nil test, so a missing or foreign shape sets the pointer to null instead
    // of keeping an earlier value. The transform below is also always overwritten, with the
    // identity when the field is not a table.
    info->shape = readShape(L, -1);
    lua_pop(L, 1);
    field(L, index, "originalTransform");
    info->originalTransform = readMatrix(L, -1);
    lua_pop(L, 1);
    field(L, index, "disableSleep");
    // Lua truth applies: only nil and false count as false, so a disableSleep of 0 turns the flag
    // on.
    if (!lua_isnil(L, -1))
        info->disableSleep = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return true;
}

// An optional translation and rotation at the indexes: absent ones keep
// their defaults, present ones must convert.
bool readOffset(lua_State* L, int argc, int translationIndex, Vec3* translation, ge::Quaternion* rotation)
{
    // An argument at index i is present when argc >= i - 1. With translationIndex 4, three
    // arguments bring a translation at 4, and a fourth brings the rotation at 5.
    if (argc >= translationIndex - 1 && !lua_to_vec3(L, translationIndex, translation))
        return false;
    return argc < translationIndex || lua_to_quaternion(L, translationIndex + 1, rotation);
}

// Takes a path, a body table, and optionally a translation and a rotation, at indexes 2 to 5. With
// three arguments the translation is read and create receives the zero quaternion as rotation.
int physicsSpriteCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc < 2 || argc > 4)
        return wrongCount(L, Format::F2, "ge.PhysicsSprite3D:create", argc, 2);
    std::string path;
    ge::Physics3DRigidBodyInfo info;
    Vec3 translation;
    ge::Quaternion rotation = ge::Quaternion::zero();
    if (!lua_to_std_string(L, 2, &path) || !readBodyInfo(L, 3, &info) ||
        !readOffset(L, argc, 4, &translation, &rotation))
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_PhysicsSprite3D_create");
    push_object_to_lua(L, "ge.PhysicsSprite3D", ge::PhysicsSprite3D::create(path, &info, translation, rotation));
    return 1;
}

// The table is required but its fields are not: an empty table passes readBodyInfo and leaves the
// default mass, a null shape and an identity transform.
int rigidBodyCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, Format::F2, "ge.Physics3DRigidBody:create", argc, 1);
    ge::Physics3DRigidBodyInfo info;
    if (!readBodyInfo(L, 2, &info))
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_Physics3DRigidBody_create");
    push_object_to_lua(L, "ge.Physics3DRigidBody", ge::Physics3DRigidBody::create(&info));
    return 1;
}

// Without arguments it makes a plain component. With one to three it needs an object at index 2,
// then an optional translation at 3 and rotation at 4.
int componentCreate(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc == 0) {
        push_object_to_lua(L, "ge.Physics3DComponent", ge::Physics3DComponent::create());
        return 1;
    }
    if (argc <= 3) {
        ge::Physics3DObject* object = nullptr;
        Vec3 translation;
        ge::Quaternion rotation = ge::Quaternion::zero();
        // Reported as a wrong count when any argument does not convert.
        if (lua_to_object(L, 2, "ge.Physics3DObject", &object) && readOffset(L, argc, 3, &translation, &rotation)) {
            push_object_to_lua(L, "ge.Physics3DComponent",
                               ge::Physics3DComponent::create(object, translation, rotation));
            return 1;
        }
    }
    return wrongCount(L, Format::F3, "ge.Physics3DComponent:create", argc, 0);
}

// Leaves one new table on top of the stack. For each field the key and value are pushed above the
// table, which puts it at -3, and lua_rawset pops both again.
void pushHitTable(lua_State* L, const ge::Physics3DRayHit& hit)
{
    lua_newtable(L);
    lua_pushstring(L, "hitPosition");
    push_vec3_to_lua(L, hit.hitPosition);
    lua_rawset(L, -3);
    lua_pushstring(L, "hitNormal");
    push_vec3_to_lua(L, hit.hitNormal);
    lua_rawset(L, -3);
    lua_pushstring(L, "hitObj");
    push_object_to_lua(L, "ge.Physics3DObject", hit.hitObj);
    lua_rawset(L, -3);
}

// Returns two values to the script: whether something was hit, and a new table with the hit. All
// three arguments must be passed, though the third may be nil.
int worldRayCast(lua_State* L)
{
    auto* world = ge::lua::self<ge::Physics3DWorld>(L, "ge.Physics3DWorld", "lua_ge_physics3d_Physics3DWorld_rayCast");
    const int argc = argumentCount(L);
    if (argc != 3)
        return wrongCount(L, Format::F1, "ge.Physics3DWorld:rayCast", argc, 3);
    Vec3 start, end;
    if (!lua_to_vec3(L, 2, &start) || !lua_to_vec3(L, 3, &end))
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_Physics3DWorld_rayCast");
    ge::Physics3DRayHit hit;
    // A table as third argument only supplies starting values for the hit. It is not written to;
    // the result goes back in a fresh table, and fields that are missing or of another type leave
    // the defaults.
    if (lua_istable(L, 4)) {
        field(L, 4, "hitPosition");
        if (lua_istable(L, -1))
            lua_to_vec3(L, -1, &hit.hitPosition);
        lua_pop(L, 1);
        field(L, 4, "hitNormal");
        if (lua_istable(L, -1))
            lua_to_vec3(L, -1, &hit.hitNormal);
        lua_pop(L, 1);
        field(L, 4, "hitObj");
        lua_to_object(L, -1, "ge.Physics3DObject", &hit.hitObj);
        lua_pop(L, 1);
    }
    // The hit table is pushed whatever the outcome, so scripts should test the boolean before they
    // rely on its fields.
    const bool found = world->rayCast(start, end, &hit);
    lua_pushboolean(L, found);
    pushHitTable(L, hit);
    return 2;
}

// Takes a flat list of points and a number of triangles, where points 1 to 3 form the first
// triangle, 4 to 6 the second, and so on.
int shapeCreateMesh(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 2)
        return wrongCount(L, Format::F2, "ge.Physics3DShape:createMesh", argc, 2);
    std::vector<Vec3> corners;
    std::int32_t count = 0;
    if (!lua_to_vec3_vector(L, 2, &corners) || !lua_to_int32(L, 3, &count))
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_Physics3DShape_createMesh");
    // The count is of triangles, three corners each, and may not reach past
    // the corners given.
    if (count < 0 || static_cast<long long>(count) * 3 > static_cast<long long>(corners.size())) {
        // For 6 points a count of 2 passes, as 2 * 3 = 6. A count of 6, the number of points,
        // needs 18 and ends here with a note that 6 points make 2.
        lua_note_conversion_problem("the count " + std::to_string(count) +
                                    " is one of triangles (three points each), and " + std::to_string(corners.size()) +
                                    " points make " + std::to_string(corners.size() / 3) + "; pass #points / 3");
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_Physics3DShape_createMesh");
    }
    push_object_to_lua(L, "ge.Physics3DShape", Physics3DShape::createMesh(corners.data(), count));
    return 1;
}

// The eight required arguments sit at indexes 2 to 9, and the optional ninth, diamond, at 10;
// without it diamond stays false.
int shapeCreateHeightfield(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 8 && argc != 9)
        return wrongCount(L, Format::F2, "ge.Physics3DShape:createHeightfield", argc, 8);
    std::int32_t width = 0, length = 0;
    std::vector<float> heights;
    double scale = 0, minHeight = 0, maxHeight = 0;
    bool useFloat = false, flip = false, diamond = false;
    // Conversion stops at the first argument that fails, and the later variables keep their 0 or
    // false. The size computed next then means nothing, which is why ok is tested first.
    bool ok = lua_to_int32(L, 2, &width) && lua_to_int32(L, 3, &length) && lua_to_float_vector(L, 4, &heights) &&
              lua_to_number(L, 5, &scale) && lua_to_number(L, 6, &minHeight) && lua_to_number(L, 7, &maxHeight) &&
              lua_to_boolean(L, 8, &useFloat) && lua_to_boolean(L, 9, &flip) &&
              (argc < 9 || lua_to_boolean(L, 10, &diamond));
    // The samples (4 bytes each with float data, else 1) must lie inside the list.
    const long long samples = static_cast<long long>(width) * length;
    // The list is stored as 4-byte floats, so one element holds one float sample or four
    // single-byte ones. A 4 by 4 field has 16 samples: it needs 16 elements with useFloat and 4
    // without. Negative sizes are tested separately because two of them would multiply to a
    // positive count.
    const long long available = static_cast<long long>(heights.size()) * (useFloat ? 1 : 4);
    if (!ok || width < 0 || length < 0 || samples > available)
        return ge::lua::invalidArguments(L, "lua_ge_physics3d_Physics3DShape_createHeightfield");
    push_object_to_lua(L, "ge.Physics3DShape",
                       Physics3DShape::createHeightfield(width, length, heights.data(), static_cast<float>(scale),
                                                         static_cast<float>(minHeight), static_cast<float>(maxHeight),
                                                         useFloat, flip, diamond));
    return 1;
}

// Expects a list of {shape, transform} pairs. An argument that is not a table gives an empty child
// list, and createCompoundShape is still called.
int shapeCreateCompoundShape(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, Format::F2, "ge.Physics3DShape:createCompoundShape", argc, 1);
    std::vector<std::pair<Physics3DShape*, Mat4>> children;
    if (lua_istable(L, 2)) {
        const int count = static_cast<int>(lua_objlen(L, 2));
        for (int i = 1; i <= count; ++i) {
            // Pushes the pair, whose two members are then read and popped in turn so that it is
            // back at -1 each time. The pop at the end of the loop removes the pair itself, also
            // when it was not a table.
            lua_rawgeti(L, 2, i);
            if (lua_istable(L, -1)) {
                lua_rawgeti(L, -1, 1);
                Physics3DShape* shape = readShape(L, -1);
                lua_pop(L, 1);
                lua_rawgeti(L, -1, 2);
                // A pair without a matrix gets the identity, so {shape} alone places the child
                // untransformed.
                const Mat4 transform = readMatrix(L, -1);
                lua_pop(L, 1);
                // An entry without a shape adds nothing.
                if (shape)
                    children.emplace_back(shape, transform);
            }
            lua_pop(L, 1);
        }
    }
    push_object_to_lua(L, "ge.Physics3DShape", Physics3DShape::createCompoundShape(children));
    return 1;
}

// Builds the one argument of the script's collision function and leaves it on top of the stack.
void pushCollisionTable(lua_State* L, const ge::Physics3DCollisionInfo& info)
{
    lua_newtable(L);
    lua_pushstring(L, "objA");
    push_object_to_lua(L, "ge.Physics3DObject", info.objA);
    lua_rawset(L, -3);
    lua_pushstring(L, "objB");
    push_object_to_lua(L, "ge.Physics3DObject", info.objB);
    lua_rawset(L, -3);
    // Without contact points the key is left out, so a script sees nil and not an empty list, and
    // must test for it before looping.
    if (info.collisionPointList.empty())
        return;
    lua_pushstring(L, "collisionPointList");
    lua_newtable(L);
    int n = 0;
    for (const auto& point : info.collisionPointList) {
        // The position in the list, from 1, is the key for the point table built above it. Once
        // its five vectors are set, the lua_rawset after the inner loop stores that table in the
        // list.
        lua_pushinteger(L, ++n);
        lua_newtable(L);
        const std::pair<const char*, const Vec3*> fields[] = {{"localPositionOnA", &point.localPositionOnA},
                                                              {"worldPositionOnA", &point.worldPositionOnA},
                                                              {"localPositionOnB", &point.localPositionOnB},
                                                              {"worldPositionOnB", &point.worldPositionOnB},
                                                              {"worldNormalOnB", &point.worldNormalOnB}};
        for (const auto& f : fields) {
            lua_pushstring(L, f.first);
            push_vec3_to_lua(L, *f.second);
            lua_rawset(L, -3);
        }
        lua_rawset(L, -3);
    }
    // Only the key "collisionPointList" and the finished list are left above the outer table, so
    // this stores the list there and leaves the outer table on top.
    lua_rawset(L, -3);
}

// Turns the Lua function into an integer handler that the C++ callback captures, so the function
// itself is looked up by that number at each collision.
int objectSetCollisionCallback(lua_State* L)
{
    auto* object = ge::lua::self<ge::Physics3DObject>(L, "ge.Physics3DObject",
                                                      "lua_ge_physics3d_Physics3DObject_setCollisionCallback");
    const int argc = argumentCount(L);
    if (argc != 1)
        return wrongCount(L, Format::F1, "ge.Physics3DObject:setCollisionCallback", argc, 1);
    const int handler = ge::lua::functionArgument(L, 2, "lua_ge_physics3d_Physics3DObject_setCollisionCallback",
                                                  "ge.Physics3DObject:setCollisionCallback", 1);
    object->setCollisionCallback([handler](const ge::Physics3DCollisionInfo& info) {
        // The stack is fetched when the collision happens; the callback does not keep the
        // lua_State that was passed at registration.
        ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
        pushCollisionTable(stack->getLuaState(), info);
        // The 1 is the number of arguments, the table just pushed, and must match what
        // pushCollisionTable leaves on the stack.
        stack->executeFunctionByHandler(handler, 1);
    });
    // Released with the object's other handlers when the object goes.
    if (handler)
        ge::ScriptHandlerMgr::getInstance()->addCustomHandler(object, handler);
    return 0;
}

} // namespace

// Without a Lua state it stores nothing and returns 0. The names given here are the ones scripts
// call, and the class names must match those used for the type checks and pushes above.
int lua_register_physics3d_manual(lua_State* L)
{
    if (!L)
        return 0;
    using ge::lua::store;
    // The create functions, here and on the shape class, never read slot 1 and work from the
    // class. rayCast and setCollisionCallback take slot 1 as their object and need an instance
    // before the colon.
    store(L, "ge.PhysicsSprite3D", "create", physicsSpriteCreate);
    store(L, "ge.Physics3DRigidBody", "create", rigidBodyCreate);
    store(L, "ge.Physics3DComponent", "create", componentCreate);
    store(L, "ge.Physics3DWorld", "rayCast", worldRayCast);
    store(L, "ge.Physics3DShape",
          {{"createMesh", shapeCreateMesh},
           {"createHeightfield", shapeCreateHeightfield},
           {"createCompoundShape", shapeCreateCompoundShape}});
    store(L, "ge.Physics3DObject", "setCollisionCallback", objectSetCollisionCallback);
    return 1;
}
