// Service functions for scripts: whole text files, the settings store and
// the debug console's wait, send and script commands.
#include "engine/director/Console.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/Properties.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/device/Application.h"
#include "engine/scene/Camera.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/tilemap/FastTMXMap.h"
#include "engine/tilemap/TMXLayer.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/core/LuaServiceBindings.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"

#include <lua.hpp>
#include <tolua++.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>
#include <thread>

namespace {

int argumentCount(lua_State* L)
{
    return lua_gettop(L) - 1;
}

int errorC(lua_State* L, const char* name, int argc, int expected)
{
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", name, argc, expected);
}

int getStringFromFile(lua_State* L)
{
    const int argc = argumentCount(L);
    std::string name;
    if (argc != 1 || !lua_to_std_string(L, 2, &name))
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n",
                          "ge.FileUtils:getStringFromFile", argc, 1);
    ge::__String* text = ge::__String::createWithContentsOfFile(ge::FileUtils::getInstance()->fullPathForReading(name));
    // No text gives an empty string rather than nil, so a script cannot tell an unreadable file
    // from an empty one.
    lua_pushstring(L, text ? text->getCString() : "");
    return 1;
}

// A script's whole-file read of a file that is not there says so once.
int readNamingAMissingFile(lua_State* L)
{
    // Only a lone string argument is looked up, and the resulting path is dropped. The strict type
    // test also keeps lua_tostring from turning a number into a string in place, so the wrapped
    // method sees the arguments as they were passed.
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TSTRING)
        ge::FileUtils::getInstance()->fullPathForReading(lua_tostring(L, 2));
    return ge::lua::callWrapped(L);
}

// nil is stored as "", as before; once per key it is said, for a script that
// meant to remove the key.
int userDefaultSetStringForKey(lua_State* L)
{
    // A top of 3 tells an explicit nil from a left-out value: setStringForKey("k", nil) has self,
    // key and nil, while setStringForKey("k") has a top of 2 and goes straight to the wrapped
    // method.
    if (lua_gettop(L) == 3 && lua_isnil(L, 3) && lua_type(L, 2) == LUA_TSTRING)
        ge::logOnce("UserDefault:setStringForKey('%s', nil): nil is no string, so \"\" is stored; "
                    "deleteValueForKey('%s') removes a key",
                    lua_tostring(L, 2), lua_tostring(L, 2));
    return ge::lua::callWrapped(L);
}

int userDefaultGetInstance(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", "ge.UserDefault:getInstance",
                          argc, 0);
    tolua_pushusertype(L, ge::UserDefault::getInstance(), "ge.UserDefault");
    return 1;
}

int consoleWait(lua_State* L)
{
    ge::lua::self<ge::Console>(L, "ge.Console", "lua_ge_Console_wait");
    const int argc = argumentCount(L);
    if (argc != 1)
        return errorC(L, "ge.Console:wait", argc, 1);
    std::int32_t seconds = 0;
    // Blocks the calling thread, and so the script, for whole seconds; zero, a negative number or
    // a value that does not convert returns at once.
    if (lua_to_int32(L, 2, &seconds) && seconds > 0)
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

int consoleSend(lua_State* L)
{
    auto* console = ge::lua::self<ge::Console>(L, "ge.Console", "lua_ge_Console_send");
    const int argc = argumentCount(L);
    if (argc != 2)
        return errorC(L, "ge.Console:send", argc, 2);
    std::int32_t fd = 0;
    std::string text;
    // Only a connected client of this console is written to, never any
    // descriptor a script names.
    if (lua_to_int32(L, 2, &fd) && lua_to_std_string(L, 3, &text))
        console->sendToConnectedClient(fd, text.data(), text.size());
    return 0;
}

// Takes a table with the keys name and help, and a Lua function, and makes one console command of
// them. A table that does not convert adds no command; the console is returned for chaining in
// both cases.
int consoleAddCommand(lua_State* L)
{
    auto* console = ge::lua::self<ge::Console>(L, "ge.Console", "lua_ge_Console_addCommand");
    const int argc = argumentCount(L);
    if (argc != 2)
        return errorC(L, "ge.Console:addCommand", argc, 2);
    ge::ValueMap command;
    if (lua_to_value_map(L, 2, &command)) {
        // A key the table lacks gives an empty string, not an error.
        auto text = [&command](const char* key) {
            auto found = command.find(key);
            return found == command.end() ? std::string() : found->second.asString();
        };
        const int handler = ge::lua::functionArgument(L, 3, "lua_ge_Console_addCommand", "ge.Console:addCommand", 2);
        ge::ScriptHandlerMgr::getInstance()->addCustomHandler(console, handler);
        // The console runs commands on its own thread; the Lua state belongs
        // to the main thread, so the call is handed over to it.
        console->addCommand(
            ge::Console::Command(text("name"), text("help"), [handler](int fd, const std::string& args) {
                // Captured by value because args is a reference that may be gone by the time the
                // main thread runs the queued call. The handler travels as an integer id, so this
                // callback touches no Lua state on the console's thread.
                ge::MainThreadQueues::perform([handler, fd, args] {
                    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
                    stack->pushInt(fd);
                    stack->pushString(args.c_str(), static_cast<int>(args.size()));
                    // The 2 must match the number of values pushed just before: the fd, then the
                    // argument text.
                    stack->executeFunctionByHandler(handler, 2);
                });
            }));
    }
    lua_settop(L, 1);
    return 1;
}

// ---- tile layers: (position [, flags]) gives the gid and the flip flags

template <class Layer>
int getTileGIDAt(lua_State* L, const char* type, const char* name)
{
    auto* layer = ge::lua::self<Layer>(L, type, name);
    const int argc = argumentCount(L);
    if (argc != 1 && argc != 2)
        return ge::lua::wrongArgumentCount(L, name, argc, 1);
    ge::Vec2 position;
    std::int32_t start = 0;
    if (!lua_to_vec2(L, 2, &position) || (argc == 2 && !lua_to_int32(L, 3, &start)))
        return 0;
    std::uint32_t flags = static_cast<std::uint32_t>(start);
    // The layer gets a flags pointer only when the script passed flags, and it starts with that
    // value; otherwise the second result is 0. Both forms return two values, while arguments that
    // do not convert return none.
    const std::uint32_t gid = layer->getTileGIDAt(position, argc == 2 ? &flags : nullptr);
    // Pushed as a number because a gid with its top bit set, such as 2147483649, does not fit a
    // signed 32-bit integer but is exact in a double.
    lua_pushnumber(L, gid);
    lua_pushnumber(L, argc == 2 ? flags : 0);
    return 2;
}

// A Lua number as a gid: truncated toward zero, wrapped into 32 bits (flip
// bits included); what is not a finite number gives 0.
std::uint32_t gidOf(lua_Number value)
{
    // The bound lies just under 2^63, about 9.22e18, so the cast to int64 stays in range; for a
    // larger value, an infinity or NaN it would be undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    // The step through int64 does the wrapping: 3.7 becomes 3, -1 becomes 4294967295 and
    // 4294967297 becomes 1.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

int tmxLayerSetTiles(lua_State* L)
{
    auto* layer = ge::lua::self<ge::TMXLayer>(L, "ge.TMXLayer", "lua_ge_TMXLayer_setTiles");
    const int argc = argumentCount(L);
    if (argc != 1)
        return ge::lua::wrongArgumentCount(L, "ge.TMXLayer:setTiles", argc, 1);
    // Anything but a table counts as length 0 and raises the same error as an empty one, before
    // the layer is touched.
    const std::size_t count = lua_istable(L, 2) ? lua_objlen(L, 2) : 0;
    if (count == 0)
        return luaL_error(L, "Table's len equal 0");
    std::vector<std::uint32_t> gids(count);
    // Lua arrays start at 1, so gids[0] comes from entry 1. An entry that cannot be read as a
    // number becomes 0, and the pop keeps the stack level however long the table is.
    for (std::size_t i = 0; i < count; ++i) {
        lua_pushinteger(L, static_cast<lua_Integer>(i + 1));
        lua_gettable(L, 2);
        gids[i] = gidOf(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    // The layer reads a gid for each of its cells: another count is refused.
    const ge::Size& size = layer->getLayerSize();
    // The vector is moved away here, so the message uses count. For a 10 x 8 layer and 79 entries
    // it ends "needs 80 gids (10 x 8), got 79".
    if (!layer->setTiles(std::move(gids)))
        return luaL_error(L, "ge.TMXLayer:setTiles needs %d gids (%d x %d), got %d",
                          static_cast<int>(size.width * size.height), static_cast<int>(size.width),
                          static_cast<int>(size.height), static_cast<int>(count));
    lua_settop(L, 1);
    return 1;
}

// unproject(viewport, source, destination) gives the destination, nothing
// when a read fails; unproject(source) the point.
int cameraUnproject(lua_State* L)
{
    auto* camera = ge::lua::self<ge::Camera>(L, "ge.Camera", "lua_ge_Camera_unproject");
    const int argc = argumentCount(L);
    ge::Vec3 source, destination;
    if (argc == 3) {
        ge::Size viewport;
        // The destination must convert too, although it is also where unproject puts its result.
        // That result goes into the local copy, so the script has to use the returned point.
        if (!lua_to_size(L, 2, &viewport) || !lua_to_vec3(L, 3, &source) || !lua_to_vec3(L, 4, &destination))
            return 0;
        camera->unproject(viewport, &source, &destination);
        push_vec3_to_lua(L, destination);
        return 1;
    }
    if (argc == 1) {
        // Unlike the longer form, a point that does not convert raises an error.
        if (!lua_to_vec3(L, 2, &source))
            return ge::lua::invalidArguments(L, "lua_ge_Camera_unproject");
        push_vec3_to_lua(L, camera->unproject(source));
        return 1;
    }
    return ge::lua::wrongArgumentCount(L, "ge.Camera:unproject", argc, 3);
}

// ---- platform queries, touches, properties

int platformIs(lua_State* L, const char* name, std::initializer_list<int> codes)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, name, argc, 0);
    ge::Application* application = ge::Application::getInstance();
    // Without an application the value is -1, which is in none of the lists the callers below
    // pass, so the answer is false.
    const int platform = application ? static_cast<int>(application->getTargetPlatform()) : -1;
    bool answer = false;
    for (int code : codes)
        answer = answer || code == platform;
    lua_pushboolean(L, answer);
    return 1;
}

int glViewGetAllTouches(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "ge.GLView:getAllTouches", argc, 0);
    lua_newtable(L);
    // Moves on only when a touch is stored, so null entries leave no holes: touch, null, touch
    // fills entries 1 and 2.
    int index = 1;
    for (ge::Touch* touch : ge::GLView::getAllTouches()) {
        if (!touch)
            continue;
        push_object_to_lua(L, "ge.Touch", touch);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

void propertiesCollector(void* properties)
{
    delete static_cast<ge::Properties*>(properties);
}

int propertiesCreateNonRefCounted(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 1)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                          "ge.Properties:createNonRefCounted", argc, 1);
    std::string url;
    if (!lua_to_std_string(L, 2, &url))
        return ge::lua::invalidArguments(L, "lua_ge_Properties_createNonRefCounted");
    ge::Properties* properties = ge::Properties::createNonRefCounted(url);
    // A failed creation returns nil before anything is marked for collection, so the collector
    // gets no null from here.
    if (!properties) {
        lua_pushnil(L);
        return 1;
    }
    // Lua owns it: the class's collector deletes it.
    push_object_to_lua(L, "ge.Properties", properties);
    // Must follow the push, since it takes the stack index of the new userdata on top.
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

using ge::lua::store;

} // namespace

// Most functions go in through store; the ones that end in callWrapped go through wrapMethod
// instead, because they still need the method they stand in front of.
void register_service_bindings(lua_State* L)
{
    store(L, "ge.FileUtils", "getStringFromFile", getStringFromFile);
    store(L, "ge.UserDefault", "getInstance", userDefaultGetInstance);
    ge::lua::wrapMethod(L, "ge.UserDefault", "setStringForKey", userDefaultSetStringForKey);
    ge::lua::wrapMethod(L, "ge.FileUtils", "getValueMapFromFile", readNamingAMissingFile);
    ge::lua::wrapMethod(L, "ge.FileUtils", "getValueVectorFromFile", readNamingAMissingFile);
    store(L, "ge.Console", "wait", consoleWait);
    store(L, "ge.Console", "send", consoleSend);
    store(L, "ge.Console", "addCommand", consoleAddCommand);
    // The lambdas capture nothing, so they convert to the plain function pointer Lua takes. A
    // platform code of 3 answers false here but true for is64BitIOSDevice, whose list also holds
    // 3.
    store(L, "ge.Application", "isIOS64bit", [](lua_State* S) {
        return platformIs(S, "ge.Application:isIOS64bit", {4, 5});
    });
    store(L, "ge.Application", "is64BitIOSDevice", [](lua_State* S) {
        return platformIs(S, "ge.Application:is64BitIOSDevice", {3, 4, 5});
    });
    store(L, "ge.GLView", "getAllTouches", glViewGetAllTouches);
    store(L, "ge.TMXLayer", "getTileGIDAt",
          [](lua_State* S) { return getTileGIDAt<ge::TMXLayer>(S, "ge.TMXLayer", "ge.TMXLayer:getTileGIDAt"); });
    store(L, "ge.TMXLayer", "setTiles", tmxLayerSetTiles);
    store(L, "ge.Camera", "unproject", cameraUnproject);

    store(L, "ge.Properties", "createNonRefCounted", propertiesCreateNonRefCounted);
    toluafix_set_collector("ge.Properties", propertiesCollector);
}

// Uses the same getTileGIDAt template for the other layer class, so both take the same arguments
// and give the same two results. The 0 means no Lua results.
int register_experimental_manual_bindings(lua_State* L)
{
    store(L, "geexp.TMXLayer", "getTileGIDAt", [](lua_State* S) {
        return getTileGIDAt<ge::experimental::TMXLayer>(S, "geexp.TMXLayer", "geexp.TMXLayer:getTileGIDAt");
    });
    return 0;
}
