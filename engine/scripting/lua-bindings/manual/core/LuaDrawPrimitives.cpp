// The table "ge.DrawPrimitives": immediate-mode primitives for the draw
// handlers of GL nodes.
#include "engine/foundation/WholeNumber.h"
#include "engine/scene/DrawPrimitives.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/core/LuaDrawPrimitives.h"
#include "engine/scripting/lua-bindings/manual/core/LuaOpenGL.h"

#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

namespace dp = ge::DrawPrimitives;

// The conversion's result is not tested here: each caller has passed its arguments through
// lua_check_arguments first, which must stay ahead of this call.
ge::Vec2 point(lua_State* L, int index)
{
    ge::Vec2 value;
    lua_to_vec2(L, index, &value);
    return value;
}

// Relies on the caller's argument check in the same way as point.
ge::Color4F color(lua_State* L, int index)
{
    ge::Color4F value;
    lua_to_color4f(L, index, &value);
    return value;
}

// A negative count is raised to 0 before the cast, because -1 as an unsigned int would be
// 4294967295 and ask for that many points.
unsigned int count(lua_State* L, int index)
{
    return static_cast<unsigned int>(std::max(ge::wholeNumber(lua_tonumber(L, index), 0), 0));
}

// Narrows Lua's double to the float the drawing functions take; lua_tonumber gives 0 for a value
// that is not a number.
float number(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

// Entries 1 to n of the list; an entry that is not a table raises the
// function's argument error.
std::vector<ge::Vec2> pointList(lua_State* L, int index, unsigned int n, const char* name)
{
    // The count is the script's word: room is made only for the entries the
    // list holds, and the first missing one raises.
    std::vector<ge::Vec2> points;
    // With a list of 3 entries and a count of 1000000, room is made for 3.
    points.reserve(std::min<std::size_t>(n, lua_objlen(L, index)));
    for (unsigned int i = 0; i < n; ++i) {
        // Lua lists start at 1, so i = 0 reads entry 1. In a list of 3 with a count of 5, i = 3
        // reads nil and raises the error, so a list that is too short is never drawn in part.
        lua_rawgeti(L, index, static_cast<int>(i + 1));
        if (!lua_istable(L, -1)) {
            // Index names the list argument, and the 1 marks it as an array whose element has the
            // wrong type.
            tolua_Error error{index, 1, "table of points"};
            lua_argument_error(L, name, &error);
        }
        ge::Vec2 point;
        lua_to_vec2(L, -1, &point);
        points.push_back(point);
        lua_pop(L, 1);
    }
    return points;
}

// A spline's control points; false when an entry is not a point.
bool controlPoints(lua_State* L, int index, std::vector<ge::Vec2>* points)
{
    ge::Vec2* array = nullptr;
    int n = 0;
    if (!lua_to_vec2_array(L, index, &array, &n))
        return false;
    // The conversion hands over an array allocated with new[]. It is owned from here on, so it is
    // freed even if the copy below throws.
    std::unique_ptr<ge::Vec2[]> owned(array);
    points->assign(array, array + n);
    return true;
}

// The functions are called with a dot, so the arguments start at index 1 and there is no self. In
// the check strings each letter stands for one argument: t a table, n a number, b a boolean, N a
// number that may be left out. A changed argument list needs both the string and the indexes
// changed.
const luaL_Reg kFunctions[] = {
    {"drawPoint",
     [](lua_State* L) {
         lua_check_arguments(L, "drawPoint", "t");
         dp::drawPoint(point(L, 1));
         return 0;
     }},
    {"drawPoints",
     [](lua_State* L) {
         lua_check_arguments(L, "drawPoints", "tn");
         const unsigned int n = count(L, 2);
         // Leaves before the list is read, so with a count of 0 its entries are not checked and
         // nothing is drawn.
         if (n == 0)
             return 0;
         const std::vector<ge::Vec2> points = pointList(L, 1, n, "drawPoints");
         dp::drawPoints(points.data(), n);
         return 0;
     }},
    {"drawLine",
     [](lua_State* L) {
         lua_check_arguments(L, "drawLine", "tt");
         dp::drawLine(point(L, 1), point(L, 2));
         return 0;
     }},
    {"drawRect",
     [](lua_State* L) {
         lua_check_arguments(L, "drawRect", "tt");
         dp::drawRect(point(L, 1), point(L, 2));
         return 0;
     }},
    {"drawSolidRect",
     [](lua_State* L) {
         lua_check_arguments(L, "drawSolidRect", "ttt");
         dp::drawSolidRect(point(L, 1), point(L, 2), color(L, 3));
         return 0;
     }},
    {"drawPoly",
     [](lua_State* L) {
         lua_check_arguments(L, "geDrawPoly", "tnb");
         // A closed or open outline is chosen by the boolean at index 3; the count and list are
         // handled as in drawPoints.
         const unsigned int n = count(L, 2);
         if (n == 0)
             return 0;
         const std::vector<ge::Vec2> points = pointList(L, 1, n, "geDrawPoly");
         dp::drawPoly(points.data(), n, lua_toboolean(L, 3) != 0);
         return 0;
     }},
    {"drawSolidPoly",
     [](lua_State* L) {
         lua_check_arguments(L, "drawSolidPoly", "tnt");
         const unsigned int n = count(L, 2);
         if (n == 0)
             return 0;
         const std::vector<ge::Vec2> points = pointList(L, 1, n, "drawSolidPoly");
         // The colour is read only after the whole list has been converted.
         dp::drawSolidPoly(points.data(), n, color(L, 3));
         return 0;
     }},
    {"drawCircle",
     [](lua_State* L) {
         lua_check_arguments(L, "drawCircle", "tnnnbNN");
         // The two trailing scales default to 1, both when left out and when given as nil, so a
         // script can pass nil for the first and set just the second.
         dp::drawCircle(point(L, 1), number(L, 2), number(L, 3), count(L, 4), lua_toboolean(L, 5) != 0,
                        lua_isnoneornil(L, 6) ? 1.0f : number(L, 6), lua_isnoneornil(L, 7) ? 1.0f : number(L, 7));
         return 0;
     }},
    {"drawSolidCircle",
     [](lua_State* L) {
         lua_check_arguments(L, "drawSolidCircle", "tnnnNN");
         // There is no boolean in this form, so the optional scales sit at 5 and 6, one lower than
         // in drawCircle.
         dp::drawSolidCircle(point(L, 1), number(L, 2), number(L, 3), count(L, 4),
                             lua_isnoneornil(L, 5) ? 1.0f : number(L, 5), lua_isnoneornil(L, 6) ? 1.0f : number(L, 6));
         return 0;
     }},
    {"drawQuadBezier",
     [](lua_State* L) {
         lua_check_arguments(L, "drawQuadBezier", "tttn");
         dp::drawQuadBezier(point(L, 1), point(L, 2), point(L, 3), count(L, 4));
         return 0;
     }},
    {"drawCubicBezier",
     [](lua_State* L) {
         lua_check_arguments(L, "drawCubicBezier", "ttttn");
         dp::drawCubicBezier(point(L, 1), point(L, 2), point(L, 3), point(L, 4), count(L, 5));
         return 0;
     }},
    {"drawCatmullRom",
     [](lua_State* L) {
         lua_check_arguments(L, "drawCatmullRom", "tn");
         std::vector<ge::Vec2> points;
         // A spline needs control points: an empty list draws nothing.
         if (controlPoints(L, 1, &points) && !points.empty())
             dp::drawCatmullRom(points, count(L, 2));
         return 0;
     }},
    {"drawCardinalSpline",
     [](lua_State* L) {
         lua_check_arguments(L, "drawCardinalSpline", "tnn");
         std::vector<ge::Vec2> points;
         // The same guard as in drawCatmullRom: an unreadable or empty list draws nothing and
         // raises no error.
         if (controlPoints(L, 1, &points) && !points.empty())
             dp::drawCardinalSpline(points, number(L, 2), count(L, 3));
         return 0;
     }},
    {"drawColor4B",
     [](lua_State* L) {
         lua_check_arguments(L, "drawColor4B", "nnnn");
         // Keeps the low 8 bits, so values wrap and are not clamped: 300 becomes 44, 256 becomes 0
         // and -1 becomes 255. Going through an unsigned type keeps the mask well defined for
         // negative numbers.
         auto byte = [L](int i) {
             return static_cast<unsigned char>(static_cast<std::uint32_t>(ge::lua::integerAt(L, i)) & 0xFFu);
         };
         dp::drawColor4B(byte(1), byte(2), byte(3), byte(4));
         return 0;
     }},
    {"drawColor4F",
     [](lua_State* L) {
         lua_check_arguments(L, "drawColor4F", "nnnn");
         // Passed on as floats without the wrapping that drawColor4B applies.
         dp::drawColor4F(number(L, 1), number(L, 2), number(L, 3), number(L, 4));
         return 0;
     }},
    {"setPointSize",
     [](lua_State* L) {
         lua_check_arguments(L, "setPointSize", "n");
         dp::setPointSize(number(L, 1));
         return 0;
     }},
};

} // namespace

// The ge table has to exist already. If the global is missing or is not a table, nothing is
// registered and the stack is left as it was.
void register_draw_primitives(lua_State* L)
{
    lua_getglobal(L, "ge");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    for (const luaL_Reg& function : kFunctions) {
        lua_pushstring(L, function.name);
        lua_pushcfunction(L, function.func);
        lua_rawset(L, -3);
    }
    lua_pushstring(L, "DrawPrimitives");
    // The stack holds ge, functions, name. Moving the name below the table gives the key and value
    // order lua_rawset wants, with ge at -3; the last pop then takes ge off.
    lua_insert(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
