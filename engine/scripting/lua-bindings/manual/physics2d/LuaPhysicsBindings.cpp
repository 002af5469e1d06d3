// Hand-written 2D physics bindings: what takes or returns point lists or
// materials, queries that call a Lua function per hit, contact handlers, and
// the debug-draw constants. Stored into the generated classes afterwards, so
// they replace generated functions of the same name.
#include "engine/scripting/lua-bindings/manual/physics2d/LuaPhysicsBindings.h"

#include "engine/foundation/Log.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsContact.h"
#include "engine/physics2d/PhysicsJoint.h"
#include "engine/physics2d/PhysicsShape.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using ge::PhysicsMaterial;
using ge::Vec2;

// A point list read from a Lua array of {x, y}; freed with the reader.
struct PointList {
    // Takes over the array that lua_to_vec2_array allocates, so the callers' early returns need no
    // clean-up of their own.
    std::unique_ptr<Vec2[]> points;
    int count = 0;
    // The result of the conversion; callers test it before they use points or count.
    bool ok = false;

    // The conversion writes to a raw pointer, which is handed to points at once. A null array is
    // only logged, with bindingName to tell which binding was called; the file and line in the
    // message are those of this source, not of the script. Refusing the call is left to the
    // caller.
    PointList(lua_State* L, int index, const char* bindingName)
    {
        Vec2* array = nullptr;
        ok = lua_to_vec2_array(L, index, &array, &count);
        points.reset(array);
        if (!points) {
            ge::log("lua: ERROR: File %s: Line: %d, Function: %s", __FILE__, __LINE__, bindingName);
            ge::log("Invalid Native Object");
        }
    }
};

// The material at index when present: a table of density, restitution and friction.
bool absent(lua_State* L, int index)
{
    // Both tests are needed, because lua_isnil is false for an index above the top. An explicit
    // nil therefore keeps its place: (points, nil, offset) uses the default material and still
    // reads the offset.
    return lua_gettop(L) < index || lua_isnil(L, index);
}

// An absent material counts as success and leaves *material alone, so callers put their default
// there first. A value that is present but does not convert gives false, also without changing
// *material.
bool readMaterial(lua_State* L, int index, PhysicsMaterial* material)
{
    if (absent(L, index))
        return true;
    double fields[3] = {};
    if (!lua_to_table_form(L, index, "PhysicsMaterial", fields))
        return false;
    *material = PhysicsMaterial(float(fields[0]), float(fields[1]), float(fields[2]));
    return true;
}

// As with readMaterial, an absent argument is a success that keeps the caller's default in *out.
bool readOptionalVec2(lua_State* L, int index, Vec2* out)
{
    return absent(L, index) || lua_to_vec2(L, index, out);
}

// The conversion goes through a double, the type lua_to_number fills, and *out is written only
// once it has succeeded.
bool readOptionalNumber(lua_State* L, int index, float* out)
{
    if (absent(L, index))
        return true;
    double value = 0;
    if (!lua_to_number(L, index, &value))
        return false;
    *out = static_cast<float>(value);
    return true;
}

// Lua arrays start at 1, so points[0] lands at key 1. With key and value pushed the table is at
// -3. A count of 0 gives an empty table.
void pushPoints(lua_State* L, const Vec2* points, int count)
{
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, i + 1);
        push_vec2_to_lua(L, points[i]);
        lua_rawset(L, -3);
    }
}

// ---- creators from a point list: (points [, material [, offset or border]])

enum class Third {
    // Selects how stack index 4 is read. The variable for the other meaning keeps its default and
    // is still passed to the make callable, which ignores it.
    Offset,
    Border
};

// Shared body of the creators generated by GE_POINTS_CREATOR. With the receiver at index 1, the
// points are at 2, the material at 3 and the offset or border at 4. The make callable receives all
// the values, and each creator passes on those its factory takes.
template <class Make>
int createFromPoints(lua_State* L, const char* name, const char* bindingName, const char* type,
                     const PhysicsMaterial& defaultMaterial, Third third, Make make)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 3)
        return ge::lua::wrongArgumentCount(L, name, argc, 2, ge::lua::kCountFormB);
    PointList list(L, 2, bindingName);
    PhysicsMaterial material = defaultMaterial;
    Vec2 offset;
    float border = 1.0f;
    // The reads run in argument order and stop at the first failure, so a later argument is not
    // looked at once an earlier one has been refused.
    bool ok = list.ok && readMaterial(L, 3, &material);
    ok = ok && (third == Third::Offset ? readOptionalVec2(L, 4, &offset) : readOptionalNumber(L, 4, &border));
    // Arguments that do not convert end the call with no result, which a script assigning it sees
    // as nil. createWithMaterial differs here: it reports through invalidArguments.
    if (!ok)
        return 0;
    // The point array is freed when list goes out of scope at the return, so whatever make builds
    // must not hold on to this pointer.
    push_object_to_lua(L, type, make(list.points.get(), list.count, material, offset, border));
    return 1;
}

// The trailing macro arguments are pasted into the factory call and name the lambda's parameters
// p, n, m, o and b, so renaming one of those breaks the uses below. The stringised class and
// method form the name for the log, such as "lua_ge_physics_PhysicsBody_createPolygon", while
// luaName goes into the argument count error.
#define GE_POINTS_CREATOR(fn, Class, method, luaName, type, material, third, ...)                                      \
    int fn(lua_State* L)                                                                                               \
    {                                                                                                                  \
        return createFromPoints(L, luaName, "lua_ge_physics_" #Class "_" #method, type, material, Third::third,        \
                                [](const Vec2* p, int n, const PhysicsMaterial& m, const Vec2& o, float b) {           \
                                    return ge::Class::method(__VA_ARGS__);                                             \
                                });                                                                                    \
    }

// The Offset creators pass on o and leave b unused; the Border creators do the reverse.
// polygonCreate also passes a literal 0 after the offset.
GE_POINTS_CREATOR(bodyCreatePolygon, PhysicsBody, createPolygon, "createPolygon", "ge.PhysicsBody",
                  ge::DEFAULT_BODY_MATERIAL, Offset, p, n, m, o)
GE_POINTS_CREATOR(bodyCreateEdgePolygon, PhysicsBody, createEdgePolygon, "createEdgePolygon", "ge.PhysicsBody",
                  ge::DEFAULT_BODY_MATERIAL, Border, p, n, m, b)
GE_POINTS_CREATOR(bodyCreateEdgeChain, PhysicsBody, createEdgeChain, "createEdgeChain", "ge.PhysicsBody",
                  ge::DEFAULT_BODY_MATERIAL, Border, p, n, m, b)
GE_POINTS_CREATOR(polygonCreate, PhysicsShapePolygon, create, "create", "ge.PhysicsShapePolygon",
                  ge::DEFAULT_SHAPE_MATERIAL, Offset, p, n, m, o, 0)
GE_POINTS_CREATOR(edgePolygonCreate, PhysicsShapeEdgePolygon, create, "create", "ge.PhysicsShapeEdgePolygon",
                  ge::DEFAULT_SHAPE_MATERIAL, Border, p, n, m, b)
GE_POINTS_CREATOR(edgeChainCreate, PhysicsShapeEdgeChain, create, "create", "ge.PhysicsShapeEdgeChain",
                  ge::DEFAULT_SHAPE_MATERIAL, Border, p, n, m, b)

#undef GE_POINTS_CREATOR

// ---- creators that take a material table, which generated wrappers cannot
// read: (first [, material [, offset or border]]); counts as the generated
// wrappers report them.

template <class First, class Make>
int createWithMaterial(lua_State* L, const char* luaName, const char* bindingName, const char* type,
                       const PhysicsMaterial& defaultMaterial, Third third, Make make)
{
    // First decides how index 2 is read, through ge::lua::read: a float for the circles, a Size
    // for the boxes. The callers name it explicitly because it cannot be deduced from their
    // arguments, while Make is deduced from the lambda.
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 3)
        return ge::lua::wrongArgumentCount(L, luaName, argc, 1);
    First first{};
    PhysicsMaterial material = defaultMaterial;
    Vec2 offset;
    // A negative border means that none was given; the lambda that uses it has to replace it.
    // createFromPoints and bodyCreateEdgeSegment start from 1 instead.
    float border = -1.0f;
    if (!ge::lua::read(L, 2, &first) || !readMaterial(L, 3, &material) ||
        !(third == Third::Offset ? readOptionalVec2(L, 4, &offset) : readOptionalNumber(L, 4, &border)))
        return ge::lua::invalidArguments(L, bindingName);
    push_object_to_lua(L, type, make(first, material, offset, border));
    return 1;
}

// The lambda leaves its last parameter unnamed: a circle has no border, and with Third::Offset
// index 4 is read as the offset.
int bodyCreateCircle(lua_State* L)
{
    return createWithMaterial<float>(
        L, "ge.PhysicsBody:createCircle", "lua_ge_physics_PhysicsBody_createCircle", "ge.PhysicsBody",
        ge::DEFAULT_BODY_MATERIAL, Third::Offset,
        [](float r, const PhysicsMaterial& m, const Vec2& o, float) { return ge::PhysicsBody::createCircle(r, m, o); });
}

int bodyCreateBox(lua_State* L)
{
    return createWithMaterial<ge::Size>(L, "ge.PhysicsBody:createBox", "lua_ge_physics_PhysicsBody_createBox",
                                        "ge.PhysicsBody", ge::DEFAULT_BODY_MATERIAL, Third::Offset,
                                        [](const ge::Size& s, const PhysicsMaterial& m, const Vec2& o, float) {
                                            return ge::PhysicsBody::createBox(s, m, o);
                                        });
}

int bodyCreateEdgeBox(lua_State* L)
{
    return createWithMaterial<ge::Size>(L, "ge.PhysicsBody:createEdgeBox", "lua_ge_physics_PhysicsBody_createEdgeBox",
                                        "ge.PhysicsBody", ge::DEFAULT_BODY_MATERIAL, Third::Border,
                                        [](const ge::Size& s, const PhysicsMaterial& m, const Vec2&, float b) {
                                            // Turns the "not given" value of -1 into a border of
                                            // 1. An explicit negative border such as -3 becomes 1
                                            // too, while 0 is passed on as it is.
                                            return ge::PhysicsBody::createEdgeBox(s, m, b < 0 ? 1 : b);
                                        });
}

int circleCreate(lua_State* L)
{
    return createWithMaterial<float>(L, "ge.PhysicsShapeCircle:create", "lua_ge_physics_PhysicsShapeCircle_create",
                                     "ge.PhysicsShapeCircle", ge::DEFAULT_SHAPE_MATERIAL, Third::Offset,
                                     [](float r, const PhysicsMaterial& m, const Vec2& o, float) {
                                         return ge::PhysicsShapeCircle::create(r, m, o);
                                     });
}

int boxCreate(lua_State* L)
{
    return createWithMaterial<ge::Size>(L, "ge.PhysicsShapeBox:create", "lua_ge_physics_PhysicsShapeBox_create",
                                        "ge.PhysicsShapeBox", ge::DEFAULT_SHAPE_MATERIAL, Third::Offset,
                                        [](const ge::Size& s, const PhysicsMaterial& m, const Vec2& o, float) {
                                            return ge::PhysicsShapeBox::create(s, m, o);
                                        });
}

// Two end points come first, so the optional arguments sit one place later than in
// createWithMaterial: material at 4, border at 5. With three arguments (a, b, material) the border
// stays 1.
int bodyCreateEdgeSegment(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 2 || argc > 4)
        return ge::lua::wrongArgumentCount(L, "ge.PhysicsBody:createEdgeSegment", argc, 2);
    Vec2 a, b;
    PhysicsMaterial material = ge::DEFAULT_BODY_MATERIAL;
    float border = 1.0f;
    if (!lua_to_vec2(L, 2, &a) || !lua_to_vec2(L, 3, &b) || !readMaterial(L, 4, &material) ||
        !readOptionalNumber(L, 5, &border))
        return ge::lua::invalidArguments(L, "lua_ge_physics_PhysicsBody_createEdgeSegment");
    push_object_to_lua(L, "ge.PhysicsBody", ge::PhysicsBody::createEdgeSegment(a, b, material, border));
    return 1;
}

// Builds a new table on each call. It is a copy, so changing its fields does not affect the shape
// until the table is passed to setMaterial.
int shapeGetMaterial(lua_State* L)
{
    auto* shape = ge::lua::self<ge::PhysicsShape>(L, "ge.PhysicsShape", "lua_ge_physics_PhysicsShape_getMaterial");
    const PhysicsMaterial& m = shape->getMaterial();
    lua_newtable(L);
    const std::pair<const char*, float> fields[] = {
        {"density", m.density}, {"restitution", m.restitution}, {"friction", m.friction}};
    for (const auto& field : fields) {
        lua_pushnumber(L, field.second);
        lua_setfield(L, -2, field.first);
    }
    return 1;
}

int shapeSetMaterial(lua_State* L)
{
    auto* shape = ge::lua::self<ge::PhysicsShape>(L, "ge.PhysicsShape", "lua_ge_physics_PhysicsShape_setMaterial");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.PhysicsShape:setMaterial", argc, 1);
    PhysicsMaterial material;
    // The table test has to come first: readMaterial reports success for nil, and setMaterial(nil)
    // would then overwrite the shape's material with a default-constructed one.
    if (!lua_istable(L, 2) || !readMaterial(L, 2, &material))
        return ge::lua::invalidArguments(L, "lua_ge_physics_PhysicsShape_setMaterial");
    shape->setMaterial(material);
    return 0;
}

// ---- point-list helpers of the shapes

int recenterPoints(lua_State* L)
{
    // The receiver at index 1 is counted out but not looked at, because the native function is
    // static. The same holds for getPolygonCenter, calculateArea and calculateMoment.
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 2)
        return ge::lua::wrongArgumentCount(L, "recenterPoints", argc, 2, ge::lua::kCountFormB);
    PointList list(L, 2, "lua_ge_physics_PhysicsShape_recenterPoints");
    Vec2 center;
    if (!list.ok || !readOptionalVec2(L, 3, &center))
        return 0;
    // The points are changed in place in the array read from the script, then pushed as a new
    // table. The script has to use the returned list, as its own table keeps the old points.
    ge::PhysicsShape::recenterPoints(list.points.get(), list.count, center);
    pushPoints(L, list.points.get(), list.count);
    return 1;
}

int getPolygonCenter(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "getPolygonCenter", argc, 1, ge::lua::kCountFormB);
    // A list that does not convert is logged by PointList and the call returns nothing, so the
    // script sees nil rather than a centre.
    PointList list(L, 2, "lua_ge_physics_PhysicsShape_getPolygonCenter");
    if (!list.ok)
        return 0;
    push_vec2_to_lua(L, ge::PhysicsShape::getPolygonCenter(list.points.get(), list.count));
    return 1;
}

int calculateArea(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "calculateArea", argc, 1, ge::lua::kCountFormB);
    // The points are the only argument here, at index 2; calculateMoment takes its mass there and
    // has its points at 3.
    PointList list(L, 2, "lua_ge_physics_PhysicsShapePolygon_calculateArea");
    if (!list.ok)
        return 0;
    lua_pushnumber(L, ge::PhysicsShapePolygon::calculateArea(list.points.get(), list.count));
    return 1;
}

int calculateMoment(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, "calculateMoment", argc, 2, ge::lua::kCountFormB);
    double mass = 0; // a mass that is not a number counts as 0
    lua_to_number(L, 2, &mass);
    // The mass comes first in the argument list, which puts the points at index 3.
    PointList list(L, 3, "lua_ge_physics_PhysicsShapePolygon_calculateMoment");
    if (!list.ok)
        return 0;
    lua_pushnumber(L,
                   ge::PhysicsShapePolygon::calculateMoment(static_cast<float>(mass), list.points.get(), list.count));
    return 1;
}

// getPoints of the five kinds that have them; the receiver must be of the kind.
template <class Shape>
int getPoints(lua_State* L, const char* type)
{
    auto* shape = ge::lua::self<Shape>(L, type, "getPoints");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "getPoints", argc, 0);
    // The vector is sized from getPointsCount beforehand, because getPoints writes through a bare
    // pointer and is given no length. A shape with no points yields an empty table.
    std::vector<Vec2> points(static_cast<std::size_t>(shape->getPointsCount()));
    shape->getPoints(points.data());
    pushPoints(L, points.data(), static_cast<int>(points.size()));
    return 1;
}

// ---- body and world

int bodyGetJoints(lua_State* L)
{
    auto* body = ge::lua::self<ge::PhysicsBody>(L, "ge.PhysicsBody", "getJoints");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "getJoints", argc, 0);
    lua_newtable(L);
    // The key advances only for joints that are pushed, so skipped null entries leave no gap that
    // would cut short an ipairs loop in the script.
    int key = 1;
    for (ge::PhysicsJoint* joint : body->getJoints()) {
        if (!joint)
            continue;
        lua_pushinteger(L, key++);
        // Under the joint's own class, which the static type does not tell.
        push_native_usertype(L, joint, typeid(*joint).name(), "ge.PhysicsJoint");
        lua_rawset(L, -3);
    }
    return 1;
}

int worldGetScene(lua_State* L)
{
    auto* world = ge::lua::self<ge::PhysicsWorld>(L, "ge.PhysicsWorld", "getScene");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "getScene", argc, 0);
    // getScene returns a reference, so there is no null case to handle before taking its address.
    push_object_to_lua(L, "ge.Scene", &world->getScene());
    return 1;
}

// Runs one query with a Lua function called for every hit. The function's id
// lives for the call only. Arguments that do not convert return nothing.
template <class Run>
int runQuery(lua_State* L, const char* name, int expected, Run run)
{
    auto* world = ge::lua::self<ge::PhysicsWorld>(L, "ge.PhysicsWorld", name);
    const int argc = lua_gettop(L) - 1;
    if (argc != expected)
        return ge::lua::wrongArgumentCount(L, name, argc, expected);
    const std::string luaName = std::string("ge.PhysicsWorld:") + name;
    // Turns the function at index 2 into an id that outlasts its place on the stack. From here on
    // the code has to reach toluafix_remove_function_by_refid, or the id stays registered.
    const int handler = ge::lua::functionArgument(L, 2, name, luaName.c_str(), 1);
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    // Pushes the world and then the hit, which make up the two arguments announced to
    // executeFunctionByHandler. They go on the state of the engine's LuaStack, which runs the
    // handler, rather than on L. The handler's result, as a bool, is the answer given back to the
    // native query.
    auto call = [stack, handler](ge::PhysicsWorld& w, auto pushHit) {
        push_object_to_lua(stack->getLuaState(), "ge.PhysicsWorld", &w);
        pushHit(stack->getLuaState());
        return stack->executeFunctionByHandler(handler, 2) != 0;
    };
    // run returns false when its own arguments do not convert, in which case no query was started.
    // It must not leave the binding itself, since the handler id is released after it on both
    // paths.
    const bool ran = run(world, call);
    toluafix_remove_function_by_refid(L, handler);
    // Cutting the stack to one entry leaves the receiver on top, so a query that ran returns the
    // world object itself to the script; otherwise nothing is returned.
    lua_settop(L, 1);
    return ran ? 1 : 0;
}

int worldQueryPoint(lua_State* L)
{
    // The expected count of 2 covers the callback and the point. runQuery has used index 2 for the
    // function, so the point is read from index 3.
    return runQuery(L, "queryPoint", 2, [L](ge::PhysicsWorld* world, auto call) {
        Vec2 point;
        if (!lua_to_vec2(L, 3, &point))
            return false;
        world->queryPoint(
            [call](ge::PhysicsWorld& w, ge::PhysicsShape& shape, void*) {
                // The shape is captured by reference, which works because call runs the inner
                // lambda before it returns.
                return call(w, [&shape](lua_State* S) { push_object_to_lua(S, "ge.PhysicsShape", &shape); });
            },
            point, nullptr);
        return true;
    });
}

int worldQueryRect(lua_State* L)
{
    // Follows the same path as worldQueryPoint, with a rectangle at index 3 in place of the point.
    return runQuery(L, "queryRect", 2, [L](ge::PhysicsWorld* world, auto call) {
        ge::Rect rect;
        if (!lua_to_rect(L, 3, &rect))
            return false;
        world->queryRect(
            [call](ge::PhysicsWorld& w, ge::PhysicsShape& shape, void*) {
                return call(w, [&shape](lua_State* S) { push_object_to_lua(S, "ge.PhysicsShape", &shape); });
            },
            rect, nullptr);
        return true;
    });
}

int worldRayCast(lua_State* L)
{
    // Expects three arguments: the callback at index 2, then the start and end of the ray at 3 and
    // 4.
    return runQuery(L, "rayCast", 3, [L](ge::PhysicsWorld* world, auto call) {
        Vec2 from, to;
        if (!lua_to_vec2(L, 3, &from) || !lua_to_vec2(L, 4, &to))
            return false;
        world->rayCast(
            [call](ge::PhysicsWorld& w, const ge::PhysicsRayCastInfo& info, void*) {
                return call(w, [&info](lua_State* S) {
                    // The handler gets one table for each hit, holding the shape, four vectors and
                    // the fraction.
                    lua_newtable(S);
                    push_object_to_lua(S, "ge.PhysicsShape", info.shape);
                    lua_setfield(S, -2, "shape");
                    // The end point goes out under "ended" because "end" is a reserved word in
                    // Lua, so info.end would not parse in a script.
                    const std::pair<const char*, Vec2> points[] = {
                        {"start", info.start}, {"ended", info.end}, {"contact", info.contact}, {"normal", info.normal}};
                    for (const auto& point : points) {
                        push_vec2_to_lua(S, point.second);
                        lua_setfield(S, -2, point.first);
                    }
                    lua_pushnumber(S, info.fraction);
                    lua_setfield(S, -2, "fraction");
                });
            },
            from, to, nullptr);
        return true;
    });
}

// ---- contact handlers

using Kind = ge::ScriptHandlerMgr::HandlerType;

// Calls the listener's handler of the kind with the contact and, for the
// solve kinds, a record of the library's surface values. The record is one
// per kind for the process and is emptied after the call, so a script that
// keeps it reads zeros instead of a freed pair. (Contact callbacks never
// nest: the world refuses a step from inside one.)
template <class Record>
int callHandler(ge::EventListenerPhysicsContact* listener, Kind kind, ge::PhysicsContact& contact,
                const char* recordType)
{
    // The id is looked up on every contact instead of being stored in the callback. When the
    // listener has no handler of this kind the result is 0, which the begin and pre-solve
    // callbacks turn into false.
    const int handler = ge::ScriptHandlerMgr::getInstance()->getObjectHandler(listener, kind);
    if (!handler)
        return 0;
    // The static belongs to the template instantiation, so the begin, pre-solve and separate
    // callbacks share the PhysicsContactPreSolve record. Begin and separate pass a null recordType
    // and so never fill it.
    static Record record(nullptr);
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    stack->pushObject(&contact, "ge.PhysicsContact");
    if (recordType) {
        record = Record(contact.getArbiter());
        // Lua receives the address of the static record, not a copy, so the values a script reads
        // are those the record holds at that moment.
        tolua_pushusertype(stack->getLuaState(), &record, recordType);
    }
    // The count has to match what was pushed above: the contact alone, or the contact and the
    // record when recordType is set.
    const int result = stack->executeFunctionByHandler(handler, recordType ? 2 : 1);
    record = Record(nullptr);
    return result;
}

// Sets the one callback of the listener that belongs to kind and leaves the others as they are.
// The callbacks hold the listener and the kind but no handler id, which callHandler finds through
// ScriptHandlerMgr.
void installContactHandler(ge::EventListenerPhysicsContact* l, Kind kind)
{
    using ge::PhysicsContact;
    using ge::PhysicsContactPostSolve;
    using ge::PhysicsContactPreSolve;
    switch (kind) {
    case Kind::EVENT_PHYSICS_CONTACT_BEGIN:
        l->onContactBegin = [l](PhysicsContact& c) {
            return callHandler<PhysicsContactPreSolve>(l, Kind::EVENT_PHYSICS_CONTACT_BEGIN, c, nullptr) != 0;
        };
        break;
    case Kind::EVENT_PHYSICS_CONTACT_PRESOLVE:
        // The record passed in by the world is left unnamed and unused: callHandler builds its own
        // from the contact's arbiter, so that what the script holds is the static one.
        l->onContactPreSolve = [l](PhysicsContact& c, PhysicsContactPreSolve&) {
            return callHandler<PhysicsContactPreSolve>(l, Kind::EVENT_PHYSICS_CONTACT_PRESOLVE, c,
                                                       "ge.PhysicsContactPreSolve") != 0;
        };
        break;
    case Kind::EVENT_PHYSICS_CONTACT_POSTSOLVE:
        // This callback returns nothing, so the handler's result is dropped, as it is for
        // separate.
        l->onContactPostSolve = [l](PhysicsContact& c, const PhysicsContactPostSolve&) {
            callHandler<PhysicsContactPostSolve>(l, Kind::EVENT_PHYSICS_CONTACT_POSTSOLVE, c,
                                                 "ge.PhysicsContactPostSolve");
        };
        break;
    // Stands for the separate kind. contactRegisterScriptHandler has already refused values
    // outside the range from begin to separate, so no other number arrives from a script.
    default:
        l->onContactSeparate = [l](PhysicsContact& c) {
            callHandler<PhysicsContactPreSolve>(l, Kind::EVENT_PHYSICS_CONTACT_SEPARATE, c, nullptr);
        };
        break;
    }
}

int contactRegisterScriptHandler(lua_State* L)
{
    auto* listener =
        ge::lua::self<ge::EventListenerPhysicsContact>(L, "ge.EventListenerPhysicsContact", "registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return luaL_error(L, "'registerScriptHandler' has wrong number of arguments: %d, was expecting %d\n", argc, 2);
    // The kind, at index 3, is checked before the function at index 2 is turned into an id, so a
    // refused kind leaves no unused id behind.
    std::int32_t kind = 0;
    if (!lua_to_int32(L, 3, &kind) || kind < static_cast<int>(Kind::EVENT_PHYSICS_CONTACT_BEGIN) ||
        kind > static_cast<int>(Kind::EVENT_PHYSICS_CONTACT_SEPARATE)) {
        // The limits in the message are built from the enum itself, so the text stays right if its
        // values change.
        const std::string expected = "handler type (" +
                                     std::to_string(static_cast<int>(Kind::EVENT_PHYSICS_CONTACT_BEGIN)) + " to " +
                                     std::to_string(static_cast<int>(Kind::EVENT_PHYSICS_CONTACT_SEPARATE)) + ")";
        return ge::lua::argumentError(L, "registerScriptHandler",
                                      "ge.EventListenerPhysicsContact:registerScriptHandler", 2, 3, expected.c_str());
    }
    const int handler = ge::lua::functionArgument(L, 2, "registerScriptHandler",
                                                  "ge.EventListenerPhysicsContact:registerScriptHandler", 1);
    // Both steps are needed: the first files the id under the listener and kind, where callHandler
    // looks for it, and the second makes the listener call callHandler at all.
    ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(listener, handler, static_cast<Kind>(kind));
    installContactHandler(listener, static_cast<Kind>(kind));
    return 0;
}

// Finds the class table in the registry by name and skips the constant when it is not there. The
// raw set bypasses any __newindex of the class, and the final pop removes either the table or the
// nil.
void setConstant(lua_State* L, const char* className, const char* name, double value)
{
    luaL_getmetatable(L, className);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        lua_pushnumber(L, value);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace

// Returns 0 because everything is stored into class tables or globals and nothing is left for the
// caller on the stack.
int register_physics_manual_bindings(lua_State* L)
{
    using ge::lua::store;
    store(L, "ge.PhysicsBody",
          {{"getJoints", bodyGetJoints},
           {"createPolygon", bodyCreatePolygon},
           {"createEdgePolygon", bodyCreateEdgePolygon},
           {"createEdgeChain", bodyCreateEdgeChain},
           {"createCircle", bodyCreateCircle},
           {"createBox", bodyCreateBox},
           {"createEdgeBox", bodyCreateEdgeBox},
           {"createEdgeSegment", bodyCreateEdgeSegment}});
    // Two spellings, getPolygonCenter and getPolyonCenter, lead to the same function, so scripts
    // can call either.
    store(L, "ge.PhysicsShape",
          {{"recenterPoints", recenterPoints},
           {"getPolygonCenter", getPolygonCenter},
           {"getPolyonCenter", getPolygonCenter},
           {"getMaterial", shapeGetMaterial},
           {"setMaterial", shapeSetMaterial}});
    store(L, "ge.PhysicsShapeCircle", "create", circleCreate);
    // getPoints takes the class name as a second parameter, so it cannot be stored directly as a
    // Lua function. A lambda without captures supplies the name and still converts to a plain
    // function pointer.
    store(L, "ge.PhysicsShapeBox",
          {{"create", boxCreate},
           {"getPoints", [](lua_State* S) { return getPoints<ge::PhysicsShapeBox>(S, "ge.PhysicsShapeBox"); }}});
    store(L, "ge.PhysicsShapeEdgeBox", "getPoints",
          [](lua_State* S) { return getPoints<ge::PhysicsShapeEdgeBox>(S, "ge.PhysicsShapeEdgeBox"); });
    store(L, "ge.PhysicsShapePolygon",
          {{"getPoints", [](lua_State* S) { return getPoints<ge::PhysicsShapePolygon>(S, "ge.PhysicsShapePolygon"); }},
           {"create", polygonCreate},
           {"calculateArea", calculateArea},
           {"calculateMoment", calculateMoment}});
    store(L, "ge.PhysicsShapeEdgePolygon",
          {{"getPoints",
            [](lua_State* S) { return getPoints<ge::PhysicsShapeEdgePolygon>(S, "ge.PhysicsShapeEdgePolygon"); }},
           {"create", edgePolygonCreate}});
    store(L, "ge.PhysicsShapeEdgeChain",
          {{"getPoints",
            [](lua_State* S) { return getPoints<ge::PhysicsShapeEdgeChain>(S, "ge.PhysicsShapeEdgeChain"); }},
           {"create", edgeChainCreate}});
    store(L, "ge.PhysicsWorld",
          {{"getScene", worldGetScene},
           {"queryPoint", worldQueryPoint},
           {"queryRect", worldQueryRect},
           {"rayCast", worldRayCast}});
    // One Lua method serves the four contact events; the second argument from the script selects
    // which of them the function handles.
    store(L, "ge.EventListenerPhysicsContact", "registerScriptHandler", contactRegisterScriptHandler);

    // The values are read from the native enum, so scripts can combine the same bits that the
    // world tests.
    const std::pair<const char*, int> masks[] = {{"DEBUGDRAW_NONE", ge::PhysicsWorld::DEBUGDRAW_NONE},
                                                 {"DEBUGDRAW_SHAPE", ge::PhysicsWorld::DEBUGDRAW_SHAPE},
                                                 {"DEBUGDRAW_JOINT", ge::PhysicsWorld::DEBUGDRAW_JOINT},
                                                 {"DEBUGDRAW_CONTACT", ge::PhysicsWorld::DEBUGDRAW_CONTACT},
                                                 {"DEBUGDRAW_ALL", ge::PhysicsWorld::DEBUGDRAW_ALL}};
    for (const auto& mask : masks)
        setConstant(L, "ge.PhysicsWorld", mask.first, mask.second);
    // Unlike the debug-draw masks, this constant is a plain global and not a field of a class.
    lua_pushnumber(L, ge::PHYSICS_INFINITY);
    lua_setglobal(L, "PHYSICS_INFINITY");
    return 0;
}
