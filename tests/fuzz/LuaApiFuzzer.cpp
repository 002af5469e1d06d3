// Calls the whole bound Lua API the way a careless or hostile script would:
// LuaApiDriver.lua reads the API reference the build writes; each block of
// an input picks a function, builds a receiver through the functions that
// make its class, arguments of the declared forms or hostile ones and
// listeners that remove, clean up or release their caller, calls it and
// steps a frame or two. Inputs that are call lists replay a recorded
// script. Lua errors are fine; a crash, a sanitizer report, a leak or a hang
// is not. Each input starts on a restarted director, so an input replays
// alike. At exit it prints the functions reached, in all and among those
// with a receiver it can make, and what was taken outside any load (an input
// that takes anything so stops the run).
#include "FuzzSupport.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/device/Application.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/Scene.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "tests/support/ScratchFolder.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The application object scripts reach through getInstance; it never
// launches anything.
class FuzzApplication : public ge::Application {
public:
    bool applicationDidFinishLaunching() override { return false; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

struct Host {
    lua_State* L = nullptr;
    int driver = LUA_NOREF;
    ge::test::ScratchFolder folder{"lua-api"};
    FuzzApplication application;
    long long reached = 0, calls = 0, functions = 0, reachedMakeable = 0, makeable = 0;
};

Host* g_host = nullptr;

// Functions per sweep input: the whole sweep runs in a fraction of the
// test command's minute.
constexpr int kSweepPerInput = 24;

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
    const Host& h = *g_host;
    const ge::LoadBudget::Audit audit = ge::LoadBudget::audit();
    std::fprintf(stderr,
                 "lua api: %lld of %lld functions reached, %lld calls; %lld of the %lld with a receiver it can make "
                 "(%.1f %%); %llu taken outside any load, %llu given back beyond a load's takes\n",
                 h.reached, h.functions, h.calls, h.reachedMakeable, h.makeable,
                 h.makeable ? 100.0 * static_cast<double>(h.reachedMakeable) / static_cast<double>(h.makeable) : 0.0,
                 static_cast<unsigned long long>(audit.outside), static_cast<unsigned long long>(audit.excess));
    // GE_LUA_API_UNREACHED=<file> lists the functions never reached there.
    const char* path = std::getenv("GE_LUA_API_UNREACHED");
    if (path && callDriver("unreached", 0, 1)) {
        std::ofstream(path) << lua_tostring(h.L, -1) << "\n";
        lua_pop(h.L, 1);
    }
}

// The small files of each kind the receivers' makers load, written to the
// scratch folder beside a picture, fuzz.png: a map with a layer and an
// object group, a bitmap font, a 24-bit TGA tile map and a layout with an
// action.
std::vector<std::pair<std::string, std::string>> scratchFiles()
{
    return {
        {"fuzz.plist", "<plist><dict><key>a</key><integer>1</integer></dict></plist>"},
        {"fuzz.json", "{\"a\": [1, 2]}"},
        {"fuzz.tmx", "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"2\" tileheight=\"2\">"
                     "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"2\" tileheight=\"2\"><image source=\"fuzz.png\"/>"
                     "</tileset><layer name=\"layer\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,2,3,4</data>"
                     "</layer><objectgroup name=\"objects\"><object name=\"o\" x=\"0\" y=\"0\" width=\"2\" "
                     "height=\"2\"/></objectgroup></map>"},
        {"fuzz.fnt", "info face=\"fuzz\" size=2\ncommon lineHeight=2 base=2 scaleW=4 scaleH=4 pages=1\n"
                     "page id=0 file=\"fuzz.png\"\nchars count=1\nchar id=65 x=0 y=0 width=2 height=2 xoffset=0 "
                     "yoffset=0 xadvance=2 page=0\n"},
        // header (uncompressed true colour, 2 x 2, 24 bits), then the pixels
        {"fuzz.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0"
                                 "\1\0\0\1\0\0\1\0\0\1\0\0",
                                 30)},
        {"fuzz-ui.json", "{\"designWidth\": 64, \"designHeight\": 64, \"widgetTree\": {\"classname\": \"Panel\", "
                         "\"options\": {\"name\": \"root\", \"width\": 64, \"height\": 64}, \"children\": []}, "
                         "\"animation\": {\"actionlist\": [{\"name\": \"action\", \"loop\": true, \"unittime\": 0.1, "
                         "\"actionnodelist\": [{\"ActionTag\": 1, \"actionframelist\": [{\"frameid\": 0}]}]}]}}"},
    };
}

// The files strings may name: the scratch folder's and the sample game's
// resources, by the names a script would load them with, and a system font
// (scripts/install-deps.sh installs it).
std::vector<std::string> resourceFiles()
{
    std::vector<std::string> files = {"fuzz.png", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const auto& file : scratchFiles())
        files.push_back(file.first);
    std::error_code error;
    const std::filesystem::path root(GE_LUA_API_RESOURCES);
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(std::filesystem::relative(it->path(), root, error).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The driver's sweep (each function in turn): the search starts from it and
// from the inputs kept under tests/data/fuzz/lua_api, which the test command
// and scripts/fuzz.sh give it.
fuzz::Seeds seeds()
{
    fuzz::Seeds seeds;
    lua_State* L = g_host->L;
    lua_pushinteger(L, kSweepPerInput);
    if (callDriver("sweep", 1, 1)) {
        const int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            std::size_t size = 0;
            const char* bytes = lua_tolstring(L, -1, &size);
            seeds.emplace_back("sweep-" + std::to_string(i), std::string(bytes, size));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return seeds;
}

// Frames advance a clock of their own by a sixtieth of a second, so what the
// engine times (frame deltas, drags, timeouts) goes alike on every run.
ge::Director::TimePoint g_now;

void stepFrame()
{
    g_now += std::chrono::microseconds(16667);
    ge::Director::getInstance()->mainLoop();
}

// The sample game's resources through a link in the scratch folder: their
// full paths, which caches keep and hash, then name no checkout's folder.
std::string resourceLink()
{
    const std::string link = g_host->folder.file("res");
    std::error_code error;
    if (!std::filesystem::is_symlink(link, error))
        std::filesystem::create_directory_symlink(std::filesystem::absolute(GE_LUA_API_RESOURCES, error), link, error);
    return link;
}

// The director with a headless view of a small size, the stepped clock, the
// files the strings name, and the scratch folder as the only place writes go
// to.
void setUpDirector()
{
    ge::FileUtils* files = ge::FileUtils::getInstance();
    files->addSearchPath(g_host->folder.path(), true);
    files->addSearchPath(resourceLink(), false);
    files->setWritablePath(g_host->folder.path() + "/");
    ge::Director* director = ge::Director::getInstance();
    director->setClock([] { return g_now; });
    if (!director->getOpenGLView()) {
        ge::GLViewImpl* view = ge::GLViewImpl::createWithRect("lua api", ge::Rect(0, 0, 64, 64));
        if (!view) {
            std::fprintf(stderr, "lua api: no EGL display\n");
            std::exit(1);
        }
        director->setOpenGLView(view);
    }
    // A script may have sized the window to anything: textures made to its
    // size (grids, pictures of scenes) would then grow with every input.
    ge::GLView* view = director->getOpenGLView();
    view->setFrameSize(64, 64);
    view->setDesignResolutionSize(64, 64, ge::ResolutionPolicy::EXACT_FIT);
    director->setContentScaleFactor(1);
    // The scheduler outlives a restart, and with it a time scale a script set.
    director->getScheduler()->setTimeScale(1);
}

void start()
{
    g_host = new Host;
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(ge::LuaEngine::getInstance());
    g_host->L = ge::LuaEngine::getInstance()->getLuaStack()->getLuaState();
    lua_register_engine_modules(g_host->L);
    setUpDirector();

    std::vector<unsigned char> pixels(4 * 4 * 4, 0x80);
    ge::Image image;
    image.initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 4, 4, 8, false);
    image.saveToFile(g_host->folder.file("fuzz.png"), false);
    for (const auto& [name, bytes] : scratchFiles())
        g_host->folder.write(name, bytes);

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
    const std::vector<std::string> files = resourceFiles();
    lua_createtable(L, static_cast<int>(files.size()), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        lua_pushstring(L, files[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    if (!callDriver("load", 2, 1))
        std::exit(1);
    g_host->functions = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (g_host->functions == 0) {
        std::fprintf(stderr, "lua api: no functions in %s\n", GE_LUA_API_REFERENCE);
        std::exit(1);
    }
    fuzz::start("lua-api", seeds());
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
    setUpDirector();
    // With physics, so the worlds' functions have a world to reach.
    ge::Scene* scene = ge::Scene::createWithPhysics();
    director->runWithScene(scene);
    stepFrame();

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
        stepFrame();
    }
    callDriver("finish", 0, 0);
    fuzz::releaseAutoreleased();
    // What the input changed goes (caches, listeners, schedules, scenes)
    // within the input, so a fault on the way out stops on the input that
    // made it.
    ge::Director::getInstance()->restart();
    stepFrame();

    // Whatever took memory outside any load stops on the input that did it.
    const ge::LoadBudget::Audit audit = ge::LoadBudget::audit();
    if (audit.outside + audit.excess > 0) {
        std::fprintf(stderr, "lua api: %llu taken outside any load, %llu given back beyond a load's takes; first: %s\n",
                     static_cast<unsigned long long>(audit.outside), static_cast<unsigned long long>(audit.excess),
                     audit.first.c_str());
        std::abort();
    }

    callDriver("counts", 0, 5);
    g_host->reached = lua_tointeger(L, -5);
    g_host->calls = lua_tointeger(L, -4);
    g_host->reachedMakeable = lua_tointeger(L, -2);
    g_host->makeable = lua_tointeger(L, -1);
    lua_pop(L, 5);
    return 0;
}
