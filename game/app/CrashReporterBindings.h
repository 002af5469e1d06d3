#pragma once

struct lua_State;

// The global table "CrashReporter": reportLuaException(name, reason,
// traceback), setUserId(id), setSceneTag(tag), addUserValue(key, value),
// removeUserValue(key), log(level, tag, text).
void registerCrashReporterFunctions(lua_State* L);
