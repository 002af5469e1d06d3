/*
 * Gives Lua scripts keyword access to the properties of emitters, affectors and renderers,
 * creation of emitters and affectors by type word, and a copied view of a particle system's active
 * particles. The family structs feed native types and Lua names to shared function templates;
 * readValue converts what a script passes in and pushValue what it gets back. A pool is a plain
 * Lua table holding its system, recognised by a metatable kept in the registry under the address
 * of poolClassKey. registerPoolClass has to store that metatable before getParticlePool can hand
 * out pools that getActiveDataList accepts.
 */
#include "engine/scripting/lua-bindings/manual/particle3d/LuaParticle3DBindings.h"

#include <lua.hpp>

#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PURender.h"
#include "engine/particle3d/ParticleSystem3D.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"

namespace {

// A number, boolean, word, or a table of three (a vector) or four numbers
// (a colour or a rotation). False for anything else.
bool readValue(lua_State* L, int index, ge::PUValue* out)
{
    // Switching on lua_type keeps the script's own type: the string "5" becomes a word and the
    // number 5 a real, whereas the lua_isnumber test would take both as numbers.
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: *out = ge::PUValue(static_cast<float>(lua_tonumber(L, index))); return true;
    case LUA_TBOOLEAN: *out = ge::PUValue(lua_toboolean(L, index) != 0); return true;
    case LUA_TSTRING: *out = ge::PUValue(std::string(lua_tostring(L, index))); return true;
    case LUA_TTABLE: {
        // The length is checked before any element is read, so the loop cannot run past v[4].
        const std::size_t n = lua_objlen(L, index);
        float v[4] = {};
        if (n != 3 && n != 4)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i + 1));
            // lua_isnumber also accepts numeric strings, so {"1", 2, 3} reads as the vector (1, 2,
            // 3). The element is popped before the test can return, which leaves the stack as it
            // was found, and *out stays untouched on failure.
            const bool number = lua_isnumber(L, -1) != 0;
            v[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (!number)
                return false;
        }
        *out = n == 3 ? ge::PUValue(ge::Vec3(v[0], v[1], v[2])) : ge::PUValue(ge::Vec4(v[0], v[1], v[2], v[3]));
        return true;
    }
    default: return false;
    }
}

// A dynamic value shows its value at time 0.
void pushValue(lua_State* L, const ge::PUValue& value)
{
    using K = ge::PUValue::Kind;
    // Each branch leaves a value on the stack, with nil for unlisted kinds, because getProperty
    // tells Lua that it returns one result. A quaternion goes out as a quaternion, although a
    // table of four numbers comes in through readValue as a Vec4.
    switch (value.kind) {
    case K::BOOL: lua_pushboolean(L, value.boolean); break;
    case K::REAL:
    case K::UNSIGNED: lua_pushnumber(L, value.real); break;
    case K::WORD: lua_pushstring(L, value.word.c_str()); break;
    case K::VEC3: push_vec3_to_lua(L, value.toVec3()); break;
    case K::VEC4: push_vec4_to_lua(L, value.vec4); break;
    case K::QUATERNION: push_quaternion_to_lua(L, value.toQuaternion()); break;
    case K::DYNAMIC:
        if (value.dynamic)
            lua_pushnumber(L, value.dynamic->getValue(0.0f));
        else
            lua_pushnil(L);
        break;
    default: lua_pushnil(L); break;
    }
}

// Answers the script with true or false. The && stops at a value readValue cannot convert, so the
// component is not called then, and a component that refuses the keyword gives the same false.
template <class T>
int setProperty(lua_State* L)
{
    auto* component = ge::lua::self<typename T::Type>(L, T::kLuaType, T::kLuaSetProperty);
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, T::kLuaSetProperty, argc, 2);
    // lua_isstring is true for numbers as well, so a numeric keyword gets past this check and is
    // converted by lua_tostring.
    if (!lua_isstring(L, 2))
        return ge::lua::invalidArguments(L, T::kLuaSetProperty);
    ge::PUValue value;
    lua_pushboolean(L, readValue(L, 3, &value) && component->setProperty(lua_tostring(L, 2), value));
    return 1;
}

// The stack holds the component at 1 and the keyword at 2; argc leaves out the component, so a
// correct call counts 1.
template <class T>
int getProperty(lua_State* L)
{
    auto* component = ge::lua::self<typename T::Type>(L, T::kLuaType, T::kLuaGetProperty);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, T::kLuaGetProperty, argc, 1);
    if (!lua_isstring(L, 2))
        return ge::lua::invalidArguments(L, T::kLuaGetProperty);
    pushValue(L, component->getProperty(lua_tostring(L, 2)));
    return 1;
}

// A new component of the kind named by its script type word ("Box",
// "Gravity"), or nil when no kind has that name.
template <class T>
int createByType(lua_State* L)
{
    // Arguments are counted from first rather than from a fixed index: with first at 2 and a stack
    // top of 2, argc is 2 - 2 + 1 = 1.
    const int first = ge::lua::firstArgument(L, T::kLuaType);
    const int argc = lua_gettop(L) - first + 1;
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, T::kLuaCreate, argc, 1);
    if (!lua_isstring(L, first))
        return ge::lua::invalidArguments(L, T::kLuaCreate);
    push_object_to_lua(L, T::kLuaType, T::create(lua_tostring(L, first)));
    return 1;
}

// The Lua names of each component family.
struct Emitter {
    using Type = ge::PUEmitter;
    static constexpr const char* kLuaType = "ge.PUEmitter";
    static constexpr const char* kLuaSetProperty = "ge.PUEmitter:setProperty";
    static constexpr const char* kLuaGetProperty = "ge.PUEmitter:getProperty";
    static constexpr const char* kLuaCreate = "ge.PUEmitter:create";
    static ge::PUEmitter* create(const std::string& type) { return ge::PUEmitterManager::createEmitter(type); }
};
struct Affector {
    using Type = ge::PUAffector;
    static constexpr const char* kLuaType = "ge.PUAffector";
    static constexpr const char* kLuaSetProperty = "ge.PUAffector:setProperty";
    static constexpr const char* kLuaGetProperty = "ge.PUAffector:getProperty";
    static constexpr const char* kLuaCreate = "ge.PUAffector:create";
    static ge::PUAffector* create(const std::string& type)
    {
        ge::PUAffector* affector = ge::PUAffectorManager::createAffector(type);
        if (affector)
            affector->setAffectorType(type); // copies are made by the type name
        return affector;
    }
};
// Has no create function or kLuaCreate name, so createByType cannot be instantiated for it;
// renderers get the property accessors only.
struct Render {
    using Type = ge::PURender;
    static constexpr const char* kLuaType = "ge.PURender";
    static constexpr const char* kLuaSetProperty = "ge.PURender:setProperty";
    static constexpr const char* kLuaGetProperty = "ge.PURender:getProperty";
};

template <class T>
void storeFamily(lua_State* L)
{
    ge::lua::store(L, T::kLuaType, {{"setProperty", setProperty<T>}, {"getProperty", getProperty<T>}});
}

// A system's particle pool, seen from scripts as a table holding its system:
// the pool is no object of its own, so the script keeps the system, and a
// pool whose system is gone gives an error instead of freed memory. The
// particles are copied out; the pool's own walk is left alone.
char poolClassKey;
constexpr const char* kSystemType = "ge.ParticleSystem3D";
constexpr const char* kGetParticlePool = "ge.ParticleSystem3D:getParticlePool";
constexpr const char* kGetActiveDataList = "ge.ParticlePool:getActiveDataList";

// Leaves nil on the stack when registerPoolClass has not stored the class. The key is the address
// of a static variable, so it cannot clash with string keys in the registry.
void pushPoolClass(lua_State* L)
{
    lua_pushlightuserdata(L, &poolClassKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

int getParticlePool(lua_State* L)
{
    // The returned pointer is dropped on purpose: the pool table stores the Lua value at index 1,
    // which getActiveDataList converts back to a system on every call.
    ge::lua::self<ge::ParticleSystem3D>(L, kSystemType, kGetParticlePool);
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, kGetParticlePool, argc, 0);
    lua_newtable(L);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "system");
    pushPoolClass(L);
    lua_setmetatable(L, -2);
    return 1;
}

// Expects the target table on top of the stack and leaves it there; once the number is pushed the
// table sits at -2.
void setNumber(lua_State* L, const char* key, float value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// One particle as a table of its drawn state (and its life, for script-driven particles).
void pushParticle(lua_State* L, const ge::Particle3D& particle)
{
    lua_newtable(L);
    push_vec3_to_lua(L, particle.position);
    lua_setfield(L, -2, "position");
    push_quaternion_to_lua(L, particle.orientation);
    lua_setfield(L, -2, "orientation");
    push_color4f_to_lua(L, ge::Color4F(particle.color.x, particle.color.y, particle.color.z, particle.color.w));
    lua_setfield(L, -2, "color");
    setNumber(L, "width", particle.width);
    setNumber(L, "height", particle.height);
    setNumber(L, "depth", particle.depth);
    // Only PUParticle3D entries carry these three fields. For other particles a script reads nil
    // for direction, timeToLive and totalTimeToLive.
    if (const auto* pu = dynamic_cast<const ge::PUParticle3D*>(&particle)) {
        push_vec3_to_lua(L, pu->direction);
        lua_setfield(L, -2, "direction");
        setNumber(L, "timeToLive", pu->timeToLive);
        setNumber(L, "totalTimeToLive", pu->totalTimeToLive);
    }
}

int getActiveDataList(lua_State* L)
{
    // lua_getmetatable pushes nothing when there is no metatable, so the two pops belong inside
    // the branch. The raw comparison ignores any __eq, and a class that was not registered is nil
    // and matches no metatable.
    bool isPool = lua_istable(L, 1) && lua_getmetatable(L, 1);
    if (isPool) {
        pushPoolClass(L);
        isPool = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
    }
    if (!isPool)
        return ge::lua::invalidArguments(L, kGetActiveDataList);
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.ParticlePool:getActiveParticleList", argc, 0);
    lua_getfield(L, 1, "system");
    ge::ParticleSystem3D* system = nullptr;
    if (!lua_to_object(L, -1, kSystemType, &system) || !system)
        return luaL_error(L, "%s: the pool's particle system is gone", kGetActiveDataList);
    lua_pop(L, 1);
    lua_newtable(L);
    // Counts the particles written, not those visited, so the array has no holes: a list of A,
    // null, B yields keys 1 and 2.
    int index = 0;
    for (const ge::Particle3D* particle : system->getParticlePool().getActiveDataList()) {
        if (!particle)
            continue;
        pushParticle(L, *particle);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// ge.ParticlePool: the class table is also the pools' metatable.
void registerPoolClass(lua_State* L)
{
    // Without a global ge table neither the pool class nor getParticlePool is registered.
    lua_getglobal(L, "ge");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The class is its own __index, so a pool table with this metatable finds getActiveDataList in
    // it.
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, getActiveDataList);
    lua_setfield(L, -2, "getActiveDataList");
    // The registry and ge.ParticlePool refer to one table. Functions a script adds to
    // ge.ParticlePool therefore reach existing pools, while assigning another table to that name
    // does not change which pools are recognised.
    lua_pushlightuserdata(L, &poolClassKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_setfield(L, -2, "ParticlePool");
    lua_pop(L, 1);
    ge::lua::store(L, kSystemType, "getParticlePool", getParticlePool);
}

} // namespace

int register_particle3d_manual_bindings(lua_State* L)
{
    if (!L)
        return 0;
    storeFamily<Emitter>(L);
    storeFamily<Affector>(L);
    ge::lua::store(L, Emitter::kLuaType, "create", createByType<Emitter>);
    ge::lua::store(L, Affector::kLuaType, "create", createByType<Affector>);
    storeFamily<Render>(L);
    registerPoolClass(L);
    return 0;
}
