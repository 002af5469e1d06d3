/*
 * Checks the arguments of chosen camera, light and 3D shape functions against a table of bounds
 * before the real binding runs. register_argument_rules wraps each listed function once and hands
 * checked a pointer to that function's first rule. On a call, checked walks the neighbouring rules
 * of the same function, asks refusal about each, and either raises a Lua error at the first breach
 * or passes the call on. The walk depends on a function's rules standing next to each other in the
 * table.
 */
#include "engine/scripting/lua-bindings/manual/LuaArgumentRules.h"

#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

enum class Bound {
    Positive, // above 0
    NotNegative, // 0 or above
    Degrees, // an angle strictly between 0 and 180
    AboveArgument, // above the number of another argument
    PositiveVec3, // each of x, y, z above 0
};

struct ArgumentRule {
    const char* module;
    const char* className;
    const char* function;
    bool method; // called on an object; else on the class
    int argument; // as the script counts
    const char* name;
    Bound bound;
    int other = 0; // the argument an AboveArgument bound compares with, and its name
    const char* otherName = "";
};

// Rules run in table order and the first breach is the one reported: createPerspective with near
// and far planes of 0 complains about the near plane.
const ArgumentRule kRules[] = {
    {"core", "ge.Camera", "createPerspective", false, 1, "fieldOfView", Bound::Degrees},
    {"core", "ge.Camera", "createPerspective", false, 2, "aspectRatio", Bound::Positive},
    {"core", "ge.Camera", "createPerspective", false, 3, "nearPlane", Bound::Positive},
    {"core", "ge.Camera", "createPerspective", false, 4, "farPlane", Bound::AboveArgument, 3, "nearPlane"},
    {"core", "ge.Camera", "initPerspective", true, 1, "fieldOfView", Bound::Degrees},
    {"core", "ge.Camera", "initPerspective", true, 2, "aspectRatio", Bound::Positive},
    {"core", "ge.Camera", "initPerspective", true, 3, "nearPlane", Bound::Positive},
    {"core", "ge.Camera", "initPerspective", true, 4, "farPlane", Bound::AboveArgument, 3, "nearPlane"},
    {"core", "ge.Camera", "createOrthographic", false, 4, "farPlane", Bound::AboveArgument, 3, "nearPlane"},
    {"core", "ge.Camera", "initOrthographic", true, 4, "farPlane", Bound::AboveArgument, 3, "nearPlane"},
    {"core", "ge.PointLight", "create", false, 3, "range", Bound::NotNegative},
    {"core", "ge.PointLight", "setRange", true, 1, "range", Bound::NotNegative},
    {"core", "ge.SpotLight", "create", false, 6, "range", Bound::NotNegative},
    {"core", "ge.SpotLight", "setRange", true, 1, "range", Bound::NotNegative},
    {"physics3d", "ge.Physics3DShape", "createBox", false, 1, "extent", Bound::PositiveVec3},
    {"physics3d", "ge.Physics3DShape", "createSphere", false, 1, "radius", Bound::Positive},
    {"physics3d", "ge.Physics3DShape", "createCylinder", false, 1, "radius", Bound::Positive},
    {"physics3d", "ge.Physics3DShape", "createCylinder", false, 2, "height", Bound::Positive},
    {"physics3d", "ge.Physics3DShape", "createCapsule", false, 1, "radius", Bound::Positive},
    {"physics3d", "ge.Physics3DShape", "createCapsule", false, 2, "height", Bound::Positive},
};

bool sameFunction(const ArgumentRule& a, const ArgumentRule& b)
{
    return std::strcmp(a.className, b.className) == 0 && std::strcmp(a.function, b.function) == 0;
}

std::string numberText(double number)
{
    if (std::isnan(number))
        return "nan"; // whatever its sign bit
    char text[32];
    // Fourteen significant digits print 0.1 as 0.1 rather than its long binary expansion, and the
    // longest result still fits the buffer.
    std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

// The number at lo as the binding will take it (a numeric string is its
// number); anything else is the call's own to refuse.
bool numberAt(lua_State* L, int lo, double* value)
{
    if (!lua_isnumber(L, lo))
        return false;
    *value = lua_tonumber(L, lo);
    return true;
}

// What the rule would accept, or "" when the value at lo passes.
std::string refusal(lua_State* L, int first, const ArgumentRule& rule, std::string* value)
{
    // With first = 2, as for a method, argument 4 is stack slot 5, since slot 1 holds the object.
    const int lo = first + rule.argument - 1;
    double number = 0;
    if (rule.bound == Bound::PositiveVec3) {
        ge::Vec3 vector;
        // A value that is not a table, or does not read as a vector, passes here and is left to
        // the wrapped call.
        if (lua_type(L, lo) != LUA_TTABLE || !ge::lua::read(L, lo, &vector)) {
            lua_take_conversion_problem();
            return "";
        }
        // A NaN component fails its comparison, so it is refused along with 0 and negatives.
        if (vector.x > 0 && vector.y > 0 && vector.z > 0)
            return "";
        *value =
            "{x = " + numberText(vector.x) + ", y = " + numberText(vector.y) + ", z = " + numberText(vector.z) + "}";
        return "each of x, y, z above 0";
    }
    if (!numberAt(L, lo, &number))
        return "";
    *value = numberText(number);
    // The first three bounds are written as the condition to pass, so NaN, for which these
    // comparisons are false, is refused. Infinity passes Positive but not Degrees.
    switch (rule.bound) {
    case Bound::Positive: return number > 0 ? "" : "a number above 0";
    case Bound::NotNegative: return number >= 0 ? "" : "a number of 0 or above";
    case Bound::Degrees: return number > 0 && number < 180 ? "" : "an angle in degrees above 0 and below 180";
    case Bound::AboveArgument: {
        double other = 0;
        // Without a number in the other argument there is nothing to compare with, so the value
        // passes. Equal values are refused: near 1 and far 1 give "a number above argument #3
        // (nearPlane = 1)".
        if (!numberAt(L, first + rule.other - 1, &other) || number > other)
            return "";
        return "a number above argument #" + std::to_string(rule.other) + " (" + rule.otherName + " = " +
               numberText(other) + ")";
    }
    case Bound::PositiveVec3: break;
    }
    return "";
}

// Upvalue 1 is the binding it checks for, upvalue 2 the first rule of its function.
int checked(lua_State* L)
{
    const auto* first = static_cast<const ArgumentRule*>(lua_touserdata(L, lua_upvalueindex(2)));
    // A method has its object in slot 1, so script arguments begin at 2; for a class function
    // firstArgument finds where they begin.
    const int start = first->method ? 2 : ge::lua::firstArgument(L, first->className);
    for (const ArgumentRule* rule = first; rule != std::end(kRules) && sameFunction(*rule, *first); ++rule) {
        std::string value;
        const std::string accepted = refusal(L, start, *rule, &value);
        // An empty text means the rule passed. A near plane of 0 gives
        // "ge.Camera:createPerspective: argument #3 (nearPlane) is 0; a number above 0 expected".
        if (!accepted.empty())
            return luaL_error(L, "%s:%s: argument #%d (%s) is %s; %s expected", rule->className, rule->function,
                              rule->argument, rule->name, value.c_str(), accepted.c_str());
    }
    return ge::lua::callWrapped(L);
}

} // namespace

void register_argument_rules(lua_State* L, const char* module)
{
    // Only the first rule of each run wraps, otherwise createPerspective would be wrapped four
    // times. The test for the table's beginning must come before rule[-1], which would otherwise
    // read in front of the array.
    for (const ArgumentRule* rule = std::begin(kRules); rule != std::end(kRules); ++rule)
        if (std::strcmp(rule->module, module) == 0 && (rule == std::begin(kRules) || !sameFunction(rule[-1], *rule)))
            ge::lua::wrapMethod(L, rule->className, rule->function, checked, rule);
}
