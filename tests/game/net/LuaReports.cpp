/*
 * Makes Lua closures that append "name:data" to the global table reports and then call reportHook,
 * which passes the report to a C++ hook stored under that name. Handlers are known outside by
 * their tolua_fix id. The public functions reach Lua through state(), which installs the script
 * part on first use.
 */
#include "tests/game/net/LuaReports.h"

#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>

#include <map>

namespace luareports {
namespace {
// Entries are not removed, so a hook outlives its test and also hears a later plain handler of the
// same name.
std::map<std::string, std::function<void(const std::string&)>>& hooks()
{
    static std::map<std::string, std::function<void(const std::string&)>> all;
    return all;
}

int callHook(lua_State* L)
{
    auto found = hooks().find(lua_tostring(L, 1));
    if (found != hooks().end()) {
        const auto hook = found->second; // a copy: the hook may replace itself
        hook(lua_tostring(L, 2));
    }
    return 0;
}

lua_State* state()
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        // Loaded once, as running it again would discard reports not yet taken.
        stack->executeString(R"(
            reports = {}
            function makeHandler(name)
              return function(t)
                local d = t.data
                if type(d) == "table" then
                  local parts = {}
                  for _, p in ipairs(d) do
                    for k, v in pairs(p) do parts[#parts + 1] = k .. "=" .. v:gsub("\n", "\\n") end
                  end
                  d = table.concat(parts, ";")
                end
                reports[#reports + 1] = name .. ":" .. tostring(d)
                reportHook(name, reports[#reports])
              end
            end)");
        lua_register(stack->getLuaState(), "reportHook", callHook);
    }
    return stack->getLuaState();
}
} // namespace

int hookedHandler(const std::string& name, std::function<void(const std::string& report)> hook)
{
    // Stored before the handler exists, so that its first report finds the hook.
    hooks()[name] = std::move(hook);
    return handler(name);
}

int handler(const std::string& name)
{
    lua_State* L = state();
    lua_getglobal(L, "makeHandler");
    lua_pushstring(L, name.c_str());
    lua_pcall(L, 1, 1, 0);
    // The id's reference keeps the closure alive after the pop.
    const int id = toluafix_ref_function(L, lua_gettop(L), 0);
    lua_pop(L, 1);
    return id;
}

std::vector<std::string> take()
{
    lua_State* L = state();
    std::vector<std::string> result;
    lua_getglobal(L, "reports");
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        // Copied before the pop, while Lua still holds the string.
        result.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Existing handlers look up reports by its global name on each call, so they write to the new
    // table.
    lua_newtable(L);
    lua_setglobal(L, "reports");
    return result;
}

bool isRegistered(int handler)
{
    lua_State* L = state();
    toluafix_get_function_by_refid(L, handler);
    const bool found = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return found;
}
} // namespace luareports
