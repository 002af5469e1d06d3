// The old container classes for older scripts: "GEArray" (an engine array of
// retained objects) and "GEString" (an engine string). Indices from scripts
// are range-checked here: an index outside the array does nothing (or gives
// nil) instead of reading or writing past it.
#include "engine/foundation/LegacyContainers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/deprecated/LuaDeprecated.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"

#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

using ge::__Array;
using ge::__String;

// Argument types: 'A' a GEArray self, 'S' a GEString self, 'C' the class
// table, 'o' an engine object, 'a' another GEArray, 'n' a number, 's' a
// string, 'b' an optional boolean, 'x' anything ("const GEObject", which only
// nil satisfies). Nothing may follow.
void check(lua_State* L, const char* name, const char* types)
{
    // The position of a letter in types is its stack slot, with slot 1 as the table or object
    // before the colon. "Anb" therefore tests slot 1 as an array, slot 2 as a number and slot 3 as
    // an optional boolean.
    tolua_Error error;
    int index = 1;
    for (const char* t = types; *t; ++t, ++index) {
        bool ok = true;
        switch (*t) {
        // 'A' and 'a' run the same test. The capital only marks the slot that self() reads
        // afterwards.
        case 'A': ok = tolua_isusertype(L, index, "GEArray", 0, &error); break;
        // Asking for the const name accepts const and plain strings alike, because tolua makes
        // "const GEString" a parent of "GEString".
        case 'S': ok = tolua_isusertype(L, index, "const GEString", 0, &error); break;
        case 'C': ok = tolua_isusertable(L, index, "GEArray", 0, &error); break;
        case 'o': ok = tolua_isusertype(L, index, "ge.Ref", 0, &error); break;
        case 'a': ok = tolua_isusertype(L, index, "GEArray", 0, &error); break;
        case 'n': ok = tolua_isnumber(L, index, 0, &error); break;
        case 's': ok = tolua_isstring(L, index, 0, &error); break;
        // The 1 allows the argument to be left out, where the other letters pass 0 and require it.
        // releaseFlag() then supplies the default.
        case 'b': ok = tolua_isboolean(L, index, 1, &error); break;
        case 'x': ok = tolua_isusertype(L, index, "const GEObject", 0, &error); break;
        }
        // The failed test has filled in error, which lua_argument_error needs for its message, so
        // it must be reported before the next test can overwrite it.
        if (!ok)
            lua_argument_error(L, name, &error);
    }
    // index now stands one past the last letter, so for "Anb" this tests slot 4, and an extra
    // argument is an error instead of being dropped.
    if (!tolua_isnoobj(L, index, &error))
        lua_argument_error(L, name, &error);
}

// Reads the object in slot 1 with an unchecked cast, so the caller must already have tested that
// slot, either through check() or with its own tolua test. The name is used only in the error.
template <class T>
T* self(lua_State* L, const char* name)
{
    // tolua's user type test lets nil pass, so a null pointer can still arrive here after a
    // successful check.
    auto* object = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!object)
        ge::lua::invalidSelf(L, std::is_same_v<T, __Array> ? "GEArray" : "GEString", name);
    return object;
}

// Gives null for nil, which the type tests accept. Bindings that must not store a null, such as
// addObject, insertObject and replaceObjectAtIndex, test the result first.
ge::Ref* objectAt(lua_State* L, int index)
{
    return static_cast<ge::Ref*>(tolua_tousertype(L, index, nullptr));
}

// Turns a script number into an array index or byte count between 0 and 4294967295. Negative
// numbers become 0, so objectAtIndex(-1) addresses the first element, while a number that is too
// large stays large and is left for inRange() to refuse.
std::int64_t indexAt(lua_State* L, int index)
{
    // Truncated to an unsigned 32-bit index; what lies beyond stops at its end.
    const double value = lua_tonumber(L, index);
    // NaN has to be caught before the cast below, since converting it to an integer is undefined
    // in C++.
    if (value <= 0 || std::isnan(value))
        return 0;
    // Limiting the double first keeps the conversion inside the 64-bit range: 2.9 gives 2 and
    // 5000000000 gives 4294967295.
    return static_cast<std::int64_t>(std::min(std::trunc(value), 4294967295.0));
}

// Accepts 0 to count - 1, so an empty array has no valid index. insertObject does not use it,
// because there an index equal to the count is also allowed.
bool inRange(__Array* array, std::int64_t index)
{
    return index >= 0 && index < array->count();
}

// Elements go out under the base type, as the array does not record what class its objects have.
// objectAtIndex also comes through here with null when the index is out of range.
void pushElement(lua_State* L, ge::Ref* object)
{
    push_object_to_lua(L, "ge.Ref", object);
}

// Leaves exactly one value on the stack and returns 1, so a binding can return this call directly
// as its result count.
int pushArray(lua_State* L, __Array* array)
{
    // The null test has to come first, because the id and the handle address are read from the
    // object itself. createWithArray relies on it when its argument was nil.
    if (array)
        toluafix_push_ref_object(L, static_cast<int>(array->getObjectId()), array->getScriptHandleAddress(), array,
                                 "GEArray");
    else
        lua_pushnil(L);
    return 1;
}

// Does for GEString what pushArray() does for GEArray, with nil standing for a string that could
// not be made.
int pushString(lua_State* L, __String* text)
{
    if (text)
        toluafix_push_ref_object(L, static_cast<int>(text->getObjectId()), text->getScriptHandleAddress(), text,
                                 "GEString");
    else
        lua_pushnil(L);
    return 1;
}

// A missing or nil flag means true, and an explicit false turns it off. lua_toboolean alone would
// read a missing argument as false and change the default of the remove calls.
bool releaseFlag(lua_State* L, int index)
{
    return lua_isnoneornil(L, index) ? true : lua_toboolean(L, index) != 0;
}

// Builds one table entry whose lambda captures nothing, so it converts to a plain lua_CFunction.
// The body starts only after check(), which is what makes its casts valid. It is a single macro
// argument, so a comma in it must stand inside parentheses.
#define GE_FUNCTION(name, types, body)                                                                                 \
    {                                                                                                                  \
        name, [](lua_State* L) -> int {                                                                                \
            check(L, name, types);                                                                                     \
            body                                                                                                       \
        }                                                                                                              \
    }

// Indices are tested before the array is touched. With three elements, insertObject accepts index
// 3 and appends, while 4 does nothing; exchangeObjectAtIndex needs both indices valid.
// isEqualToArray answers false without comparing when the other array is nil or shorter, so the
// comparison never starts with too few elements on the other side. indexOfObject is narrowed to an
// unsigned 32-bit value, so a result of -1 reaches the script as 4294967295.
const luaL_Reg kArrayFunctions[] = {
    GE_FUNCTION("create", "C", return pushArray(L, __Array::create());),
    GE_FUNCTION("createWithObject", "Co", return pushArray(L, __Array::createWithObject(objectAt(L, 2)));),
    GE_FUNCTION("createWithArray", "Ca", auto* other = static_cast<__Array*>(tolua_tousertype(L, 2, nullptr));
                return pushArray(L, other ? __Array::createWithArray(other) : nullptr);),
    GE_FUNCTION("createWithCapacity", "Cn", return pushArray(L, __Array::createWithCapacity(indexAt(L, 2)));),
    GE_FUNCTION("createWithContentsOfFile", "Cs",
                return pushArray(L, __Array::createWithContentsOfFile(lua_tostring(L, 2)));),
    GE_FUNCTION("count", "A", lua_pushnumber(L, static_cast<double>(self<__Array>(L, "count")->count())); return 1;),
    GE_FUNCTION("capacity", "A", lua_pushnumber(L, static_cast<double>(self<__Array>(L, "capacity")->capacity()));
                return 1;),
    GE_FUNCTION(
        "indexOfObject", "Ao",
        lua_pushnumber(L, static_cast<std::uint32_t>(self<__Array>(L, "indexOfObject")->indexOfObject(objectAt(L, 2))));
        return 1;),
    GE_FUNCTION("objectAtIndex", "An", __Array* a = self<__Array>(L, "objectAtIndex");
                const std::int64_t i = indexAt(L, 2); pushElement(L, inRange(a, i) ? a->getObjectAtIndex(i) : nullptr);
                return 1;),
    GE_FUNCTION("lastObject", "A", pushElement(L, self<__Array>(L, "lastObject")->getLastObject()); return 1;),
    GE_FUNCTION("randomObject", "A", pushElement(L, self<__Array>(L, "randomObject")->randomObject()); return 1;),
    GE_FUNCTION("isEqualToArray", "Aa", __Array* a = self<__Array>(L, "isEqualToArray");
                auto* other = static_cast<__Array*>(tolua_tousertype(L, 2, nullptr));
                lua_pushboolean(L, other && other->count() >= a->count() && a->isEqualToArray(other)); return 1;),
    GE_FUNCTION("containsObject", "Ao",
                lua_pushboolean(L, self<__Array>(L, "containsObject")->containsObject(objectAt(L, 2)));
                return 1;),
    GE_FUNCTION("addObject", "Ao", if (ge::Ref* o = objectAt(L, 2)) self<__Array>(L, "addObject")->addObject(o);
                return 0;),
    GE_FUNCTION("addObjectsFromArray", "Aa", __Array* a = self<__Array>(L, "addObjectsFromArray");
                if (auto* other = static_cast<__Array*>(tolua_tousertype(L, 2, nullptr))) a->addObjectsFromArray(other);
                return 0;),
    GE_FUNCTION("insertObject", "Aon", __Array* a = self<__Array>(L, "insertObject");
                const std::int64_t i = indexAt(L, 3); ge::Ref* o = objectAt(L, 2);
                if (o && i <= a->count()) a->insertObject(o, i); return 0;),
    GE_FUNCTION("removeLastObject", "Ab", __Array* a = self<__Array>(L, "removeLastObject");
                if (a->count() > 0) a->removeLastObject(releaseFlag(L, 2)); return 0;),
    GE_FUNCTION("removeObject", "Aob",
                self<__Array>(L, "removeObject")->removeObject(objectAt(L, 2), releaseFlag(L, 3));
                return 0;),
    GE_FUNCTION("removeObjectAtIndex", "Anb", __Array* a = self<__Array>(L, "removeObjectAtIndex");
                const std::int64_t i = indexAt(L, 2); if (inRange(a, i)) a->removeObjectAtIndex(i, releaseFlag(L, 3));
                return 0;),
    GE_FUNCTION("removeObjectsInArray", "Aa", __Array* a = self<__Array>(L, "removeObjectsInArray");
                if (auto* other = static_cast<__Array*>(tolua_tousertype(L, 2, nullptr)))
                    a->removeObjectsInArray(other);
                return 0;),
    GE_FUNCTION("removeAllObjects", "A", self<__Array>(L, "removeAllObjects")->removeAllObjects(); return 0;),
    GE_FUNCTION("fastRemoveObject", "Ao", self<__Array>(L, "fastRemoveObject")->fastRemoveObject(objectAt(L, 2));
                return 0;),
    GE_FUNCTION("fastRemoveObjectAtIndex", "An", __Array* a = self<__Array>(L, "fastRemoveObjectAtIndex");
                const std::int64_t i = indexAt(L, 2); if (inRange(a, i)) a->fastRemoveObjectAtIndex(i); return 0;),
    GE_FUNCTION("exchangeObject", "Aoo",
                self<__Array>(L, "exchangeObject")->exchangeObject(objectAt(L, 2), objectAt(L, 3));
                return 0;),
    GE_FUNCTION("exchangeObjectAtIndex", "Ann", __Array* a = self<__Array>(L, "exchangeObjectAtIndex");
                const std::int64_t i = indexAt(L, 2); const std::int64_t j = indexAt(L, 3);
                if (inRange(a, i) && inRange(a, j)) a->exchangeObjectAtIndex(i, j); return 0;),
    GE_FUNCTION("reverseObjects", "A", self<__Array>(L, "reverseObjects")->reverseObjects(); return 0;),
    GE_FUNCTION("reduceMemoryFootprint", "A", self<__Array>(L, "reduceMemoryFootprint")->reduceMemoryFootprint();
                return 0;),
    GE_FUNCTION("replaceObjectAtIndex", "Anob", __Array* a = self<__Array>(L, "replaceObjectAtIndex");
                const std::int64_t i = indexAt(L, 2); ge::Ref* o = objectAt(L, 3);
                if (o && inRange(a, i)) a->replaceObjectAtIndex(i, o, releaseFlag(L, 4)); return 0;),
};

// The entries written out by hand need tests that the letters of check() do not offer: 'C' is tied
// to the GEArray class table, and no letter stands for a GEString argument.
const luaL_Reg kStringFunctions[] = {
    GE_FUNCTION("intValue", "S", lua_pushnumber(L, self<__String>(L, "intValue")->intValue()); return 1;),
    GE_FUNCTION("uintValue", "S", lua_pushnumber(L, self<__String>(L, "uintValue")->uintValue()); return 1;),
    GE_FUNCTION("floatValue", "S", lua_pushnumber(L, self<__String>(L, "floatValue")->floatValue()); return 1;),
    GE_FUNCTION("doubleValue", "S", lua_pushnumber(L, self<__String>(L, "doubleValue")->doubleValue()); return 1;),
    GE_FUNCTION("boolValue", "S", lua_pushboolean(L, self<__String>(L, "boolValue")->boolValue()); return 1;),
    GE_FUNCTION("getCString", "S", lua_pushstring(L, self<__String>(L, "getCString")->getCString()); return 1;),
    GE_FUNCTION("length", "S", lua_pushnumber(L, self<__String>(L, "length")->length()); return 1;),
    GE_FUNCTION("compare", "Ss", lua_pushnumber(L, self<__String>(L, "compare")->compare(lua_tostring(L, 2)));
                return 1;),
    // Another string, or nil.
    {"isEqual",
     [](lua_State* L) -> int {
         // Unlike the 'S' entries, this one asks for "GEString" without const in both slots.
         tolua_Error error;
         if (!tolua_isusertype(L, 1, "GEString", 0, &error) ||
             !(lua_isnil(L, 2) || tolua_isusertype(L, 2, "GEString", 0, &error)) || !tolua_isnoobj(L, 3, &error))
             lua_argument_error(L, "isEqual", &error);
         // A nil argument arrives in isEqual as a null pointer, not as an empty string.
         lua_pushboolean(L, self<__String>(L, "isEqual")->isEqual(objectAt(L, 2)));
         return 1;
     }},
    {"create",
     [](lua_State* L) -> int {
         // Slot 1 must be the class table, so scripts call this with a colon, as in
         // GEString:create(text).
         tolua_Error error;
         if (!tolua_isusertable(L, 1, "GEString", 0, &error) || !tolua_isstring(L, 2, 0, &error) ||
             !tolua_isnoobj(L, 3, &error))
             lua_argument_error(L, "create", &error);
         return pushString(L, __String::create(lua_tostring(L, 2)));
     }},
    {"createWithData",
     [](lua_State* L) -> int {
         // Four slots matter here: the class table, the bytes, the wanted length, and a fourth
         // that must be empty.
         tolua_Error error;
         if (!tolua_isusertable(L, 1, "GEString", 0, &error) || !tolua_isstring(L, 2, 0, &error) ||
             !tolua_isnumber(L, 3, 0, &error) || !tolua_isnoobj(L, 4, &error))
             lua_argument_error(L, "createWithData", &error);
         // lua_tolstring reports the real length, zero bytes included, so binary data is not cut
         // at its first zero.
         size_t available = 0;
         const char* data = lua_tolstring(L, 2, &available);
         // Never more bytes than the string holds.
         const std::int64_t wanted = indexAt(L, 3);
         // For a string of 5 bytes, a wanted length of 3 gives 3, 9 gives 5, and -1 gives 0
         // because indexAt() has already raised it.
         const size_t length = wanted < static_cast<std::int64_t>(available) ? static_cast<size_t>(wanted) : available;
         // The bytes belong to Lua and stay valid while the string is in slot 2, which covers this
         // call.
         return pushString(L, __String::createWithData(reinterpret_cast<const unsigned char*>(data), length));
     }},
    {"createWithContentsOfFile",
     [](lua_State* L) -> int {
         tolua_Error error;
         if (!tolua_isusertable(L, 1, "GEString", 0, &error) || !tolua_isstring(L, 2, 0, &error) ||
             !tolua_isnoobj(L, 3, &error))
             lua_argument_error(L, "createWithContentsOfFile", &error);
         return pushString(L, __String::createWithContentsOfFile(lua_tostring(L, 2)));
     }},
};

// Creates one class with its functions. The tables have no terminating null entry, so the count
// must come from the caller.
void declare(lua_State* L, const char* name, const char* base, const luaL_Reg* functions, size_t count)
{
    // The type has to exist before tolua_cclass links it to its base and its class table.
    tolua_usertype(L, name);
    // The null in the last place means no collector, so Lua's garbage collection of a value does
    // not delete the C++ object.
    tolua_cclass(L, name, name, base, nullptr);
    // Puts the class table on top of the stack, where tolua_function adds its entries. The
    // matching tolua_endmodule takes it off again; without that, the next class would be created
    // inside this one.
    tolua_beginmodule(L, name);
    for (size_t i = 0; i < count; ++i)
        tolua_function(L, functions[i].name, functions[i].func);
    tolua_endmodule(L);
}

} // namespace

// Both classes land in whatever module is open on the stack when this is called, so the caller
// must have begun one.
void register_deprecated_containers(lua_State* L)
{
    // The division gives the number of entries at compile time, so adding a binding to a table
    // needs no change here.
    declare(L, "GEArray", "GEObject", kArrayFunctions, sizeof kArrayFunctions / sizeof kArrayFunctions[0]);
    declare(L, "GEString", "ge.Ref", kStringFunctions, sizeof kStringFunctions / sizeof kStringFunctions[0]);
}
