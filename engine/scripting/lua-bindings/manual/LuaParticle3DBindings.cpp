/*
 * Lets Lua create 3D particle emitters and affectors by type word, and read or set properties of
 * emitters, affectors and renderers by name. The work is done in templates; a small struct per
 * family supplies the C++ type, the Lua class name and the names for error messages. Setting takes
 * a Lua value through readValue into a PUValue and on to the component, and getting comes back
 * through pushValue. A wrong count or a bad name raises a Lua error, while a value that cannot be
 * read gives false.
 */
#include "engine/scripting/lua-bindings/manual/LuaParticle3DBindings.h"

#include <lua.hpp>

#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PURender.h"
#include "engine/scripting/lua-bindings/manual/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingHelpers.h"

namespace {

// A number, boolean, word, or a table of three (a vector) or four numbers
// (a colour or a rotation). False for anything else.
bool readValue(lua_State* L, int index, ge::PUValue* out)
{
    // The index must count from the bottom of the stack, as the table case pushes elements on top
    // while it reads. Switching on the actual type keeps the string "5" a word instead of a
    // number. On false, out is untouched.
    switch (lua_type(L, index)) {
    case LUA_TNUMBER: *out = ge::PUValue(static_cast<float>(lua_tonumber(L, index))); return true;
    case LUA_TBOOLEAN: *out = ge::PUValue(lua_toboolean(L, index) != 0); return true;
    case LUA_TSTRING: *out = ge::PUValue(std::string(lua_tostring(L, index))); return true;
    case LUA_TTABLE: {
        // A plain table keyed x, y, z has length 0 and is refused; the list form, such as {1, 2,
        // 3}, is what is taken.
        const std::size_t n = lua_objlen(L, index);
        float v[4] = {};
        if (n != 3 && n != 4)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i + 1));
            // A word or boolean in the list refuses the whole table, though a numeric string such
            // as "2" counts as a number here.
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
    // Every kind must end with one value on the stack, because getProperty returns 1 whatever the
    // kind was.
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

template <class T>
int setProperty(lua_State* L)
{
    auto* component = ge::lua::self<typename T::Type>(L, T::kLuaType, T::kLuaSetProperty);
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return ge::lua::wrongArgumentCount(L, T::kLuaSetProperty, argc, 2);
    // Numbers pass this test too, since Lua converts them to text.
    if (!lua_isstring(L, 2))
        return ge::lua::invalidArguments(L, T::kLuaSetProperty);
    ge::PUValue value;
    // An unreadable value does not reach the component. The script gets false for that and also
    // when the component's setProperty returns false.
    lua_pushboolean(L, readValue(L, 3, &value) && component->setProperty(lua_tostring(L, 2), value));
    return 1;
}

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
    const int first = ge::lua::firstArgument(L, T::kLuaType);
    // With the class in slot 1 and first = 2, a top of 2 gives one argument; with first = 1, a top
    // of 1 gives the same.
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
// Has no create name, so renderers are given only the property functions.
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

} // namespace

int register_particle3d_manual_bindings(lua_State* L)
{
    // Without a state nothing is registered; the result is 0 either way.
    if (!L)
        return 0;
    storeFamily<Emitter>(L);
    storeFamily<Affector>(L);
    ge::lua::store(L, Emitter::kLuaType, "create", createByType<Emitter>);
    ge::lua::store(L, Affector::kLuaType, "create", createByType<Affector>);
    storeFamily<Render>(L);
    return 0;
}
