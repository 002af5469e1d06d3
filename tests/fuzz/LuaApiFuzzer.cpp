// Calls the whole bound Lua API the way a careless or hostile script would:
// LuaApiDriver.lua reads the API reference the build writes and lets the
// input's bytes pick objects to make, functions to call with their declared
// argument forms or hostile ones, listeners that remove, clean up or release
// their caller, nodes to add to the running scene, frames and collections.
// Lua errors are fine; a crash, a sanitizer report, a leak or a hang is not.
// Each input starts on a restarted director, so an input replays alike.
#include "FuzzSupport.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/Scene.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/ScratchFolder.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Long inputs of fixed pseudo-random bytes reach many functions at once, so
// the search starts from them rather than from a few bytes; the committed
// regression inputs join them.
fuzz::Seeds seeds()
{
    fuzz::Seeds seeds;
    std::mt19937 bytes(35);
    for (int i = 0; i < 8; ++i) {
        std::string input(2048, '\0');
        for (char& c : input)
            c = static_cast<char>(bytes());
        seeds.emplace_back("generated-" + std::to_string(i), input);
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(GE_LUA_API_SEEDS, error))
        seeds.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    return seeds;
}

struct Host {
    lua_State* L = nullptr;
    int driver = LUA_NOREF;
    ge::test::ScratchFolder folder{"lua-api"};
    long long reached = 0, calls = 0, functions = 0;
};

Host* g_host = nullptr;

// Calls driver.<name> with the arguments already pushed; false on a Lua error.
bool callDriver(const char* name, int arguments, int results)
{
    lua_State* L = g_host->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_host->driver);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, -1 - arguments);
    if (lua_pcall(L, arguments, results, 0) != 0) {
        std::fprintf(stderr, "lua api driver: %s: %s\n", name, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void printCounts()
{
    std::fprintf(stderr, "lua api: %lld of %lld functions reached, %lld calls\n", g_host->reached, g_host->functions,
                 g_host->calls);
}

// The director with a headless view, the files the strings name, and the
// scratch folder as the only place writes go to.
void setUpDirector()
{
    ge::FileUtils* files = ge::FileUtils::getInstance();
    files->addSearchPath(g_host->folder.path(), true);
    files->setWritablePath(g_host->folder.path() + "/");
    ge::Director* director = ge::Director::getInstance();
    if (!director->getOpenGLView()) {
        ge::GLViewImpl* view = ge::GLViewImpl::createWithRect("lua api", ge::Rect(0, 0, 64, 64));
        if (!view) {
            std::fprintf(stderr, "lua api: no EGL display\n");
            std::exit(1);
        }
        director->setOpenGLView(view);
    }
}

void start()
{
    fuzz::start("lua-api", seeds());
    g_host = new Host;
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    g_host->L = ge::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    lua_register_engine_modules(g_host->L);
    setUpDirector();

    std::vector<unsigned char> pixels(4 * 4 * 4, 0x80);
    ge::Image image;
    image.initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8, false);
    image.saveToFile(g_host->folder.file("fuzz.png"), false);
    g_host->folder.write("fuzz.plist", "<plist><dict><key>a</key><integer>1</integer></dict></plist>");
    g_host->folder.write("fuzz.json", "{\"a\": [1, 2]}");

    lua_State* L = g_host->L;
    if (luaL_loadfile(L, GE_LUA_API_DRIVER) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::fprintf(stderr, "lua api driver: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    // GE_LUA_API_TRACE=1 prints each call an input makes, to replay it by hand.
    lua_pushboolean(L, std::getenv("GE_LUA_API_TRACE") != nullptr);
    lua_setfield(L, -2, "trace");
    g_host->driver = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::string reference = readFile(GE_LUA_API_REFERENCE);
    lua_pushlstring(L, reference.data(), reference.size());
    if (!callDriver("load", 1, 1))
        std::exit(1);
    g_host->functions = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (g_host->functions == 0) {
        std::fprintf(stderr, "lua api: no functions in %s\n", GE_LUA_API_REFERENCE);
        std::exit(1);
    }
    std::atexit(printCounts);
}

} // namespace

// Before libFuzzer reads its corpus folders, so the seeds written are read.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!g_host)
        start();
    lua_State* L = g_host->L;
    ge::Director* director = ge::Director::getInstance();

    // What the last input changed goes: caches, listeners, schedules, scenes.
    director->restart();
    director->mainLoop();
    setUpDirector();
    ge::Scene* scene = ge::Scene::create();
    director->runWithScene(scene);
    director->mainLoop();

    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    callDriver("begin", 1, 0);
    fuzz::releaseAutoreleased();
    for (;;) {
        if (!callDriver("step", 0, 1))
            break;
        const bool frame = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (!frame)
            break;
        // The driver may have stopped the director or ended its view; a
        // frame then does what it would in the game.
        ge::Director::getInstance()->mainLoop();
    }
    callDriver("finish", 0, 0);
    fuzz::releaseAutoreleased();

    callDriver("counts", 0, 2);
    g_host->reached = lua_tointeger(L, -2);
    g_host->calls = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return 0;
}
