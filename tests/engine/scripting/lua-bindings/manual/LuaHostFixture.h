#pragma once
// A test fixture that runs scripts in the real Lua host: the engine's one
// state, a scratch folder on the file utilities' search path, and helpers to
// run a body under pcall and to write script files.
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/LuaEval.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class LuaHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
        s_dir = std::filesystem::temp_directory_path() / ("lua-host-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir / "pkg");
        ge::FileUtils::getInstance()->addSearchPath(s_dir.string(), true);
    }
    static void TearDownTestSuite()
    {
        // Closes the Lua state (and what modules such as cjson keep in it).
        ge::ScriptEngineRegistry::destroyInstance();
        std::error_code error;
        std::filesystem::remove_all(s_dir, error);
    }

    void SetUp() override
    {
        stack = ge::LuaEngine::getInstance()->getLuaStack();
        L = stack->getLuaState();
    }

    // Runs the body as a function under pcall; the value it returns, or
    // "error: <message>".
    std::string eval(const std::string& body) { return ge::test::evalProtected(stack, body); }

    static void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(s_dir / name, std::ios::binary) << bytes;
    }

    static std::string encrypt(const std::string& plain, const std::string& key, const std::string& sign)
    {
        size_t length = 0;
        unsigned char* bytes =
            ge::xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                             reinterpret_cast<const unsigned char*>(key.data()), key.size(), &length);
        std::string result = sign + std::string(reinterpret_cast<char*>(bytes), length);
        std::free(bytes);
        return result;
    }

    static inline std::filesystem::path s_dir;
    ge::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};
