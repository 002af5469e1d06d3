/*
 * Adds a running Lua host to whichever fixture is given as Base, so the same script helpers work
 * with or without image files. SetUp has to finish before run, eval, errorOf or log is used, since
 * they all go through the stack it fetches. A derived SetUp calls this one first.
 */
#pragma once
// A widget fixture with the Lua host running the engine's modules, a global
// "scene" and a "note" function that records what handlers saw.
#include <lua.hpp>

#include <string>

#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

template <class Base>
class LuaWidgetFixture : public Base {
protected:
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        Base::SetUp();
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        lua_register_engine_modules(stack->getLuaState());
        // The scene is looked up after Base::SetUp, and note counts its arguments with select so
        // that nils are logged too.
        run("scene = ge.Director:getInstance():getRunningScene() log = {} "
            "function note(...) local parts = {} for i = 1, select('#', ...) do "
            "parts[#parts + 1] = tostring(select(i, ...)) end log[#log + 1] = table.concat(parts, ' ') end");
    }

    void run(const std::string& code) { ASSERT_EQ(stack->executeString(code.c_str()), 0) << code; }
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }
    std::string errorOf(const std::string& body)
    {
        const std::string text = eval(body);
        const std::size_t at = text.find("]:1: ");
        return at == std::string::npos ? text : text.substr(at + 5);
    }
    std::string log() { return eval("return table.concat(log, ';')"); }

    ge::LuaStack* stack = nullptr;
};
