#pragma once
// The 3D scene fixture with the Lua engine as the script engine and the
// engine's modules registered, for tests that drive 3D content from scripts.
#include <string>

#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/engine/3d/Scene3DFixture.h"
#include "tests/support/LuaEval.h"

class LuaScene3DFixture : public Scene3DFixture {
protected:
    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        Scene3DFixture::SetUp();
        if (IsSkipped())
            return;
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        lua_register_engine_modules(stack->getLuaState());
    }

    // The chunk's results as text, or its error.
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    ge::LuaStack* stack = nullptr;
};
