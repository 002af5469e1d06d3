#pragma once
// A running scene on the headless GL view with the real Lua host, the
// engine's and the game's modules registered, for widgets that call into
// scripts.
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/modules/GameLuaModules.h"
#include "tests/engine/widgets/WidgetFixture.h"
#include "tests/support/LuaEval.h"

#include <lua.hpp>

#include <regex>
#include <string>

class SceneLuaFixture : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        if (IsSkipped())
            return;
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
        lua_register_engine_modules(L);
        registerGameLuaModules(L);
    }

    // The value the body returns, as text, or "error: <message>" without the
    // chunk's place.
    std::string eval(const std::string& body)
    {
        static const std::regex place(R"(\[string "[^"]*"\]:[0-9]+: )");
        return std::regex_replace(ge::test::evalProtected(stack, body), place, "");
    }
    void run(const std::string& code) { ASSERT_EQ(eval(code + " return 'ok'"), "ok") << code; }

    // A handler id of a Lua function counting its calls in the global "taps".
    int counter(const std::string& extra = "")
    {
        luaL_dostring(L, ("taps = 0 return function() taps = taps + 1 " + extra + " end").c_str());
        const int id = toluafix_ref_function(L, lua_gettop(L), 0);
        lua_settop(L, 0);
        return id;
    }
    int taps() { return std::stoi(ge::test::evalProtected(stack, "return taps")); }

    ge::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};
