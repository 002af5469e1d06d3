/*
 * Gives Lua terrain creation and height queries, and the box, oriented box and ray classes as
 * values. Methods fetch the receiver and check the argument count, read points and matrices from
 * Lua tables, call the native object and push results as fresh tables. Objects made with "new" go
 * through pushOwned, which hands them to Lua's collector; the matching delete function is set at
 * registration. The valueClasses table lists the fields and methods of each value class, and the
 * registration function walks it, so a new method needs an entry there as well as a function.
 */
#include "engine/scripting/lua-bindings/manual/3d/LuaScene3DBindings.h"

#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <new>
#include <typeinfo>
#include <vector>

#include "engine/3d/AABB.h"
#include "engine/3d/OBB.h"
#include "engine/3d/Ray.h"
#include "engine/3d/Terrain.h"
#include "engine/foundation/Mat4.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

namespace {

// The same strings serve for registration, type checks and pushing. A type test compares against
// the registered name, so the uses must agree.
const char kAABB[] = "ge.AABB";
const char kOBB[] = "ge.OBB";
const char kRay[] = "ge.Ray";
const char kTerrain[] = "ge.Terrain";

// Leaves out the receiver in slot 1: box:set(lo, hi) has a top of 3 and a count of 2, with its
// arguments at indices 2 and 3.
int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

// "has wrong number of arguments" with a newline and then a space.
int wrongCountNewlineSpace(lua_State* L, const char* luaName, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", luaName, argc, expected);
}

// A new value owned by Lua: its collection deletes it.
template <class T>
int pushOwned(lua_State* L, const char* type, T* value)
{
    // The constructors below use nothrow new, so a failed allocation arrives here as null and
    // becomes nil in the script.
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    push_object_to_lua(L, type, value);
    // Must follow the push, since it registers the userdata at the top of the stack. Once
    // registered, the object belongs to Lua and native code must not delete it.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

// Collectors receive an untyped pointer, so T must be the type that was pushed under the class
// name; valueClasses pairs the two.
template <class T>
void collect(void* value)
{
    delete static_cast<T*>(value);
}

// A value argument at index: an object of the class, or null for anything else.
template <class T>
T* valueAt(lua_State* L, int index, const char* type)
{
    tolua_Error error;
    // The class is tested before the cast because tolua_tousertype only takes the pointer out of
    // the userdata and does not compare classes.
    if (!tolua_isusertype(L, index, type, 0, &error))
        return nullptr;
    return static_cast<T*>(tolua_tousertype(L, index, nullptr));
}

// Accepts tables only. Callers treat false as "leave the object alone".
bool readVec3(lua_State* L, int index, ge::Vec3* out)
{
    return lua_istable(L, index) && lua_to_vec3(L, index, out);
}

// Points from a Lua array of {x, y, z} tables, at most count of them.
std::vector<ge::Vec3> pointsAt(lua_State* L, int index, int count)
{
    std::vector<ge::Vec3> points;
    if (!lua_istable(L, index) || count <= 0)
        return points;
    // The smaller of the two limits wins: a count of 10 with 4 entries reads 4, and a count of 2
    // with 4 entries reads 2.
    const int n = std::min(count, static_cast<int>(lua_objlen(L, index)));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        ge::Vec3 p;
        // An entry that is not a table still adds a default point, so later points keep their
        // positions. The index is passed as an absolute number because -1 would refer to another
        // value once something more is pushed.
        if (lua_istable(L, -1))
            lua_to_vec3(L, lua_gettop(L), &p);
        points.push_back(p);
        // Pops the entry on each round; otherwise a long array would use up the Lua stack.
        lua_pop(L, 1);
    }
    return points;
}

void pushPoints(lua_State* L, const ge::Vec3* points, int count)
{
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        push_vec3_to_lua(L, points[i]);
        // Native index 0 goes to Lua index 1, so eight corners fill 1 to 8.
        lua_rawseti(L, -2, i + 1);
    }
}

// ---- fields: one getter and one setter per Vec3 member

template <class T, ge::Vec3 T::*Member>
int getField(lua_State* L)
{
    // The member is a template argument, so each field gets its own plain lua_CFunction and no
    // upvalue has to say which field is meant.
    auto* value = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!value)
        return luaL_error(L, "invalid 'self' in accessing a field");
    // The script gets a copy. Changing box._min.x alters only that table; to change the box, the
    // whole vector has to be assigned to the field.
    push_vec3_to_lua(L, value->*Member);
    return 1;
}

template <class T, ge::Vec3 T::*Member>
int setField(lua_State* L)
{
    auto* value = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    ge::Vec3 v;
    // The new value is at index 2. A wrong receiver or a value that is not a vector leaves the
    // field unchanged without an error, unlike the getter, which raises one for a bad receiver.
    if (value && readVec3(L, 2, &v))
        value->*Member = v;
    return 0;
}

// The receiver and the argument count every method checks first.
template <class T>
T* receiver(lua_State* L, const char* type, const char* luaName, int expected, int* argc)
{
    // The expected count leaves out the receiver, just as argumentCount does: it is 0 for reset()
    // and 2 for set(lo, hi).
    T* value = ge::lua::self<T>(L, type, luaName);
    *argc = argumentCount(L);
    if (*argc != expected)
        ge::lua::wrongArgumentCount(L, luaName, *argc, expected);
    return value;
}

// ---------------------------------------------------------------- ge.AABB

int aabbNew(lua_State* L)
{
    // Called on the class, so slot 1 is the class table and the corners are at 2 and 3.
    const int argc = argumentCount(L);
    ge::Vec3 lo, hi;
    if (argc == 0)
        return pushOwned(L, kAABB, new (std::nothrow) ge::AABB());
    // Two arguments that are not both vectors also fall through to the argument-count error.
    if (argc == 2 && readVec3(L, 2, &lo) && readVec3(L, 3, &hi))
        return pushOwned(L, kAABB, new (std::nothrow) ge::AABB(lo, hi));
    return ge::lua::wrongArgumentCount(L, "ge.AABB:AABB", argc, 0);
}

int aabbReset(lua_State* L)
{
    int argc;
    receiver<ge::AABB>(L, kAABB, "ge.AABB:reset", 0, &argc)->reset();
    // Leaves only the box on the stack and returns it, so reset can be chained.
    lua_settop(L, 1);
    return 1;
}

int aabbSet(lua_State* L)
{
    int argc;
    ge::AABB* box = receiver<ge::AABB>(L, kAABB, "ge.AABB:set", 2, &argc);
    ge::Vec3 lo, hi;
    // Both corners are read before the box is touched, so one bad argument cannot leave it half
    // changed.
    if (readVec3(L, 2, &lo) && readVec3(L, 3, &hi))
        box->set(lo, hi);
    return 0;
}

int aabbTransform(lua_State* L)
{
    int argc;
    ge::AABB* box = receiver<ge::AABB>(L, kAABB, "ge.AABB:transform", 1, &argc);
    ge::Mat4 m;
    // An argument that is not read as a matrix leaves the box as it was.
    if (lua_to_mat4(L, 2, &m))
        box->transform(m);
    return 0;
}

int aabbGetCenter(lua_State* L)
{
    int argc;
    push_vec3_to_lua(L, receiver<ge::AABB>(L, kAABB, "ge.AABB:getCenter", 0, &argc)->getCenter());
    return 1;
}

int aabbIsEmpty(lua_State* L)
{
    int argc;
    lua_pushboolean(L, receiver<ge::AABB>(L, kAABB, "ge.AABB:isEmpty", 0, &argc)->isEmpty());
    return 1;
}

// The eight corners as a new array (the argument, a place to write into in
// native code, is not needed by a script).
int aabbGetCorners(lua_State* L)
{
    int argc;
    ge::Vec3 corners[8];
    // One argument is required although its content is never read: box:getCorners({}) works,
    // box:getCorners() fails the count check.
    receiver<ge::AABB>(L, kAABB, "ge.AABB:getCorners", 1, &argc)->getCorners(corners);
    pushPoints(L, corners, 8);
    return 1;
}

// Points as an array of {x, y, z}; at most count of them are read.
int aabbUpdateMinMax(lua_State* L)
{
    int argc;
    ge::AABB* box = receiver<ge::AABB>(L, kAABB, "ge.AABB:updateMinMax", 2, &argc);
    std::int32_t count = 0;
    if (!lua_to_int32(L, 3, &count))
        return 0;
    const std::vector<ge::Vec3> points = pointsAt(L, 2, count);
    // Passes the number of points actually read, not the script's count, so the native loop stays
    // inside the vector even when the script asked for more than it supplied.
    box->updateMinMax(points.data(), static_cast<int>(points.size()));
    return 0;
}

int aabbContainPoint(lua_State* L)
{
    int argc;
    ge::AABB* box = receiver<ge::AABB>(L, kAABB, "ge.AABB:containPoint", 1, &argc);
    ge::Vec3 p;
    // An argument that is not a vector gives no result at all, which a script sees as nil and not
    // as false.
    if (!readVec3(L, 2, &p))
        return 0;
    lua_pushboolean(L, box->containPoint(p));
    return 1;
}

// ---------------------------------------------------------------- ge.OBB

int obbNew(lua_State* L)
{
    // Three forms are accepted: no arguments, one axis-aligned box, or an array of points with a
    // count. A single argument of another class falls through to the error at the end.
    const int argc = argumentCount(L);
    if (argc == 0)
        return pushOwned(L, kOBB, new (std::nothrow) ge::OBB());
    if (argc == 1) {
        if (ge::AABB* box = valueAt<ge::AABB>(L, 2, kAABB))
            return pushOwned(L, kOBB, new (std::nothrow) ge::OBB(*box));
    }
    std::int32_t count = 0;
    if (argc == 2 && lua_istable(L, 2) && lua_to_int32(L, 3, &count)) {
        const std::vector<ge::Vec3> points = pointsAt(L, 2, count);
        // With no points to read, the constructor gets a null pointer and a count of 0.
        return pushOwned(L, kOBB,
                         new (std::nothrow)
                             ge::OBB(points.empty() ? nullptr : points.data(), static_cast<int>(points.size())));
    }
    return ge::lua::wrongArgumentCount(L, "ge.OBB:OBB", argc, 2);
}

int obbReset(lua_State* L)
{
    int argc;
    receiver<ge::OBB>(L, kOBB, "ge.OBB:reset", 0, &argc)->reset();
    lua_settop(L, 1);
    return 1;
}

int obbSet(lua_State* L)
{
    int argc;
    ge::OBB* box = receiver<ge::OBB>(L, kOBB, "ge.OBB:set", 5, &argc);
    // The five vectors are at indices 2 to 6 and are handed on in that order. All are read before
    // the box is set, so a bad one leaves it unchanged.
    ge::Vec3 v[5];
    for (int i = 0; i < 5; ++i)
        if (!readVec3(L, 2 + i, &v[i]))
            return 0;
    box->set(v[0], v[1], v[2], v[3], v[4]);
    return 0;
}

int obbTransform(lua_State* L)
{
    int argc;
    ge::OBB* box = receiver<ge::OBB>(L, kOBB, "ge.OBB:transform", 1, &argc);
    ge::Mat4 m;
    if (lua_to_mat4(L, 2, &m))
        box->transform(m);
    return 0;
}

int obbContainPoint(lua_State* L)
{
    int argc;
    ge::OBB* box = receiver<ge::OBB>(L, kOBB, "ge.OBB:containPoint", 1, &argc);
    ge::Vec3 p;
    if (!readVec3(L, 2, &p))
        return 0;
    lua_pushboolean(L, box->containPoint(p));
    return 1;
}

int obbIntersects(lua_State* L)
{
    int argc;
    ge::OBB* box = receiver<ge::OBB>(L, kOBB, "ge.OBB:intersects", 1, &argc);
    // Only another oriented box is accepted; for other values the call returns nothing, not false.
    const ge::OBB* other = valueAt<ge::OBB>(L, 2, kOBB);
    if (!other)
        return 0;
    lua_pushboolean(L, box->intersects(*other));
    return 1;
}

// A copy of the table with its first eight entries replaced by the corners.
int obbGetCorners(lua_State* L)
{
    int argc;
    ge::OBB* box = receiver<ge::OBB>(L, kOBB, "ge.OBB:getCorners", 1, &argc);
    if (!lua_istable(L, 2))
        return luaL_error(L, "Table's len equal 0");
    const int n = static_cast<int>(lua_objlen(L, 2));
    // An empty table is refused even though its entries would be overwritten anyway.
    if (n == 0)
        return luaL_error(L, "Table's len equal 0");
    std::vector<ge::Vec3> points = pointsAt(L, 2, n);
    // The native call writes eight corners, so the buffer needs at least eight places. A table of
    // 3 entries comes back with 8, all corners; a table of 10 comes back with 10, the last two
    // being the script's own points.
    points.resize(std::max(n, 8));
    box->getCorners(points.data());
    pushPoints(L, points.data(), std::max(n, 8));
    return 1;
}

// ---------------------------------------------------------------- ge.Ray

int rayNew(lua_State* L)
{
    // Made without arguments or from two vectors, the origin first and then the direction; other
    // calls end in the count error.
    const int argc = argumentCount(L);
    ge::Vec3 origin, direction;
    if (argc == 0)
        return pushOwned(L, kRay, new (std::nothrow) ge::Ray());
    if (argc == 2 && readVec3(L, 2, &origin) && readVec3(L, 3, &direction))
        return pushOwned(L, kRay, new (std::nothrow) ge::Ray(origin, direction));
    return ge::lua::wrongArgumentCount(L, "ge.Ray:Ray", argc, 0);
}

int raySet(lua_State* L)
{
    int argc;
    ge::Ray* ray = receiver<ge::Ray>(L, kRay, "ge.Ray:set", 2, &argc);
    ge::Vec3 origin, direction;
    // The ray changes only when both vectors are readable, so origin and direction stay a matching
    // pair.
    if (readVec3(L, 2, &origin) && readVec3(L, 3, &direction))
        ray->set(origin, direction);
    return 0;
}

int rayTransform(lua_State* L)
{
    int argc;
    ge::Ray* ray = receiver<ge::Ray>(L, kRay, "ge.Ray:transform", 1, &argc);
    ge::Mat4 m;
    if (lua_to_mat4(L, 2, &m))
        ray->transform(m);
    return 0;
}

// Against an oriented box or, as scripts pick with both, an axis-aligned one.
int rayIntersects(lua_State* L)
{
    int argc;
    ge::Ray* ray = receiver<ge::Ray>(L, kRay, "ge.Ray:intersects", 1, &argc);
    // The argument's class picks the native overload. A value of neither class gives the script no
    // result.
    if (const ge::OBB* obb = valueAt<ge::OBB>(L, 2, kOBB)) {
        lua_pushboolean(L, ray->intersects(*obb));
        return 1;
    }
    if (const ge::AABB* aabb = valueAt<ge::AABB>(L, 2, kAABB)) {
        lua_pushboolean(L, ray->intersects(*aabb));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- ge.Terrain

// A string field; a number gives its text, anything else "".
std::string stringField(lua_State* L, int table, const char* key, bool* present)
{
    // Pushes the field and pops it again before returning, so the caller's stack indices stay
    // valid.
    lua_getfield(L, table, key);
    std::string text;
    *present = !lua_isnil(L, -1);
    // The type is tested first because lua_tostring gives null for other types, and a string
    // cannot be built from null. It also converts a number in place, but only the pushed copy, so
    // the script's table keeps its number. The text is copied out before the pop, after which Lua
    // may free it.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// Leaves out untouched when the field is missing or no number, so a caller can put the default
// there beforehand. lua_isnumber also accepts numeric text such as "2.5".
bool numberField(lua_State* L, int table, const char* key, double* out)
{
    lua_getfield(L, table, key);
    const bool present = lua_isnumber(L, -1) != 0;
    if (present)
        *out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return present;
}

bool luaToTerrainData(lua_State* L, int index, ge::Terrain::TerrainData* out)
{
    if (!L || !out || !lua_istable(L, index))
        return false;
    bool present = false;
    lua_getfield(L, index, "_chunkSize");
    // A missing size means 32 by 32. A value that is neither nil nor a table leaves what the
    // structure was created with.
    if (lua_isnil(L, -1))
        out->_chunkSize = ge::Size(32, 32);
    else if (lua_istable(L, -1))
        lua_to_size(L, lua_gettop(L), &out->_chunkSize);
    lua_pop(L, 1);
    out->_heightMapSrc = stringField(L, index, "_heightMapSrc", &present);
    out->_alphaMapSrc = stringField(L, index, "_alphaMapSrc", &present);
    lua_getfield(L, index, "_detailMaps");
    if (lua_istable(L, -1)) {
        // Kept as an absolute index, because the loop pushes entries and fields above the list and
        // a relative index would shift.
        const int maps = lua_gettop(L);
        // Entries past kDetailMapCount are ignored. Lua entry 1 fills native slot 0.
        const int n = std::min(static_cast<int>(lua_objlen(L, maps)), ge::Terrain::kDetailMapCount);
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, maps, i);
            // An entry that is not a table is skipped, but its slot still counts, so later maps do
            // not move up.
            if (lua_istable(L, -1)) {
                const int entry = lua_gettop(L);
                ge::Terrain::DetailMap& map = out->_detailMaps[i - 1];
                map._detailMapSrc = stringField(L, entry, "_detailMapSrc", &present);
                // Stays 0 when the entry gives no size.
                double size = 0;
                numberField(L, entry, "_detailMapSize", &size);
                map._detailMapSize = static_cast<float>(size);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // Shared by the numeric fields below. Each of them uses it only after its own numberField call
    // succeeded, so a number read for one field cannot leak into the next.
    double v = 0;
    // Missing numbers get defaults here and below: height 2, scale 0.1, no detail maps and a skirt
    // ratio of 1.
    out->_mapHeight = numberField(L, index, "_mapHeight", &v) ? static_cast<float>(v) : 2.0f;
    out->_mapScale = numberField(L, index, "_mapScale", &v) ? static_cast<float>(v) : 0.1f;
    // Clamped on the number (NaN reads 0): a huge one has no int.
    out->_detailMapAmount = numberField(L, index, "_detailMapAmount", &v) && v > 0
                                ? static_cast<int>(std::min(v, static_cast<double>(ge::Terrain::kDetailMapCount)))
                                : 0;
    out->_skirtHeightRatio = numberField(L, index, "_skirtHeightRatio", &v) ? static_cast<float>(v) : 1.0f;
    return true;
}

int terrainCreate(lua_State* L)
{
    const int first = ge::lua::firstArgument(L, kTerrain);
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1 && argc != 2)
        return wrongCountNewlineSpace(L, "ge.Terrain:create", argc, 1);
    ge::Terrain::TerrainData data;
    // Without a second argument the mode is 1, which picks STITCH. Only 0 picks SKIRT; a value
    // such as 7 also means STITCH.
    std::int32_t mode = 1;
    if (!luaToTerrainData(L, first, &data) || (argc == 2 && !lua_to_int32(L, first + 1, &mode)))
        return ge::lua::invalidArguments(L, "lua_ge_3d_Terrain_create");
    // Must exist before create runs so that it covers the whole load, and it is asked for its
    // verdict before the terrain is pushed.
    const ge::lua::LoadWatch watch; // the height, alpha and detail maps are one load
    ge::Terrain* terrain =
        ge::Terrain::create(data, mode == 0 ? ge::Terrain::CrackFixMode::SKIRT : ge::Terrain::CrackFixMode::STITCH);
    watch.raiseIfCut(L);
    // No tolua_register_gc follows here, in contrast to pushOwned for the value classes.
    push_object_to_lua(L, kTerrain, terrain);
    return 1;
}

// Four call forms are tried in turn: a position, a position with a normal, two coordinates, and
// two coordinates with a normal. The normal passed in only asks for one; it is not written to, and
// the computed normal comes back as a second result.
int terrainGetHeight(lua_State* L)
{
    auto* terrain = ge::lua::self<ge::Terrain>(L, kTerrain, "ge.Terrain:getHeight");
    const int argc = argumentCount(L);
    ge::Vec2 position;
    double x = 0, z = 0;
    ge::Vec3 normal;
    if (argc == 1 && lua_istable(L, 2) && lua_to_vec2(L, 2, &position)) {
        lua_pushnumber(L, terrain->getHeight(position));
        return 1;
    }
    // An explicit nil also counts as asking for the normal: getHeight(p, nil) has two arguments
    // and returns two values, while getHeight(p) returns one.
    if (argc == 2 && lua_istable(L, 2) && lua_to_vec2(L, 2, &position) && lua_is_usertype_or_nil(L, 3, "ge.Vec3")) {
        lua_pushnumber(L, terrain->getHeight(position, &normal));
        push_vec3_to_lua(L, normal);
        return 2;
    }
    // Also has two arguments, but cannot be mistaken for the form above, which needs a table
    // first.
    if (argc == 2 && lua_to_number(L, 2, &x) && lua_to_number(L, 3, &z)) {
        lua_pushnumber(L, terrain->getHeight(static_cast<float>(x), static_cast<float>(z)));
        return 1;
    }
    if (argc == 3 && lua_to_number(L, 2, &x) && lua_to_number(L, 3, &z) && lua_istable(L, 4)) {
        lua_pushnumber(L, terrain->getHeight(static_cast<float>(x), static_cast<float>(z), &normal));
        push_vec3_to_lua(L, normal);
        return 2;
    }
    return ge::lua::wrongArgumentCount(L, "ge.Terrain:getHeight", argc, 2);
}

// ---------------------------------------------------------------- registration

struct Field {
    // One script-visible field with the two functions tolua++ calls when it is read or assigned.
    const char* name;
    lua_CFunction get;
    lua_CFunction set;
};

// Describes one class for registration. The strings are kept as bare pointers, so they must have
// static storage, as the literals, the constants above and the typeid names do.
struct ValueClass {
    const char* name; // within "ge"
    const char* luaType;
    // The key under which the class is entered in lua_type_by_type_id, taken from typeid so that
    // it matches the C++ type itself.
    const char* typeIdName;
    void (*collector)(void*);
    std::vector<Field> fields;
    std::vector<std::pair<const char*, lua_CFunction>> functions;
};

// Builds getter and setter from the same member pointer, so a field cannot read one member and
// write another.
template <class T, ge::Vec3 T::*Member>
Field field(const char* name)
{
    return {name, getField<T, Member>, setField<T, Member>};
}

// Each entry must use one class throughout: the type name, typeid, collector and fields all have
// to refer to it, since the collector deletes through the type named here.
std::vector<ValueClass> valueClasses()
{
    return {
        {"AABB",
         kAABB,
         typeid(ge::AABB).name(),
         collect<ge::AABB>,
         {field<ge::AABB, &ge::AABB::_min>("_min"), field<ge::AABB, &ge::AABB::_max>("_max")},
         {{"new", aabbNew},
          {"reset", aabbReset},
          {"set", aabbSet},
          {"transform", aabbTransform},
          {"getCenter", aabbGetCenter},
          {"isEmpty", aabbIsEmpty},
          {"getCorners", aabbGetCorners},
          {"updateMinMax", aabbUpdateMinMax},
          {"containPoint", aabbContainPoint}}},
        {"OBB",
         kOBB,
         typeid(ge::OBB).name(),
         collect<ge::OBB>,
         {field<ge::OBB, &ge::OBB::_center>("_center"), field<ge::OBB, &ge::OBB::_xAxis>("_xAxis"),
          field<ge::OBB, &ge::OBB::_yAxis>("_yAxis"), field<ge::OBB, &ge::OBB::_zAxis>("_zAxis"),
          field<ge::OBB, &ge::OBB::_extents>("_extents")},
         {{"new", obbNew},
          {"reset", obbReset},
          {"set", obbSet},
          {"transform", obbTransform},
          {"containPoint", obbContainPoint},
          {"intersects", obbIntersects},
          {"getCorners", obbGetCorners}}},
        {"Ray",
         kRay,
         typeid(ge::Ray).name(),
         collect<ge::Ray>,
         {field<ge::Ray, &ge::Ray::_origin>("_origin"), field<ge::Ray, &ge::Ray::_direction>("_direction")},
         {{"new", rayNew}, {"set", raySet}, {"transform", rayTransform}, {"intersects", rayIntersects}}},
    };
}

} // namespace

int register_scene3d_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    ge::lua::store(L, kTerrain, {{"create", terrainCreate}, {"getHeight", terrainGetHeight}});

    // The vector ends with this function, but the function pointers and static strings registered
    // from it remain valid.
    const std::vector<ValueClass> classes = valueClasses();
    tolua_open(L);
    // All types are declared before the modules are opened, because tolua_cclass works on the
    // metatables made here.
    for (const ValueClass& c : classes)
        tolua_usertype(L, c.luaType);
    tolua_module(L, nullptr, 0);
    // Null opens the global table, and "ge" is opened inside it. Each tolua_beginmodule pushes a
    // table that its tolua_endmodule pops, so the calls must stay paired.
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    for (const ValueClass& c : classes) {
        // The empty base name means no parent class. The collector argument is null because
        // toluafix_set_collector supplies it below.
        tolua_cclass(L, c.name, c.luaType, "", nullptr);
        tolua_beginmodule(L, c.name);
        for (const Field& f : c.fields)
            tolua_variable(L, f.name, f.get, f.set);
        for (const auto& fn : c.functions)
            tolua_function(L, fn.first, fn.second);
        tolua_endmodule(L);
        toluafix_set_collector(c.luaType, c.collector);
        // Enters the class in both lookup tables, so its Lua type can be found from the typeid
        // name or from the short name: "AABB" leads to "ge.AABB".
        lua_type_by_type_id[c.typeIdName] = c.luaType;
        lua_type_by_class_name[c.name] = c.luaType;
    }
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
