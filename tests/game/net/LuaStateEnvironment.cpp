// The net tests share the process's one Lua state: the road tests load the
// game modules into it once, the reports helper its handlers. It is closed
// after the last test, with what modules such as cjson keep in it.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"

#include <gtest/gtest.h>

namespace {

class LuaStateEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Whichever test made the engine, the registry takes it and lets its
        // stack go; the pool, which no frame drains here, holds the last
        // reference, and the state closes with the stack.
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

const ::testing::Environment* const kLuaState = ::testing::AddGlobalTestEnvironment(new LuaStateEnvironment);

} // namespace
