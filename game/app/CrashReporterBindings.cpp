#include "game/app/CrashReporterBindings.h"

#include "engine/platform/host/services/CrashReporter.h"

#include <lua.hpp>

namespace {

using ge::host::CrashReporter;

std::string textAt(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_optlstring(L, index, "", &length);
    return std::string(text, length);
}

int reportLuaException(lua_State* L)
{
    CrashReporter::getInstance()->reportException(textAt(L, 1), textAt(L, 2), textAt(L, 3));
    return 0;
}

int setUserId(lua_State* L)
{
    CrashReporter::getInstance()->setUserId(textAt(L, 1));
    return 0;
}

int setSceneTag(lua_State* L)
{
    CrashReporter::getInstance()->setSceneTag(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int addUserValue(lua_State* L)
{
    CrashReporter::getInstance()->setUserValue(textAt(L, 1), textAt(L, 2));
    return 0;
}

int removeUserValue(lua_State* L)
{
    CrashReporter::getInstance()->removeUserValue(textAt(L, 1));
    return 0;
}

int logLine(lua_State* L)
{
    CrashReporter::getInstance()->logLine(static_cast<int>(luaL_optinteger(L, 1, 0)), textAt(L, 2), textAt(L, 3));
    return 0;
}

} // namespace

void registerCrashReporterFunctions(lua_State* L)
{
    static const luaL_Reg functions[] = {{"reportLuaException", reportLuaException},
                                         {"setUserId", setUserId},
                                         {"setSceneTag", setSceneTag},
                                         {"addUserValue", addUserValue},
                                         {"removeUserValue", removeUserValue},
                                         {"log", logLine},
                                         {}};
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    lua_setglobal(L, "CrashReporter");
}
