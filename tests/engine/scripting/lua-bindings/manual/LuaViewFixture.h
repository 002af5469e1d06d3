#pragma once
// A test fixture that runs scripts in the real Lua host on a fresh director
// with a headless 64 x 64 GL view, ended after each test. Skips the test when
// there is no EGL display; a fixture that adds to SetUp returns when
// IsSkipped().
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>

#include <string>

class LuaViewFixture : public ::testing::Test {
protected:
    explicit LuaViewFixture(const char* title) : _title(title) {}

    void SetUp() override
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        // A director left by an earlier test built its programs and buffers
        // without this view's GL context; the view gets a fresh one.
        if (ge::Director::hasInstance()) {
            ge::Director::getInstance()->end();
            ge::Director::getInstance()->mainLoop();
        }
        director = ge::Director::getInstance();
        view = ge::GLViewImpl::createWithRect(_title, ge::Rect(0, 0, 64, 64));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
    }
    void TearDown() override
    {
        if (view) {
            director->end();
            director->mainLoop();
        }
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs the body as a function under pcall; the value it returns, or
    // "error: <message>".
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    ge::LuaStack* stack = nullptr;
    ge::Director* director = nullptr;
    ge::GLViewImpl* view = nullptr;

private:
    const char* _title;
};
