/*
 * Moves values between the Lua stack and engine types in both directions. The value readers take a
 * stack index, answer with a bool and write through an out pointer; types with fixed fields, such
 * as vectors, sizes and colours, share one reader driven by a table of forms. Generic values
 * recurse: a Lua table becomes a vector or a map whose entries go through the same converter, and
 * one refusal ends the whole conversion. When a form read refuses a value, the reason waits in a
 * per-thread string until it is taken for the error text. The pushers build new tables with raw
 * stores.
 */
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"

#include "engine/3d/MeshVertexData.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/FontDefinition.h"
#include "engine/renderer/GLProgram.h"
#include "engine/text/Font.h"

#include <lua.hpp>
#include <tolua++.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace {

// Positive indices count from the bottom and negative ones from the top: with 3 slots in use, 4
// and -4 are outside while 3 and -3 are not. Pseudo-indices are large negative numbers, so they
// count as outside too.
bool outOfStack(lua_State* L, int lo)
{
    return lo > 0 ? lo > lua_gettop(L) : -lo > lua_gettop(L);
}

// A relative index points at another slot after every push, so readers fix the table's index
// before pushing keys: with 5 slots in use, -1 becomes 5. The registry and the pseudo-indices
// below it do not move and are returned unchanged.
int absoluteIndex(lua_State* L, int lo)
{
    return lo > 0 || lo <= LUA_REGISTRYINDEX ? lo : lua_gettop(L) + lo + 1;
}

// A keyed field read as a number: nil gives the default, anything that is not
// a number (or numeric text) gives 0. Metatable-aware access.
double fieldNumber(lua_State* L, int table, const char* key, double def)
{
    lua_getfield(L, table, key);
    const double value = lua_isnil(L, -1) ? def : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

// The table index must be absolute, because the key is pushed before the table is read. An entry
// that is missing or not numeric gives 0.
double elementNumber(lua_State* L, int table, int index)
{
    lua_pushinteger(L, index);
    lua_gettable(L, table);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

std::int32_t clampToInt32(double value)
{
    return ge::wholeNumber(value, 0);
}

// NaN, zero and negative numbers give 0, and fractions are cut, so 3.9 gives 3. The upper limit is
// tested before the cast because casting a double that does not fit is undefined: 5e9 gives
// 4294967295.
std::uint32_t clampToUint32(double value)
{
    if (std::isnan(value) || value <= 0.0)
        return 0;
    const double truncated = std::trunc(value);
    if (truncated >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(truncated);
}

// Why the last table read refused its value, for the binding's error.
thread_local std::string t_problem;

// Returns false in every case, so a reader can record its reason and fail in one statement.
bool refuse(std::string problem)
{
    t_problem = std::move(problem);
    return false;
}

// The value types scripts write as tables. Keys are in field order, which is
// also the order of the array form ({w, h} for a Size); an array may leave
// off the fields from `least` on, which then take their defaults.
enum class Component {
    real,
    byte, // a whole number from 0 to 255
    unsigned32
};
// One row says how a type's table is read. The arrays have room for six entries, of which the
// first `fields` are used.
struct TableForm {
    const char* name;
    std::array<const char*, 6> keys;
    std::array<double, 6> defaults;
    int fields;
    // The shortest array that is accepted. Color4B has 4 fields and a least of 3, so {10, 20, 30}
    // is read with alpha 255.
    int least;
    Component component;
    // Applies to the keyed form; the array form is already held to its length by `least`.
    bool keysRequired; // every key must be there (no defaults)
};

// Defaults left out of a row are zero, so a missing key reads 0 unless the row says otherwise. The
// readers below find their row by its name and take the values by position, so the order of the
// keys must match the order in which they use them.
const TableForm kTableForms[] = {
    {"Vec2", {"x", "y"}, {}, 2, 2, Component::real, false},
    {"Vec3", {"x", "y", "z"}, {}, 3, 3, Component::real, false},
    {"Vec4", {"x", "y", "z", "w"}, {}, 4, 4, Component::real, false},
    {"Quaternion", {"x", "y", "z", "w"}, {}, 4, 4, Component::real, false},
    {"Size", {"width", "height"}, {}, 2, 2, Component::real, false},
    {"Rect", {"x", "y", "width", "height"}, {}, 4, 4, Component::real, false},
    {"Color3B", {"r", "g", "b"}, {}, 3, 3, Component::byte, false},
    {"Color4B", {"r", "g", "b", "a"}, {0, 0, 0, 255}, 4, 3, Component::byte, false},
    {"Color4F", {"r", "g", "b", "a"}, {}, 4, 4, Component::real, false},
    {"BlendFunc", {"src", "dst"}, {}, 2, 2, Component::unsigned32, false},
    {"TexParams", {"minFilter", "magFilter", "wrapS", "wrapT"}, {}, 4, 4, Component::unsigned32, false},
    {"AffineTransform", {"a", "b", "c", "d", "tx", "ty"}, {}, 6, 6, Component::real, true},
    {"PhysicsMaterial", {"density", "restitution", "friction"}, {}, 3, 3, Component::real, false},
};

// Gives null for a null name and for a name without a row; the comparison is case-sensitive.
const TableForm* tableForm(const char* name)
{
    if (name)
        for (const TableForm& form : kTableForms)
            if (std::strcmp(form.name, name) == 0)
                return &form;
    return nullptr;
}

// Stream output keeps the message short: 0.5 prints as 0.5, where std::to_string would give
// 0.500000.
std::string numberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A component as its field keeps it; byte fields refuse fractions, which
// mostly come from a 0..1 colour given where 0..255 is wanted, and values
// past a byte (a wrapped 300 would be a dark 44).
bool component(const TableForm& form, int field, double value, double* out)
{
    switch (form.component) {
    case Component::real: *out = value; return true;
    case Component::unsigned32: *out = clampToUint32(value); return true;
    case Component::byte:
        // The range test is written as a negation so that NaN, which fails every comparison, is
        // refused as well. 0.5 is refused with the hint about 0..1 colours, and 300 without it.
        if (!(value >= 0.0 && value <= 255.0) || std::trunc(value) != value)
            return refuse(std::string(form.name) + " field " + form.keys[field] + " is " + numberText(value) +
                          ": colour components are whole numbers from 0 to 255" +
                          (value > 0.0 && value < 1.0 ? " (a 0..1 colour times 255)" : ""));
        *out = value;
        return true;
    }
    return false;
}

// The one reader of every table form: keys when the table has any of them,
// else the array form in field order.
bool readTableForm(lua_State* L, int lo, const TableForm& form, double* out)
{
    // Clearing first keeps the reason of an earlier read from being reported for this one. A value
    // that is no table at all is refused without a reason.
    t_problem.clear();
    if (!L || outOfStack(L, lo) || !lua_istable(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    // A single known key makes the table keyed: {x = 1} read as a Vec2 gives x 1 and y 0, and
    // array entries beside it are ignored.
    bool keyed = false;
    for (int i = 0; i < form.fields && !keyed; ++i) {
        lua_getfield(L, table, form.keys[i]);
        keyed = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    // Without any known key, entry 1 decides. An empty table has neither, so it takes the keyed
    // path and gives the defaults: {} as a Size is 0 by 0, while a form that requires its keys
    // refuses it.
    lua_pushinteger(L, 1);
    lua_gettable(L, table);
    const bool positional = !keyed && !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!positional) {
        for (int i = 0; i < form.fields; ++i) {
            lua_getfield(L, table, form.keys[i]);
            // Anything but a number (or numeric text) reads 0.
            const bool missing = lua_isnil(L, -1);
            const double value = missing ? form.defaults[i] : lua_tonumber(L, -1);
            lua_pop(L, 1);
            if (missing && form.keysRequired)
                return refuse(std::string(form.name) + " needs the key " + form.keys[i]);
            // Fields before the refused one are already in `out` by now. The typed readers below
            // therefore read into a local array and build their result only after success.
            if (!component(form, i, value, &out[i]))
                return false;
        }
        return true;
    }
    // Both ends are checked, so {1, 2, 3} is refused as a Vec2 instead of losing its last entry.
    const size_t count = lua_objlen(L, table);
    if (count < static_cast<size_t>(form.least) || count > static_cast<size_t>(form.fields))
        return refuse("the array has " + std::to_string(count) + " entries");
    // Entries past the end of a short array take their defaults; the length check has made sure
    // that these are only fields from `least` on.
    for (int i = 0; i < form.fields; ++i) {
        if (static_cast<size_t>(i) >= count) {
            out[i] = form.defaults[i];
            continue;
        }
        lua_pushinteger(L, i + 1);
        lua_gettable(L, table);
        // The entry is examined before the pop, while its slot still holds it. The type name is a
        // constant string of Lua's, so it can be used in the message afterwards. Unlike the keyed
        // form, which reads a non-number as 0, the array form refuses it.
        const bool number = lua_isnumber(L, -1);
        const double value = lua_tonumber(L, -1);
        const char* type = luaL_typename(L, -1);
        lua_pop(L, 1);
        if (!number)
            return refuse("entry " + std::to_string(i + 1) + " (" + form.keys[i] + ") is a " + type);
        if (!component(form, i, value, &out[i]))
            return false;
    }
    return true;
}

// The fields of the named form, in field order.
using FormValues = std::array<double, 6>;
// The name must match a row of kTableForms exactly, because the row is used without a null test.
// The callers pass literals.
bool readForm(lua_State* L, int lo, const char* name, FormValues* values)
{
    return readTableForm(L, lo, *tableForm(name), values->data());
}

// Reads a number with Lua's conversion; numbers and numeric text only.
bool numberAt(lua_State* L, int lo, double* out)
{
    if (!L || !out || outOfStack(L, lo) || !lua_isnumber(L, lo))
        return false;
    *out = lua_tonumber(L, lo);
    return true;
}

bool tableAt(lua_State* L, int lo)
{
    return L && !outOfStack(L, lo) && lua_istable(L, lo);
}

// The text of a key or value without converting the slot in place (so a
// table walk is never disturbed).
std::string textAt(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING) {
        // Taking the length from Lua keeps text with embedded zero bytes whole.
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    // lua_tolstring rewrites a number slot as a string, and lua_next would lose its place if that
    // slot were the current key. Here only the copy changes. Types that have no text form give
    // null and so an empty result.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return result;
}

bool isTextOrNumber(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// What the Lua value on top converts to: a Value, nothing (a function, a
// userdata), or a refusal that fails the whole conversion (a table that
// holds itself or nests too deep for the stack).
enum class Read {
    value,
    none,
    refused
};
// Declared ahead because the two call each other: the map walk converts each value with
// valueOfTop, which comes back to the walk for a nested table.
Read valueOfTop(lua_State* L, ge::Value* out);

// The walk behind both value maps; keyOf turns a key's text into the map's key type. Entries are
// added to what `ret` already holds, replacing equal keys. Keys that are neither text nor numbers
// are skipped, as are values with no engine form.
template <class Map, class KeyOf>
bool readValueMap(lua_State* L, int lo, Map* ret, KeyOf keyOf)
{
    if (!tableAt(L, lo) || !ret)
        return false;
    const int table = absoluteIndex(L, lo);
    // A nil key starts the walk. Each lua_next takes the previous key and pushes the next key and
    // value, so the loop pops the value and leaves the key in place.
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (isTextOrNumber(L, -2)) {
            ge::Value value;
            const Read read = valueOfTop(L, &value);
            if (read == Read::refused) {
                // The walk stops early here, so the key has to be popped along with the value to
                // leave the stack as it was.
                lua_pop(L, 2);
                return false;
            }
            if (read == Read::value)
                (*ret)[keyOf(textAt(L, -2))] = value;
        }
        lua_pop(L, 1);
    }
    return true;
}

// Leaves the value on the stack for the caller to pop and writes `out` only when it returns
// Read::value.
Read valueOfTop(lua_State* L, ge::Value* out)
{
    switch (lua_type(L, -1)) {
    case LUA_TTABLE: {
        // A refusal ends every level above at once, so a table that holds
        // itself under several keys costs one descent, not one per path.
        const ge::DepthGuard depth("script table to value");
        // Every level of nesting keeps its keys and values on the Lua stack while it goes deeper,
        // and Lua guarantees a C function only a limited number of free slots, so room is asked
        // for at each level.
        if (!depth || !lua_checkstack(L, 8))
            return Read::refused;
        // Entry 1 decides the shape. {10, 20, x = 5} becomes a vector of 10 and 20 and x is
        // dropped; {[2] = "b"} becomes a map with the key "2"; an empty table becomes an empty
        // map.
        lua_pushinteger(L, 1);
        lua_gettable(L, -2);
        const bool isArray = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (isArray) {
            ge::ValueVector vector;
            if (!lua_to_value_vector(L, -1, &vector))
                return Read::refused;
            *out = ge::Value(std::move(vector));
        } else {
            ge::ValueMap map;
            if (!lua_to_value_map(L, -1, &map))
                return Read::refused;
            *out = ge::Value(std::move(map));
        }
        return Read::value;
    }
    case LUA_TSTRING: *out = ge::Value(textAt(L, -1)); return Read::value;
    case LUA_TBOOLEAN: *out = ge::Value(lua_toboolean(L, -1) != 0); return Read::value;
    // Numbers become doubles even when they are whole, so 3 arrives as 3.0.
    case LUA_TNUMBER: *out = ge::Value(static_cast<double>(lua_tonumber(L, -1))); return Read::value;
    default: return Read::none;
    }
}

// Keyed tables are made empty and filled with raw stores.
void setNumber(lua_State* L, const char* key, double value)
{
    // The table must be on top when this is called; after the key and the value are pushed it sits
    // at -3. The two setters below rely on the same layout.
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

void setString(lua_State* L, const char* key, const std::string& value)
{
    lua_pushstring(L, key);
    lua_pushlstring(L, value.data(), value.size());
    lua_rawset(L, -3);
}

void setBoolean(lua_State* L, const char* key, bool value)
{
    lua_pushstring(L, key);
    lua_pushboolean(L, value);
    lua_rawset(L, -3);
}

// Leaves one new table on top of the stack, with room reserved for its fields. Further fields can
// be added with the setters while it stays there.
void pushNumbers(lua_State* L, std::initializer_list<std::pair<const char*, double>> fields)
{
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const auto& field : fields)
        setNumber(L, field.first, field.second);
}

// The loop behind most of the array readers. The callback finds each entry on top of the stack and
// must leave it there, since the pop happens here. Entries are appended to what `ret` already
// holds, and those added before a refusal stay in it.
template <class T, class Read>
bool readArray(lua_State* L, int lo, std::vector<T>* ret, Read read)
{
    if (!L || !ret || outOfStack(L, lo) || !lua_istable(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    const size_t length = lua_objlen(L, table);
    for (size_t i = 1; i <= length; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i));
        lua_gettable(L, table);
        const bool kept = read(ret); // false: the whole array is refused
        lua_pop(L, 1);
        if (!kept)
            return false;
    }
    return true;
}

} // namespace

// ---- scalars

bool lua_to_boolean(lua_State* L, int lo, bool* outValue, const char*)
{
    if (!L || !outValue || outOfStack(L, lo))
        return false;
    // Nil reads as false, but numbers and strings are refused, although Lua's own truth test would
    // take them as true.
    if (!lua_isnil(L, lo) && !lua_isboolean(L, lo))
        return false;
    *outValue = lua_toboolean(L, lo) != 0;
    return true;
}

bool lua_to_number(lua_State* L, int lo, double* outValue, const char*)
{
    return numberAt(L, lo, outValue);
}

bool lua_to_int32(lua_State* L, int lo, std::int32_t* outValue, const char*)
{
    double value = 0;
    if (!numberAt(L, lo, &value))
        return false;
    // A number that truncates to 2147483648 is the bit pattern with only the top bit set, written
    // as a positive number, so it becomes the smallest int32 and keeps its bits. Other values go
    // through the ordinary int32 conversion.
    const std::uint32_t unsignedValue = clampToUint32(value);
    *outValue = unsignedValue == 2147483648u ? std::numeric_limits<std::int32_t>::min() : clampToInt32(value);
    return true;
}

bool lua_to_uint32(lua_State* L, int lo, std::uint32_t* outValue, const char*)
{
    double value = 0;
    if (!numberAt(L, lo, &value))
        return false;
    *outValue = clampToUint32(value);
    return true;
}

// Keeps the low 16 bits of the int32 value instead of limiting it to the range: 65537 gives 1 and
// -1 gives 65535.
bool lua_to_uint16(lua_State* L, int lo, std::uint16_t* outValue, const char*)
{
    double value = 0;
    if (!numberAt(L, lo, &value))
        return false;
    *outValue = static_cast<std::uint16_t>(static_cast<std::uint32_t>(clampToInt32(value)) & 0xFFFFu);
    return true;
}

bool lua_to_ushort(lua_State* L, int lo, unsigned short* outValue, const char* funcName)
{
    return lua_to_uint16(L, lo, outValue, funcName);
}

bool lua_to_long(lua_State* L, int lo, long* outValue, const char*)
{
    double value = 0;
    if (!numberAt(L, lo, &value))
        return false;
    // The limits are 2 to the power 63, the closest double to the largest 64-bit long. Casting a
    // value at or beyond what a long can hold is undefined, so the ends and NaN are dealt with
    // before the cast.
    if (std::isnan(value))
        *outValue = 0;
    else if (value >= 9.2233720368547758e18)
        *outValue = std::numeric_limits<long>::max();
    else if (value <= -9.2233720368547758e18)
        *outValue = std::numeric_limits<long>::min();
    else
        *outValue = static_cast<long>(std::trunc(value));
    return true;
}

bool lua_to_ssize(lua_State* L, int lo, long* outValue, const char* funcName)
{
    return lua_to_long(L, lo, outValue, funcName);
}

bool lua_to_ulong(lua_State* L, int lo, unsigned long* outValue, const char*)
{
    double value = 0;
    if (!numberAt(L, lo, &value))
        return false;
    // Negative numbers give 0 instead of wrapping round to a huge value. The upper limit is 2 to
    // the power 64, tested before the cast for the same reason as in lua_to_long.
    if (std::isnan(value) || value <= 0)
        *outValue = 0;
    else if (value >= 1.8446744073709552e19)
        *outValue = std::numeric_limits<unsigned long>::max();
    else
        *outValue = static_cast<unsigned long>(std::trunc(value));
    return true;
}

bool lua_to_std_string(lua_State* L, int lo, std::string* outValue, const char*)
{
    if (!L || !outValue || outOfStack(L, lo))
        return false;
    // Nil succeeds and empties the string, so a script can pass nil for no text.
    if (lua_isnil(L, lo)) {
        outValue->clear();
        return true;
    }
    if (!isTextOrNumber(L, lo))
        return false;
    size_t length = 0;
    // Unlike textAt, this converts a number in the argument's own slot, which holds a string
    // afterwards.
    const char* text = lua_tolstring(L, lo, &length);
    outValue->assign(text, length);
    return true;
}

// ---- keyed tables

bool lua_to_vec2(lua_State* L, int lo, ge::Vec2* outValue, const char*)
{
    // As in the other form readers here, the values land in a local array first, so the caller's
    // object is left alone when the table is refused.
    FormValues v;
    if (!outValue || !readForm(L, lo, "Vec2", &v))
        return false;
    *outValue = ge::Vec2(float(v[0]), float(v[1]));
    return true;
}

bool lua_to_vec3(lua_State* L, int lo, ge::Vec3* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Vec3", &v))
        return false;
    *outValue = ge::Vec3(float(v[0]), float(v[1]), float(v[2]));
    return true;
}

bool lua_to_vec4(lua_State* L, int lo, ge::Vec4* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Vec4", &v))
        return false;
    *outValue = ge::Vec4(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
    return true;
}

bool lua_to_quaternion(lua_State* L, int lo, ge::Quaternion* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Quaternion", &v))
        return false;
    outValue->x = float(v[0]);
    outValue->y = float(v[1]);
    outValue->z = float(v[2]);
    outValue->w = float(v[3]);
    return true;
}

bool lua_to_size(lua_State* L, int lo, ge::Size* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Size", &v))
        return false;
    *outValue = ge::Size(float(v[0]), float(v[1]));
    return true;
}

bool lua_to_rect(lua_State* L, int lo, ge::Rect* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Rect", &v))
        return false;
    *outValue = ge::Rect(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
    return true;
}

// The byte form has already refused fractions and anything outside 0 to 255, so the casts cannot
// wrap or cut a value.
bool lua_to_color3b(lua_State* L, int lo, ge::Color3B* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Color3B", &v))
        return false;
    *outValue = ge::Color3B(std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]));
    return true;
}

// Alpha may be left out in both forms: {r = 255, g = 0, b = 0} and {255, 0, 0} both give an opaque
// red, because the form's default for alpha is 255.
bool lua_to_color4b(lua_State* L, int lo, ge::Color4B* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Color4B", &v))
        return false;
    *outValue = ge::Color4B(std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]), std::uint8_t(v[3]));
    return true;
}

// Components are taken as they are, with no range check. Alpha has no opaque default here: a keyed
// table without "a" gets 0, and an array of three is refused.
bool lua_to_color4f(lua_State* L, int lo, ge::Color4F* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "Color4F", &v))
        return false;
    *outValue = ge::Color4F(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
    return true;
}

// The form's components are already limited to 32 unsigned bits, so the casts are exact; a
// negative factor has become 0.
bool lua_to_blend_func(lua_State* L, int lo, ge::BlendFunc* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "BlendFunc", &v))
        return false;
    outValue->src = std::uint32_t(v[0]);
    outValue->dst = std::uint32_t(v[1]);
    return true;
}

bool lua_to_tex_params(lua_State* L, int lo, ge::Texture2D::TexParams* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "TexParams", &v))
        return false;
    outValue->minFilter = std::uint32_t(v[0]);
    outValue->magFilter = std::uint32_t(v[1]);
    outValue->wrapS = std::uint32_t(v[2]);
    outValue->wrapT = std::uint32_t(v[3]);
    return true;
}

// The one form without defaults: all six keys must be present, or the array must hold exactly six
// numbers.
bool lua_to_affine_transform(lua_State* L, int lo, ge::AffineTransform* outValue, const char*)
{
    FormValues v;
    if (!outValue || !readForm(L, lo, "AffineTransform", &v))
        return false;
    *outValue = {float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])};
    return true;
}

// Gives other bindings the form reader by name. `outValues` needs room for all the fields of the
// form, up to six, and may be partly written when the read is refused. An unknown form name fails.
bool lua_to_table_form(lua_State* L, int lo, const char* form, double* outValues)
{
    const TableForm* found = tableForm(form);
    return found && outValues && readTableForm(L, lo, *found, outValues);
}

// Describes a form for error messages, with the fields that an array may omit in brackets. Color4B
// gives "Color4B {r, g, b[, a]} (keys, or an array in that order; whole numbers 0 to 255)". A name
// without a form is returned unchanged, and null gives an empty text.
std::string lua_table_form_text(const char* form)
{
    const TableForm* found = tableForm(form);
    if (!found)
        return form ? form : "";
    std::string text = std::string(found->name) + " {";
    for (int i = 0; i < found->fields; ++i)
        text += std::string(i ? (i == found->least ? "[, " : ", ") : "") + found->keys[i];
    // One bracket was opened at field `least`, and one is closed for each optional field. No row
    // has more than one optional field, so the two match; a row with more would need the loop
    // changed as well.
    text += std::string(found->fields - found->least, ']') + "} (keys, or an array in that order";
    if (found->component == Component::byte)
        text += "; whole numbers 0 to 255";
    return text + ")";
}

// Taking the reason also empties it, so the same problem is not reported twice.
std::string lua_take_conversion_problem()
{
    return std::exchange(t_problem, std::string());
}

// Replaces any reason already waiting on this thread. The next form read clears it, so it must be
// taken before another table is converted.
void lua_note_conversion_problem(std::string problem)
{
    refuse(std::move(problem));
}

// Needs exactly 16 entries and copies them in the order of the matrix's own array, without
// transposing; push_mat4_to_lua writes the same order. An entry that is not a number reads 0.
bool lua_to_mat4(lua_State* L, int lo, ge::Mat4* outValue, const char*)
{
    if (!outValue || !tableAt(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    if (lua_objlen(L, table) != 16)
        return false;
    for (int i = 0; i < 16; ++i)
        outValue->m[i] = static_cast<float>(elementNumber(L, table, i + 1));
    return true;
}

// Fails only when there is no table. The fields are read one by one with the results of the nested
// readers ignored, so a malformed fill colour leaves the white set here.
bool lua_to_font_definition(lua_State* L, int lo, ge::FontDefinition* outValue, const char*)
{
    if (!outValue || !tableAt(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    outValue->_shadow._shadowEnabled = false;
    outValue->_stroke._strokeEnabled = false;
    outValue->_fontFillColor = ge::Color3B(255, 255, 255);

    // Passes the field's absolute slot to the reader, because nested calls push more values above
    // it. Nil fields are skipped, which keeps whatever was set before. Nested calls still look
    // their key up in the outer table, so "shadowOffset" sits beside "shadowEnabled" and not
    // inside it.
    auto withField = [&](const char* key, auto&& read) {
        lua_getfield(L, table, key);
        if (!lua_isnil(L, -1))
            read(lua_gettop(L));
        lua_pop(L, 1);
    };
    lua_getfield(L, table, "fontName");
    outValue->_fontName = isTextOrNumber(L, -1) ? textAt(L, -1) : std::string();
    lua_pop(L, 1);
    // The size is 32 only when the key is absent; a value that is not numeric gives 0.
    outValue->_fontSize = clampToInt32(fieldNumber(L, table, "fontSize", 32));
    outValue->_alignment = clampToInt32(fieldNumber(L, table, "fontAlignmentH", 0));
    outValue->_vertAlignment = clampToInt32(fieldNumber(L, table, "fontAlignmentV", 0));
    withField("fontFillColor", [&](int at) { lua_to_color3b(L, at, &outValue->_fontFillColor); });
    withField("fontDimensions", [&](int at) { lua_to_size(L, at, &outValue->_dimensions); });
    withField("shadowEnabled", [&](int at) {
        bool enabled = false;
        lua_to_boolean(L, at, &enabled);
        outValue->_shadow._shadowEnabled = enabled;
        // The defaults go in before the optional fields, which then overwrite them. The three
        // fields below are read whenever "shadowEnabled" is present, even if it is false.
        if (enabled) {
            outValue->_shadow._shadowOffset = ge::Size(5, 5);
            outValue->_shadow._shadowBlur = 1;
            outValue->_shadow._shadowOpacity = 1;
        }
        withField("shadowOffset", [&](int value) { lua_to_size(L, value, &outValue->_shadow._shadowOffset); });
        withField("shadowBlur", [&](int value) { outValue->_shadow._shadowBlur = float(lua_tonumber(L, value)); });
        withField("shadowOpacity",
                  [&](int value) { outValue->_shadow._shadowOpacity = float(lua_tonumber(L, value)); });
    });
    withField("strokeEnabled", [&](int at) {
        bool enabled = false;
        lua_to_boolean(L, at, &enabled);
        outValue->_stroke._strokeEnabled = enabled;
        // Unlike the shadow, a disabled stroke stops here, so its colour and size in the table are
        // ignored.
        if (!enabled)
            return;
        outValue->_stroke._strokeSize = 1;
        outValue->_stroke._strokeColor = ge::Color3B(0, 0, 255);
        withField("strokeColor", [&](int value) { lua_to_color3b(L, value, &outValue->_stroke._strokeColor); });
        withField("strokeSize", [&](int value) { outValue->_stroke._strokeSize = float(lua_tonumber(L, value)); });
    });
    return true;
}

// Each field read here is assigned even when its key is missing or of the wrong type, so only a
// value that is no table makes the conversion fail.
bool lua_to_ttf_config(lua_State* L, int lo, ge::TTFConfig* outValue, const char*)
{
    if (!outValue || !tableAt(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    // Each call leaves the field's value on the stack, and the lua_pop after its use has to match
    // it.
    auto field = [L, table](const char* key) {
        lua_getfield(L, table, key);
        return lua_gettop(L);
    };
    field("fontFilePath");
    outValue->fontFilePath = isTextOrNumber(L, -1) ? textAt(L, -1) : std::string();
    lua_pop(L, 1);
    field("fontSize");
    // The size passes through an integer, so a fractional font size does not keep its fraction.
    outValue->fontSize = lua_isnumber(L, -1) ? static_cast<float>(lua_tointeger(L, -1)) : 0.0f;
    lua_pop(L, 1);
    field("glyphs");
    outValue->glyphs = static_cast<ge::GlyphSet>(lua_isnumber(L, -1) ? lua_tointeger(L, -1) : 1);
    lua_pop(L, 1);
    field("customGlyphs");
    // customGlyphs is a bare character pointer, so its text must outlive both this call and the
    // Lua string. The static set holds each distinct text once, and its nodes do not move on later
    // inserts, so pointers given out earlier stay valid. Entries are kept until the program ends.
    static std::set<std::string> keptGlyphs;
    const std::string glyphs = isTextOrNumber(L, -1) ? textAt(L, -1) : std::string();
    outValue->customGlyphs = keptGlyphs.insert(glyphs).first->c_str();
    lua_pop(L, 1);
    field("distanceFieldEnabled");
    outValue->distanceFieldEnabled = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    lua_pop(L, 1);
    field("outlineSize");
    outValue->outlineSize = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 1);
    return true;
}

// ---- arrays and containers

bool lua_to_vec2_array(lua_State* L, int lo, ge::Vec2** points, int* numPoints, const char*)
{
    if (!points || !numPoints || !tableAt(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    const size_t length = lua_objlen(L, table);
    // An empty table succeeds without writing either output, so the caller must set both before
    // the call.
    if (length == 0)
        return true;
    // Keeps both the count and the array's size in bytes within an int.
    if (length > static_cast<size_t>(std::numeric_limits<int>::max() / sizeof(ge::Vec2)))
        return false;
    // Passes to the caller on success, who must free it with delete[]. With nothrow, a failed
    // allocation becomes a refusal instead of an exception.
    auto* array = new (std::nothrow) ge::Vec2[length];
    if (!array)
        return false;
    for (size_t i = 0; i < length; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_gettable(L, table);
        const bool ok = lua_istable(L, -1) && lua_to_vec2(L, -1, &array[i]);
        lua_pop(L, 1);
        // One bad entry refuses the whole array; the memory is freed here because the outputs have
        // not been set yet.
        if (!ok) {
            delete[] array;
            return false;
        }
    }
    *points = array;
    *numPoints = static_cast<int>(length);
    return true;
}

// Entries that are neither text nor numbers are skipped, which moves later ones forward: {"a",
// true, "b"} gives "a" and "b".
bool lua_to_string_vector(lua_State* L, int lo, std::vector<std::string>* ret, const char*)
{
    return readArray(L, lo, ret, [L](std::vector<std::string>* out) {
        if (isTextOrNumber(L, -1))
            out->push_back(textAt(L, -1));
        return true;
    });
}

// Numeric text counts as a number and anything else is skipped: {1, "2", "x"} gives 1 and 2.
bool lua_to_int_vector(lua_State* L, int lo, std::vector<int>* ret, const char*)
{
    return readArray(L, lo, ret, [L](std::vector<int>* out) {
        if (lua_isnumber(L, -1))
            out->push_back(clampToInt32(lua_tonumber(L, -1)));
        return true;
    });
}

bool lua_to_float_vector(lua_State* L, int lo, std::vector<float>* ret, const char*)
{
    return readArray(L, lo, ret, [L](std::vector<float>* out) {
        if (lua_isnumber(L, -1))
            out->push_back(static_cast<float>(lua_tonumber(L, -1)));
        return true;
    });
}

bool lua_to_vec3_vector(lua_State* L, int lo, std::vector<ge::Vec3>* ret, const char*)
{
    return readArray(L, lo, ret, [L](std::vector<ge::Vec3>* out) {
        // Non-tables are skipped; a table that is no Vec3 refuses the array.
        ge::Vec3 value;
        if (!lua_istable(L, -1))
            return true;
        if (!lua_to_vec3(L, -1, &value))
            return false;
        out->push_back(value);
        return true;
    });
}

// Both key and value must be text or a number, otherwise the pair is skipped: {[1] = "a", b =
// true} gives only "1" with "a". What the map already holds stays unless a key is the same.
bool lua_to_string_map(lua_State* L, int lo, std::map<std::string, std::string>* ret, const char*)
{
    if (!ret || !tableAt(L, lo))
        return false;
    const int table = absoluteIndex(L, lo);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (isTextOrNumber(L, -2) && isTextOrNumber(L, -1))
            (*ret)[textAt(L, -2)] = textAt(L, -1);
        lua_pop(L, 1);
    }
    return true;
}

bool lua_to_value(lua_State* L, int lo, ge::Value* ret, const char*)
{
    if (!L || !ret)
        return false;
    // A missing argument succeeds and leaves `ret` as the caller set it. So do nil and a function,
    // which have no engine value; only a refused table fails.
    if (outOfStack(L, lo))
        return true;
    // valueOfTop works on the top slot, so the argument is copied there, which also lets `lo` be a
    // relative index.
    lua_pushvalue(L, lo);
    ge::Value value;
    const Read read = valueOfTop(L, &value);
    if (read == Read::value)
        *ret = std::move(value);
    lua_pop(L, 1);
    return read != Read::refused;
}

// Entries without an engine value are left out, so later ones move forward. A refused entry
// refuses the whole vector, and through valueOfTop every table around it.
bool lua_to_value_vector(lua_State* L, int lo, ge::ValueVector* ret, const char*)
{
    return readArray(L, lo, ret, [L](ge::ValueVector* out) {
        ge::Value value;
        const Read read = valueOfTop(L, &value);
        if (read == Read::value)
            out->push_back(std::move(value));
        return read != Read::refused;
    });
}

bool lua_to_value_map(lua_State* L, int lo, ge::ValueMap* ret, const char*)
{
    return readValueMap(L, lo, ret, [](const std::string& key) { return key; });
}

// Keys pass through their text, so the number 12 and the text "12" name the same entry. Text that
// does not start with a number gives the key 0.
bool lua_to_value_map_int_key(lua_State* L, int lo, ge::ValueMapIntKey* ret, const char*)
{
    return readValueMap(L, lo, ret, [](const std::string& key) { return std::atoi(key.c_str()); });
}

bool lua_variadic_to_value_vector(lua_State* L, int argc, ge::ValueVector* ret)
{
    if (!L || !ret || argc <= 0)
        return false;
    // The arguments start at slot 2 and argc leaves out the first slot: with argc 3, slots 2 to 4
    // are read. Values with no engine form are skipped, so the vector can be shorter than argc.
    for (int i = 2; i <= argc + 1; ++i) {
        lua_pushvalue(L, i);
        ge::Value value;
        const Read read = valueOfTop(L, &value);
        if (read == Read::value)
            ret->push_back(std::move(value));
        lua_pop(L, 1);
        if (read == Read::refused)
            return false;
    }
    return true;
}

// ---- objects

bool lua_is_usertype_or_nil(lua_State* L, int lo, const char* type, int optional)
{
    if (!L)
        return false;
    // An argument that was not passed is accepted only when it is optional, while an explicit nil
    // passes in either case.
    if (outOfStack(L, lo))
        return optional != 0;
    if (lua_isnil(L, lo))
        return true;
    tolua_Error error;
    // tolua++ pushes while it tests: it needs an absolute index.
    return tolua_isusertype(L, absoluteIndex(L, lo), type, 0, &error) != 0;
}

// Does not look at the object's class; lua_is_usertype_or_nil is the test for that. Nil gives a
// null pointer.
void* lua_to_native_object(lua_State* L, int lo)
{
    return lua_isnil(L, lo) ? nullptr : tolua_tousertype(L, lo, nullptr);
}

// Prefers the Lua class recorded for the type id name and falls back on `type` when there is none,
// so an object can appear in Lua as a more specific class than the caller named.
void push_native_usertype(lua_State* L, void* object, const char* typeIdName, const char* type)
{
    const auto found = lua_type_by_type_id.find(typeIdName);
    const char* name = found != lua_type_by_type_id.end() ? found->second.c_str() : type;
    // The name is used only if it has a metatable. Otherwise nil is pushed, so the stack grows by
    // one value either way.
    luaL_getmetatable(L, name);
    const bool registered = lua_istable(L, -1);
    lua_pop(L, 1);
    if (registered)
        tolua_pushusertype(L, object, name);
    else
        lua_pushnil(L);
}

// ---- pushers

void push_vec2_to_lua(lua_State* L, const ge::Vec2& value)
{
    // With a null state nothing is pushed; otherwise exactly one table is left on the stack, under
    // the keys that the matching form reads. The other fixed-field pushers below work in the same
    // way.
    if (L)
        pushNumbers(L, {{"x", value.x}, {"y", value.y}});
}

void push_vec3_to_lua(lua_State* L, const ge::Vec3& value)
{
    if (L)
        pushNumbers(L, {{"x", value.x}, {"y", value.y}, {"z", value.z}});
}

void push_vec4_to_lua(lua_State* L, const ge::Vec4& value)
{
    if (L)
        pushNumbers(L, {{"x", value.x}, {"y", value.y}, {"z", value.z}, {"w", value.w}});
}

void push_quaternion_to_lua(lua_State* L, const ge::Quaternion& value)
{
    if (L)
        pushNumbers(L, {{"x", value.x}, {"y", value.y}, {"z", value.z}, {"w", value.w}});
}

void push_size_to_lua(lua_State* L, const ge::Size& value)
{
    if (L)
        pushNumbers(L, {{"width", value.width}, {"height", value.height}});
}

// Flattens the origin and the size into one table of four keys, which is how the Rect form reads
// them back.
void push_rect_to_lua(lua_State* L, const ge::Rect& value)
{
    if (L)
        pushNumbers(
            L,
            {{"x", value.origin.x}, {"y", value.origin.y}, {"width", value.size.width}, {"height", value.size.height}});
}

void push_color3b_to_lua(lua_State* L, const ge::Color3B& value)
{
    if (L)
        pushNumbers(L, {{"r", value.r}, {"g", value.g}, {"b", value.b}});
}

void push_color4b_to_lua(lua_State* L, const ge::Color4B& value)
{
    if (L)
        pushNumbers(L, {{"r", value.r}, {"g", value.g}, {"b", value.b}, {"a", value.a}});
}

void push_color4f_to_lua(lua_State* L, const ge::Color4F& value)
{
    if (L)
        pushNumbers(L, {{"r", value.r}, {"g", value.g}, {"b", value.b}, {"a", value.a}});
}

// Writes all six keys, which the reader needs since this form has no defaults.
void push_affine_transform_to_lua(lua_State* L, const ge::AffineTransform& value)
{
    if (L)
        pushNumbers(
            L, {{"a", value.a}, {"b", value.b}, {"c", value.c}, {"d", value.d}, {"tx", value.tx}, {"ty", value.ty}});
}

void push_blend_func_to_lua(lua_State* L, const ge::BlendFunc& value)
{
    if (L)
        pushNumbers(L, {{"src", value.src}, {"dst", value.dst}});
}

void push_mat4_to_lua(lua_State* L, const ge::Mat4& value)
{
    if (!L)
        return;
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i) {
        lua_pushnumber(L, value.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

// Writes the flat layout that lua_to_font_definition reads, with shadow and stroke fields beside
// the others. They are written even when the effect is off, so a script can see the stored values.
void push_font_definition_to_lua(lua_State* L, const ge::FontDefinition& value)
{
    if (!L)
        return;
    lua_newtable(L);
    setString(L, "fontName", value._fontName);
    setNumber(L, "fontSize", value._fontSize);
    setNumber(L, "fontAlignmentH", value._alignment);
    setNumber(L, "fontAlignmentV", value._vertAlignment);
    // For a nested table the key goes on first and the pusher adds the table above it, which puts
    // the outer table at -3 for the raw store. The other nested fields follow the same order.
    lua_pushstring(L, "fontFillColor");
    push_color3b_to_lua(L, value._fontFillColor);
    lua_rawset(L, -3);
    lua_pushstring(L, "fontDimensions");
    push_size_to_lua(L, value._dimensions);
    lua_rawset(L, -3);
    setBoolean(L, "shadowEnabled", value._shadow._shadowEnabled);
    lua_pushstring(L, "shadowOffset");
    push_size_to_lua(L, value._shadow._shadowOffset);
    lua_rawset(L, -3);
    setNumber(L, "shadowBlur", value._shadow._shadowBlur);
    setNumber(L, "shadowOpacity", value._shadow._shadowOpacity);
    setBoolean(L, "strokeEnabled", value._stroke._strokeEnabled);
    lua_pushstring(L, "strokeColor");
    push_color3b_to_lua(L, value._stroke._strokeColor);
    lua_rawset(L, -3);
    setNumber(L, "strokeSize", value._stroke._strokeSize);
}

void push_ttf_config_to_lua(lua_State* L, const ge::TTFConfig& value)
{
    if (!L)
        return;
    lua_newtable(L);
    setString(L, "fontFilePath", value.fontFilePath);
    setNumber(L, "fontSize", value.fontSize);
    setNumber(L, "glyphs", static_cast<int>(value.glyphs));
    // A null pointer becomes empty text, because the setter takes a std::string, which cannot be
    // built from null.
    setString(L, "customGlyphs", value.customGlyphs ? value.customGlyphs : "");
    setBoolean(L, "distanceFieldEnabled", value.distanceFieldEnabled);
    setNumber(L, "outlineSize", value.outlineSize);
}

void push_uniform_to_lua(lua_State* L, const ge::Uniform& value)
{
    if (!L)
        return;
    pushNumbers(L, {{"location", value.location}, {"size", value.size}, {"type", value.type}});
    // The name is text and cannot go through pushNumbers, so it is added while the new table is
    // still on top.
    setString(L, "name", value.name);
}

void push_vertex_attrib_to_lua(lua_State* L, const ge::VertexAttrib& value)
{
    if (!L)
        return;
    pushNumbers(L, {{"index", value.index}, {"size", value.size}, {"type", value.type}});
    setString(L, "name", value.name);
}

// The Lua keys differ from the field names here: the attribute is stored as "vertexAttrib" and its
// size in bytes as "attribSizeBytes".
void push_mesh_vertex_attrib_to_lua(lua_State* L, const ge::MeshVertexAttrib& value)
{
    if (L)
        pushNumbers(L, {{"size", value.size},
                        {"type", value.type},
                        {"vertexAttrib", value.attribute},
                        {"attribSizeBytes", value.sizeInBytes}});
}

void push_vec2_array_to_lua(lua_State* L, const ge::Vec2* points, int count)
{
    if (!L)
        return;
    lua_newtable(L);
    // Null points or a count of 0 or less give an empty table. Lua arrays start at 1, so point 0
    // goes to entry 1.
    for (int i = 0; points && i < count; ++i) {
        push_vec2_to_lua(L, points[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

void push_vec3_vector_to_lua(lua_State* L, const std::vector<ge::Vec3>& value)
{
    if (!L)
        return;
    lua_newtable(L);
    int index = 1;
    for (const ge::Vec3& point : value) {
        push_vec3_to_lua(L, point);
        lua_rawseti(L, -2, index++);
    }
}

void push_string_vector_to_lua(lua_State* L, const std::vector<std::string>& value)
{
    if (!L)
        return;
    lua_newtable(L);
    int index = 1;
    for (const std::string& text : value) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, index++);
    }
}

// Floats widen to Lua's doubles, so 0.1f shows up in a script as about 0.100000001.
void push_float_vector_to_lua(lua_State* L, const std::vector<float>& value)
{
    if (!L)
        return;
    lua_newtable(L);
    int index = 1;
    for (float number : value) {
        lua_pushnumber(L, number);
        lua_rawseti(L, -2, index++);
    }
}

namespace {
// Names the types for which push_value_to_lua pushes nothing. The containers must skip these,
// since a store without its value on top would take the wrong slots. A type added to the switch
// there has to be dropped here, and one left to its default has to be listed.
bool pushable(const ge::Value& value)
{
    const auto type = value.getType();
    return type != ge::Value::Type::NONE && type != ge::Value::Type::BYTE && type != ge::Value::Type::UNSIGNED;
}
} // namespace

// Calls the container pushers for nested values, and they call this for each element, so nested
// containers become nested tables.
void push_value_to_lua(lua_State* L, const ge::Value& value)
{
    if (!L)
        return;
    switch (value.getType()) {
    case ge::Value::Type::INTEGER: lua_pushnumber(L, value.asInt()); break;
    case ge::Value::Type::FLOAT:
    case ge::Value::Type::DOUBLE: lua_pushnumber(L, value.asDouble()); break;
    case ge::Value::Type::BOOLEAN: lua_pushboolean(L, value.asBool()); break;
    case ge::Value::Type::STRING: {
        const std::string text = value.asString();
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case ge::Value::Type::VECTOR: push_value_vector_to_lua(L, value.asValueVector()); break;
    case ge::Value::Type::MAP: push_value_map_to_lua(L, value.asValueMap()); break;
    case ge::Value::Type::INT_KEY_MAP: push_value_map_int_key_to_lua(L, value.asIntKeyMap()); break;
    default: break;
    }
}

// The index moves on only for elements that are pushed, so the Lua array has no holes: if the
// second of three elements is skipped, the third becomes entry 2.
void push_value_vector_to_lua(lua_State* L, const ge::ValueVector& value)
{
    if (!L)
        return;
    lua_newtable(L);
    int index = 1;
    for (const ge::Value& element : value) {
        if (!pushable(element))
            continue;
        push_value_to_lua(L, element);
        lua_rawseti(L, -2, index++);
    }
}

void push_value_map_to_lua(lua_State* L, const ge::ValueMap& value)
{
    if (!L)
        return;
    lua_newtable(L);
    for (const auto& entry : value) {
        if (!pushable(entry.second))
            continue;
        // The key is pushed before its value, as lua_rawset expects, and with its length so that
        // embedded zero bytes survive.
        lua_pushlstring(L, entry.first.data(), entry.first.size());
        push_value_to_lua(L, entry.second);
        lua_rawset(L, -3);
    }
}

// Keys are written as text, so a script finds the entry for 5 under "5" and not under the number
// 5. lua_to_value_map_int_key turns such text back into an integer.
void push_value_map_int_key_to_lua(lua_State* L, const ge::ValueMapIntKey& value)
{
    if (!L)
        return;
    lua_newtable(L);
    for (const auto& entry : value) {
        if (!pushable(entry.second))
            continue;
        std::ostringstream key;
        key << entry.first;
        lua_pushstring(L, key.str().c_str());
        push_value_to_lua(L, entry.second);
        lua_rawset(L, -3);
    }
}
