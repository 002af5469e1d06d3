#pragma once
// The shared pieces of every binding, generated or hand-written: the receiver
// with its type test, the argument readers and result pushers chosen by C++
// type, and the error texts. Keeping them in one place keeps the texts and
// the conversions uniform.

#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

namespace ge::lua {

// The wrong-count texts. Each binding raises the form its interface gives;
// every form takes the name, the count given and the count expected.
inline constexpr const char* kCountFormA = "%s has wrong number of arguments: %d, was expecting %d \n";
inline constexpr const char* kCountFormB = "%s has wrong number of arguments: %d, was expecting %d\n ";
inline constexpr const char* kCountFormC = "%s has wrong number of arguments: %d, was expecting %d";
inline constexpr const char* kCountFormD = "%s has wrong number of arguments: %d, was expecting %d\n";
int wrongArgumentCount(lua_State* L, const char* luaName, int argc, int expected, const char* form = kCountFormA);
// "invalid arguments in function '<bindingName>'", followed by why a table
// value was refused when a reader said.
int invalidArguments(lua_State* L, const char* bindingName);
// The same text followed by which argument failed and what was expected:
// "invalid arguments in function '<binding>': <luaName>: argument #<n> is
// '<Lua type>'; <expected> expected", a value type's name spelt out with its
// fields, and why a reader refused the value when it said. lo is the
// argument's stack index.
int argumentError(lua_State* L, const char* bindingName, const char* luaName, int argument, int lo,
                  const char* expected);

// A value of a list a call takes whole (ge.Sequence:create(a, nil, b): a
// misspelt local is nil) that is not what the list holds is left out, as
// such lists always were; the script's author hears so once: "<luaName>:
// <place> #<number> is '<type>'; <expected> expected, so it is left out",
// place being "argument" or "entry". lo is the value's stack index.
void logLeftOut(lua_State* L, const char* luaName, const char* place, int number, int lo, const char* expected);

// The first argument that did not convert, as a generated wrapper tries its
// overloads: check() passes a read's result through and remembers the first
// failure with the reader's reason.
struct Mismatch {
    int argument = 0;
    int lo = 0;
    const char* expected = nullptr;
    std::string problem;
    bool check(bool read, int stackIndex, int number, const char* form)
    {
        std::string why = lua_take_conversion_problem();
        if (!read && !argument) {
            argument = number;
            lo = stackIndex;
            expected = form;
            problem = std::move(why);
        }
        return read;
    }
};

// Set up before a binding runs a load: raiseIfCut raises the line of a load
// refusal made since (naming the file, the limit in MB and how to raise it),
// so that a script never takes a cut load for a whole one.
class LoadWatch {
public:
    LoadWatch();
    void raiseIfCut(lua_State* L) const;

private:
    std::uint64_t _refusals;
};

// No overload took the call: a count that some overload accepts means its
// arguments did not convert (reported with the first mismatch when known);
// any other count is a wrong count, reported in the given form against the
// first overload's count.
int noOverload(lua_State* L, const char* luaName, int argc, std::initializer_list<int> counts, const char* bindingName,
               const Mismatch& mismatch = Mismatch(), const char* form = kCountFormA);

// A Lua function at lo, stored as a new handler id. Anything else raises
// the argument error naming the argument (argument is its number as the
// script counts). With Nil::Clears, nil answers 0: the call clears the
// handler.
enum class Nil {
    Refused,
    Clears
};
int functionArgument(lua_State* L, int lo, const char* bindingName, const char* luaName, int argument,
                     Nil nil = Nil::Refused);

// A number at lo truncated to a 32-bit integer: NaN and non-numbers read 0,
// values beyond the range read its nearest end.
std::int32_t integerAt(lua_State* L, int lo);

// The receiver at index 1, of the class or a class derived from it. Raises
// invalidSelf's error for another value or for an object that has been
// destroyed.
void* checkSelf(lua_State* L, const char* type, const char* bindingName);
// "invalid 'self' in function '<bindingName>': " and which case it is: no
// object (a method called with '.' gets its first argument, or nothing, as
// self), an object of another class, or an object already freed.
int invalidSelf(lua_State* L, const char* type, const char* bindingName);

// Stores functions into the class table registered under className; a class
// that is not registered is left alone.
void store(lua_State* L, const char* className, std::initializer_list<std::pair<const char*, lua_CFunction>> fns);
inline void store(lua_State* L, const char* className, const char* name, lua_CFunction function)
{
    store(L, className, {{name, function}});
}

// Replaces a function of the class table registered under className with a
// closure over the one it replaces (upvalue 1) and, when given, data as a
// light userdata (upvalue 2); a class or function that is not registered is
// left alone.
void wrapMethod(lua_State* L, const char* className, const char* name, lua_CFunction function,
                const void* data = nullptr);
// In such a closure: calls the function it replaced with the closure's
// arguments and answers all its results (they are then the whole stack).
int callWrapped(lua_State* L);

// An enumeration as the reference lists it: its dotted name and its values.
struct EnumerationValue {
    const char* name;
    double value;
};
struct Enumeration {
    const char* name;
    const EnumerationValue* values;
    int count;
};
// Installs each enumeration as a table of its values under its dotted name
// (ge.EventKeyboard.KeyCode.KEY_A), making the tables on the way that are
// not there yet; a name something else already holds is left alone.
void registerEnumerations(lua_State* L, const Enumeration* enumerations, int count);

// Forgets the remembered type tests (a new Lua state has new class tables).
void resetTypeTests();

// Memory that is garbage soon after it comes (an answer read once): the
// collector works for its bytes at once, in its pause too, so that such memory
// piles up for no longer than one of its cycles. Nothing while a script has
// stopped the collector. May run finalizers, which may raise: call it protected.
void collectAtThePaceOf(lua_State* L, std::size_t bytes);

template <class T>
T* self(lua_State* L, const char* type, const char* bindingName)
{
    return static_cast<T*>(checkSelf(L, type, bindingName));
}

// Where the arguments of a class function of the named class start: after
// the class table (or an object of the class) when called as ge.X:f(...),
// at the first value when called as ge.X.f(...).
int firstArgument(lua_State* L, const char* type);

// ---- readers by C++ type
inline bool read(lua_State* L, int lo, bool* out)
{
    return lua_to_boolean(L, lo, out);
}
inline bool read(lua_State* L, int lo, std::string* out)
{
    return lua_to_std_string(L, lo, out);
}
inline bool read(lua_State* L, int lo, Vec2* out)
{
    return lua_to_vec2(L, lo, out);
}
inline bool read(lua_State* L, int lo, Vec3* out)
{
    return lua_to_vec3(L, lo, out);
}
inline bool read(lua_State* L, int lo, Vec4* out)
{
    return lua_to_vec4(L, lo, out);
}
inline bool read(lua_State* L, int lo, Quaternion* out)
{
    return lua_to_quaternion(L, lo, out);
}
inline bool read(lua_State* L, int lo, Size* out)
{
    return lua_to_size(L, lo, out);
}
inline bool read(lua_State* L, int lo, Rect* out)
{
    return lua_to_rect(L, lo, out);
}
inline bool read(lua_State* L, int lo, Color3B* out)
{
    return lua_to_color3b(L, lo, out);
}
inline bool read(lua_State* L, int lo, Color4B* out)
{
    return lua_to_color4b(L, lo, out);
}
inline bool read(lua_State* L, int lo, Color4F* out)
{
    return lua_to_color4f(L, lo, out);
}
inline bool read(lua_State* L, int lo, BlendFunc* out)
{
    return lua_to_blend_func(L, lo, out);
}
inline bool read(lua_State* L, int lo, AffineTransform* out)
{
    return lua_to_affine_transform(L, lo, out);
}
inline bool read(lua_State* L, int lo, Mat4* out)
{
    return lua_to_mat4(L, lo, out);
}
inline bool read(lua_State* L, int lo, Value* out)
{
    return lua_gettop(L) >= lo && lua_to_value(L, lo, out);
}
inline bool read(lua_State* L, int lo, ValueMap* out)
{
    return lua_to_value_map(L, lo, out);
}
inline bool read(lua_State* L, int lo, ValueVector* out)
{
    return lua_to_value_vector(L, lo, out);
}
inline bool read(lua_State* L, int lo, std::vector<std::string>* out)
{
    return lua_to_string_vector(L, lo, out);
}
inline bool read(lua_State* L, int lo, FontDefinition* out)
{
    return lua_to_font_definition(L, lo, out);
}
inline bool read(lua_State* L, int lo, TTFConfig* out)
{
    return lua_to_ttf_config(L, lo, out);
}
// A studio animation range from a table {name, startIndex, endIndex}.
bool read(lua_State* L, int lo, studio::timeline::AnimationInfo* out);

// Numbers and enumerations: int32 rules for signed types, unsigned rules
// for unsigned ones, floating point kept within the type's range (a float
// cannot hold every double).
template <class T>
std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, bool> read(lua_State* L, int lo, T* out)
{
    if constexpr (std::is_floating_point_v<T>) {
        double value = 0;
        if (!lua_to_number(L, lo, &value))
            return false;
        constexpr double highest = static_cast<double>(std::numeric_limits<T>::max());
        if (value > highest && value <= std::numeric_limits<double>::max())
            value = highest;
        else if (value < -highest && value >= -std::numeric_limits<double>::max())
            value = -highest;
        *out = static_cast<T>(value);
    } else if constexpr (std::is_enum_v<T> || std::is_signed_v<T>) {
        std::int32_t value = 0;
        if (!lua_to_int32(L, lo, &value))
            return false;
        *out = static_cast<T>(value);
    } else {
        std::uint32_t value = 0;
        if (!lua_to_uint32(L, lo, &value))
            return false;
        *out = static_cast<T>(value);
    }
    return true;
}

// An enumeration argument: a number that is one of the listed values, or
// for a set of flags any combination of them.
template <class T>
std::enable_if_t<std::is_enum_v<T>, bool> readEnum(lua_State* L, int lo, T* out,
                                                   std::initializer_list<std::int64_t> values, bool flags)
{
    std::int32_t value = 0;
    if (!lua_isnumber(L, lo) || !lua_to_int32(L, lo, &value) || static_cast<double>(value) != lua_tonumber(L, lo))
        return false;
    std::int64_t all = 0;
    bool known = false;
    for (std::int64_t allowed : values) {
        known = known || allowed == value;
        all |= allowed;
    }
    if (!known && !(flags && value >= 0 && (value & ~all) == 0))
        return false;
    *out = static_cast<T>(value);
    return true;
}

// An engine object of the named class, or nil.
template <class T>
bool readObject(lua_State* L, int lo, T** out, const char* type)
{
    return lua_to_object(L, lo, type, out);
}

// False, for a reader of an object that must be there and is not: an object
// already freed is said as invalidSelf says it, in the binding's error.
bool refuseAbsentObject(lua_State* L, int lo);

// An engine object of the named class that must be there: nil, or an object
// already freed, does not convert.
template <class T>
bool readPresentObject(lua_State* L, int lo, T** out, const char* type)
{
    T* object = nullptr;
    if (!lua_to_object(L, lo, type, &object))
        return false;
    if (!object)
        return refuseAbsentObject(L, lo);
    *out = object;
    return true;
}

// Text arguments taken as const char*: the string lives as long as the
// binding's frame keeps it in this holder.
struct CString {
    std::string text;
    operator const char*() const { return text.c_str(); }
};
inline bool read(lua_State* L, int lo, CString* out)
{
    return lua_to_std_string(L, lo, &out->text);
}

// ---- pushers by C++ type (one Lua value each)
inline void push(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
}
inline void push(lua_State* L, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
}
inline void push(lua_State* L, const char* value)
{
    lua_pushstring(L, value ? value : "");
}
inline void push(lua_State* L, const Vec2& value)
{
    push_vec2_to_lua(L, value);
}
inline void push(lua_State* L, const Vec3& value)
{
    push_vec3_to_lua(L, value);
}
inline void push(lua_State* L, const Vec4& value)
{
    push_vec4_to_lua(L, value);
}
inline void push(lua_State* L, const Quaternion& value)
{
    push_quaternion_to_lua(L, value);
}
inline void push(lua_State* L, const Size& value)
{
    push_size_to_lua(L, value);
}
inline void push(lua_State* L, const Rect& value)
{
    push_rect_to_lua(L, value);
}
inline void push(lua_State* L, const Color3B& value)
{
    push_color3b_to_lua(L, value);
}
inline void push(lua_State* L, const Color4B& value)
{
    push_color4b_to_lua(L, value);
}
inline void push(lua_State* L, const Color4F& value)
{
    push_color4f_to_lua(L, value);
}
inline void push(lua_State* L, const BlendFunc& value)
{
    push_blend_func_to_lua(L, value);
}
inline void push(lua_State* L, const AffineTransform& value)
{
    push_affine_transform_to_lua(L, value);
}
inline void push(lua_State* L, const Mat4& value)
{
    push_mat4_to_lua(L, value);
}
inline void push(lua_State* L, const Value& value)
{
    if (value.getType() == Value::Type::NONE)
        lua_pushnil(L);
    else
        push_value_to_lua(L, value);
}
inline void push(lua_State* L, const ValueMap& value)
{
    push_value_map_to_lua(L, value);
}
inline void push(lua_State* L, const ValueVector& value)
{
    push_value_vector_to_lua(L, value);
}
inline void push(lua_State* L, const std::vector<std::string>& value)
{
    push_string_vector_to_lua(L, value);
}

inline void push(lua_State* L, const FontDefinition& value)
{
    push_font_definition_to_lua(L, value);
}
inline void push(lua_State* L, const TTFConfig& value)
{
    push_ttf_config_to_lua(L, value);
}
void push(lua_State* L, const studio::timeline::AnimationInfo& value);

template <class T>
std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>> push(lua_State* L, T value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

// An array of engine objects (any container of pointers), each under its
// most derived registered class.
template <class Objects>
void pushObjects(lua_State* L, const char* type, const Objects& objects)
{
    lua_newtable(L);
    int index = 1;
    for (auto* object : objects) {
        lua_pushinteger(L, index++);
        push_object_to_lua(L, type, object);
        lua_rawset(L, -3);
    }
}

// A reference-counted object just made by "new": autoreleased like the
// objects of "create", nil when it could not be made.
template <class T>
void pushNew(lua_State* L, const char* type, T* object)
{
    if (object)
        object->autorelease();
    push_object_to_lua(L, type, object);
}

// A copy of a value object that Lua owns: collected with its user datum.
// Installs a collector on the class unless it has one of its own.
void pushOwned(lua_State* L, void* copy, const char* type, lua_CFunction collector);
template <class T>
int deleteOwned(lua_State* L)
{
    delete static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}
template <class T>
void pushOwnedCopy(lua_State* L, const char* type, const T& value)
{
    pushOwned(L, new (std::nothrow) T(value), type, deleteOwned<T>);
}

} // namespace ge::lua
