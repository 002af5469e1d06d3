/*
 * Gives Lua scripts a global table of functions that pass their arguments to the crash reporter.
 * Each function reads its arguments through textAt or numberAt, which convert them or raise a Lua
 * error, and returns 0 because it leaves no results for the script.
 */
#include "game/app/CrashReporterBindings.h"

#include "engine/foundation/WholeNumber.h"
#include "engine/platform/host/services/CrashReporter.h"
#include "engine/scripting/lua-bindings/manual/host/LuaDeclaredForms.h"

#include <lua.hpp>

#include <string>

namespace {

using ge::host::CrashReporter;

// Arguments of the function luaName: an absent (or nil) text reads as "";
// a value of another kind raises, naming the function and the argument.
int refuse(lua_State* L, const char* luaName, int index, const char* expected)
{
    // A missing argument is told apart from an explicit nil. Passing a table to setSceneTag gives
    // "CrashReporter.setSceneTag: argument #1 is a table; a number expected".
    const std::string kind = lua_isnone(L, index)  ? "missing"
                             : lua_isnil(L, index) ? "nil"
                                                   : std::string("a ") + luaL_typename(L, index);
    // luaL_error does not return, so the readers below need no return after calling refuse.
    return luaL_error(L, "%s: argument #%d is %s; %s expected", luaName, index, kind.c_str(), expected);
}

std::string textAt(lua_State* L, int index, const char* luaName)
{
    if (lua_isnoneornil(L, index))
        return "";
    // Lua counts numbers as strings here, so 12 is accepted and read as "12"; a boolean or a table
    // is refused.
    if (!lua_isstring(L, index))
        refuse(L, luaName, index, "a string");
    size_t length = 0;
    // Taking the length as well keeps zero bytes inside a Lua string, which a plain C string copy
    // would cut off.
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

// Through wholeNumber: a script's NaN or huge value is no integer cast. An
// optional number reads an absent one (or nil) as 0.
int numberAt(lua_State* L, int index, const char* luaName, bool optional = false)
{
    // Only the level of log asks for this: log() uses level 0, while setSceneTag() without a
    // number raises.
    if (optional && lua_isnoneornil(L, index))
        return 0;
    // A string that Lua can convert passes too, so "7" reads as 7.
    if (!lua_isnumber(L, index))
        refuse(L, luaName, index, "a number");
    return ge::wholeNumber(lua_tonumber(L, index), 0);
}

int reportLuaException(lua_State* L)
{
    constexpr const char* name = "CrashReporter.reportLuaException";
    // All three texts are read before reportException is entered, so a bad argument raises and
    // nothing is reported.
    CrashReporter::getInstance()->reportException(textAt(L, 1, name), textAt(L, 2, name), textAt(L, 3, name));
    return 0;
}

int setUserId(lua_State* L)
{
    CrashReporter::getInstance()->setUserId(textAt(L, 1, "CrashReporter.setUserId"));
    return 0;
}

int setSceneTag(lua_State* L)
{
    CrashReporter::getInstance()->setSceneTag(numberAt(L, 1, "CrashReporter.setSceneTag"));
    return 0;
}

int addUserValue(lua_State* L)
{
    constexpr const char* name = "CrashReporter.addUserValue";
    CrashReporter::getInstance()->setUserValue(textAt(L, 1, name), textAt(L, 2, name));
    return 0;
}

int removeUserValue(lua_State* L)
{
    CrashReporter::getInstance()->removeUserValue(textAt(L, 1, "CrashReporter.removeUserValue"));
    return 0;
}

int logLine(lua_State* L)
{
    constexpr const char* name = "CrashReporter.log";
    CrashReporter::getInstance()->logLine(numberAt(L, 1, name, true), textAt(L, 2, name), textAt(L, 3, name));
    return 0;
}

} // namespace

void registerCrashReporterFunctions(lua_State* L)
{
    // The empty last entry has a null name, which is where luaL_register stops; new functions go
    // before it.
    static const luaL_Reg functions[] = {{"reportLuaException", reportLuaException},
                                         {"setUserId", setUserId},
                                         {"setSceneTag", setSceneTag},
                                         {"addUserValue", addUserValue},
                                         {"removeUserValue", removeUserValue},
                                         {"log", logLine},
                                         {}};
    lua_newtable(L);
    // With a null library name the functions go into the table on top of the stack. lua_setglobal
    // then pops that table, leaving the stack as it was.
    luaL_register(L, nullptr, functions);
    lua_setglobal(L, "CrashReporter");
    ge::lua::checkDeclaredForms(L);
}
