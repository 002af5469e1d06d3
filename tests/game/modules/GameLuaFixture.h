#pragma once
// Runs scripts in the real Lua host with the game's modules registered: the
// engine's one state, opened for each suite, and a scratch folder on the
// file utilities' search path.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "game/modules/GameLuaModules.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

class GameLua : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        registerGameLuaModules(ge::LuaEngine::getInstance()->getLuaStack()->getLuaState());
        s_dir = std::filesystem::temp_directory_path() / ("game-lua-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        ge::FileUtils::getInstance()->addSearchPath(s_dir.string(), true);
    }
    static void TearDownTestSuite()
    {
        ge::ScriptEngineRegistry::destroyInstance();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        std::error_code error;
        std::filesystem::remove_all(s_dir, error);
    }

    void SetUp() override
    {
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
    }

    // The value the body returns, as text, or "error: <message>" without the
    // chunk's place.
    std::string eval(const std::string& body)
    {
        static const std::regex place(R"(\[string "[^"]*"\]:[0-9]+: )");
        return std::regex_replace(ge::test::evalProtected(stack, body), place, "");
    }
    void run(const std::string& code) { ASSERT_EQ(eval(code + " return 'ok'"), "ok") << code; }

    static std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(s_dir / name, std::ios::binary) << bytes;
        return (s_dir / name).string();
    }

    inline static std::filesystem::path s_dir;
    ge::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};
