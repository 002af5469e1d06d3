#include "engine/scripting/lua-bindings/manual/network/LuaWebSocket.h"

#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/StringUtils.h"
#include "engine/network/WebSocket.h"
#include "engine/scripting/lua-bindings/manual/host/LuaCjson.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/network/LuaXMLHttpRequest.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

using ge::ScriptHandlerMgr;
using ge::network::WebSocket;

namespace {

constexpr int kOpenHandler = int(ScriptHandlerMgr::HandlerType::WEBSOCKET_OPEN);
// A binary message of at least this many bytes is followed by a collection.
constexpr std::ptrdiff_t kCollectAfterBytes = 1024 * 1024;

// A socket that is its own delegate and turns its events into calls of the
// script handlers registered for it (kinds 16 to 19: open, message, close,
// error).
class LuaWebSocket : public WebSocket, public WebSocket::Delegate {
public:
    ~LuaWebSocket() override { ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this); }

    // While connecting or open the socket's userdata is held from the
    // registry: a script need not keep an open socket to hear from it.
    void holdWhileOpen(lua_State* L)
    {
        lua_pushvalue(L, -1);
        _hold = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    void onOpen(WebSocket* ws) override { sendEvent(ws, ScriptHandlerMgr::HandlerType::WEBSOCKET_OPEN); }
    void onClose(WebSocket* ws) override
    {
        sendEvent(ws, ScriptHandlerMgr::HandlerType::WEBSOCKET_CLOSE);
        if (ws != this)
            return;
        // Closed for good: no handler is called again, and handlers that name
        // the socket would otherwise hold it for ever.
        ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
        // The collector may take the socket from here on: nothing of it is
        // touched after (close returns straight to its caller).
        ge::LuaStack* stack = luaStack();
        if (_hold != LUA_NOREF && stack && stack->getLuaState())
            luaL_unref(stack->getLuaState(), LUA_REGISTRYINDEX, std::exchange(_hold, LUA_NOREF));
    }
    void onError(WebSocket* ws, const ErrorCode&) override
    {
        sendEvent(ws, ScriptHandlerMgr::HandlerType::WEBSOCKET_ERROR);
    }
    void onMessage(WebSocket* ws, const Data& data) override
    {
        auto* socket = dynamic_cast<LuaWebSocket*>(ws);
        if (!socket)
            return;
        const int handler =
            ScriptHandlerMgr::getInstance()->getObjectHandler(socket, ScriptHandlerMgr::HandlerType::WEBSOCKET_MESSAGE);
        ge::LuaStack* stack = luaStack();
        if (handler <= 0 || !stack || !stack->getLuaState())
            return;
        lua_State* L = stack->getLuaState();
        if (data.isBinary) {
            // One entry per byte: a large message may not fit in Lua's memory,
            // which must end in the error handler, not in a panic.
            lua_pushcfunction(L, pushByteTable);
            lua_pushlightuserdata(L, const_cast<Data*>(&data));
            if (lua_pcall(L, 1, 1, 0) != 0) {
                ge::log("ge.WebSocket: a binary message of %td bytes does not fit in Lua's memory: %s", data.len,
                        lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
                lua_pop(L, 1);
                sendEvent(ws, ScriptHandlerMgr::HandlerType::WEBSOCKET_ERROR);
                return;
            }
        } else {
            lua_pushlstring(L, data.bytes ? data.bytes : "", std::size_t(data.len));
        }
        // The handler may let the socket go: nothing of it is touched after.
        stack->executeFunctionByHandler(handler, 1);
        stack->clean();
        // A byte table is eight times its message: collected before the next
        // one is made, or a burst of large messages piles them up.
        if (data.isBinary && data.len >= kCollectAfterBytes)
            lua_gc(L, LUA_GCCOLLECT, 0);
    }

    // The message's bytes are dropped as they come (the socket's line says
    // so): the script hears of it as an error, as it passes the limit.
    void onMessageTooLarge(WebSocket* ws, std::size_t, bool) override
    {
        sendEvent(ws, ScriptHandlerMgr::HandlerType::WEBSOCKET_ERROR);
    }

private:
    int _hold = LUA_NOREF; // the registry reference that holds the socket's userdata while it is open

    // Protected call: the received message (light user data) as a table of its byte values.
    static int pushByteTable(lua_State* L)
    {
        const auto* data = static_cast<const Data*>(lua_touserdata(L, 1));
        lua_createtable(L, int(data->len), 0);
        for (std::ptrdiff_t i = 0; i < data->len; ++i) {
            lua_pushinteger(L, static_cast<unsigned char>(data->bytes[i]));
            lua_rawseti(L, -2, int(i + 1));
        }
        return 1;
    }
    static ge::LuaStack* luaStack()
    {
        ge::ScriptEngineProtocol* engine = ge::ScriptEngineRegistry::getInstance()->getScriptEngine();
        return engine && engine->getEngineKind() == ge::kScriptEngineLua
                   ? static_cast<ge::LuaEngine*>(engine)->getLuaStack()
                   : nullptr;
    }
    static void sendEvent(WebSocket* ws, ScriptHandlerMgr::HandlerType kind)
    {
        auto* socket = dynamic_cast<LuaWebSocket*>(ws);
        if (!socket)
            return;
        if (const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(socket, kind)) {
            ge::CommonScriptData data(handler, "");
            ge::ScriptEvent event{ge::kCommonEvent, &data};
            ge::ScriptEngineRegistry::getInstance()->sendEvent(&event);
        }
    }
};

const char kClass[] = "ge.WebSocket";

// Collecting the socket closes it and lets its handlers go.
void collect(void* socket)
{
    delete static_cast<LuaWebSocket*>(socket);
}

// The scheme of a URL that names one ("http" in "http://host/"), else empty.
std::string schemeOf(const std::string& url)
{
    const std::size_t end = url.find("://");
    if (end == std::string::npos || end == 0)
        return {};
    for (std::size_t i = 0; i < end; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && std::strchr("+-.", url[i]) == nullptr)
            return {};
    return url.substr(0, end);
}

// A new socket connecting to the URL, handed to Lua's collector. Its ready
// state tells a script whether the URL was usable.
int pushNewSocket(lua_State* L, const char* function, const std::string& url, const std::vector<std::string>* protocols)
{
    const std::string scheme = schemeOf(url);
    if (!scheme.empty() && scheme != "ws" && scheme != "wss")
        return luaL_error(L, "ge.WebSocket:%s: the URL %s is of the scheme '%s'; ws:// or wss:// expected", function,
                          ge::StringUtils::urlForLog(url).c_str(), scheme.c_str());
    const WebSocket::Url parts = WebSocket::parseUrl(url);
    if (!WebSocket::fitsHandshake(parts))
        return luaL_error(L,
                          "ge.WebSocket: the URL's host (%d bytes) or path (%d bytes) is too long; at most %d and %d",
                          int(parts.host.size()), int(parts.path.size()), int(WebSocket::kMaxHostLength),
                          int(WebSocket::kMaxPathLength));
    auto* socket = new (std::nothrow) LuaWebSocket();
    if (!socket)
        return 0;
    tolua_pushusertype(L, socket, kClass);
    tolua_register_gc(L, lua_gettop(L));
    // A socket that connects reports its close, which lets the hold go.
    if (socket->init(*socket, url, protocols))
        socket->holdWhileOpen(L);
    return 1;
}

int argumentError(lua_State* L, const char* text, tolua_Error* error)
{
    tolua_error(L, text, error);
    return 0;
}

// A string (or a number) at the index. tolua++ lets nil pass as a string,
// which would leave the call without its text.
bool isString(lua_State* L, int index, tolua_Error* error)
{
    if (lua_isstring(L, index))
        return true;
    *error = tolua_Error{index, 0, "string"};
    return false;
}

int wsCreate(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertable(L, 1, kClass, 0, &error) || !isString(L, 2, &error) || !tolua_isnoobj(L, 3, &error))
        return argumentError(L, "#ferror in function 'create'.", &error);
    return pushNewSocket(L, "create", lua_tostring(L, 2), nullptr);
}

int wsCreateByAProtocol(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertable(L, 1, kClass, 0, &error) || !isString(L, 2, &error) || !isString(L, 3, &error) ||
        !tolua_isnoobj(L, 4, &error))
        return argumentError(L, "#ferror in function 'createByAProtocol'.", &error);
    const std::vector<std::string> protocols{lua_tostring(L, 3)};
    return pushNewSocket(L, "createByAProtocol", lua_tostring(L, 2), &protocols);
}

int wsCreateByProtocolArray(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertable(L, 1, kClass, 0, &error) || !isString(L, 2, &error) ||
        !tolua_isusertype(L, 3, "GEArray", 0, &error) || !tolua_isnoobj(L, 4, &error))
        return argumentError(L, "#ferror in function 'createByProtocolArray'.", &error);
    std::vector<std::string> protocols;
    if (auto* array = static_cast<ge::__Array*>(tolua_tousertype(L, 3, nullptr))) {
        for (std::int64_t i = 0; i < array->count(); ++i) {
            ge::Ref* element = array->getObjectAtIndex(i);
            if (!element)
                break;
            if (auto* text = dynamic_cast<ge::__String*>(element))
                protocols.emplace_back(text->getCString());
        }
    }
    return pushNewSocket(L, "createByProtocolArray", lua_tostring(L, 2), &protocols);
}

int wsGetReadyState(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !tolua_isnoobj(L, 2, &error))
        return argumentError(L, "#ferror in function 'getReadyState'.", &error);
    auto* socket = static_cast<LuaWebSocket*>(tolua_tousertype(L, 1, nullptr));
    lua_pushinteger(L, socket ? int(socket->getReadyState()) : -1);
    return 1;
}

int wsClose(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !tolua_isnoobj(L, 2, &error))
        return argumentError(L, "#ferror in function 'close'.", &error);
    if (auto* socket = static_cast<LuaWebSocket*>(tolua_tousertype(L, 1, nullptr)))
        socket->close();
    return 0;
}

int wsSendString(lua_State* L)
{
    tolua_Error error;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !isString(L, 2, &error) || !tolua_isnoobj(L, 3, &error))
        return argumentError(L, "#ferror in function 'sendString'.", &error);
    auto* socket = static_cast<LuaWebSocket*>(tolua_tousertype(L, 1, nullptr));
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    if (!socket || !text)
        return 0;
    // A text with a zero byte inside goes as binary, whole.
    const bool sent = std::strlen(text) == length
                          ? socket->send(std::string(text, length))
                          : socket->send(reinterpret_cast<const unsigned char*>(text), unsigned(length));
    if (!sent) {
        // By ready state. An open socket takes every message: one open now
        // opened after the refusal.
        static const char* const kWhen[] = {
            "before the open event (the socket is connecting)", "before the open event (the socket is connecting)",
            "after its connection failed (the socket is closing)", "after the close (the socket is closed)"};
        const char* when = kWhen[int(socket->getReadyState())];
        const std::string url = socket->getUrl();
        ge::logOnceFor("ge.WebSocket send " + url + when, "ge.WebSocket %s: sendString %s; the message is not sent",
                       url.c_str(), when);
    }
    return 0;
}

bool isFunction(lua_State* L, int index, tolua_Error* error)
{
    if (lua_isfunction(L, index))
        return true;
    *error = tolua_Error{index, 0, "function"};
    return false;
}

// The event number 0 to 3 at the index as a handler kind; false for others.
bool eventKind(lua_State* L, int index, ScriptHandlerMgr::HandlerType* kind, tolua_Error* error)
{
    const lua_Number event = lua_tonumber(L, index);
    if (event != 0 && event != 1 && event != 2 && event != 3) {
        *error = tolua_Error{index, 0, "event number 0 to 3"};
        return false;
    }
    *kind = ScriptHandlerMgr::HandlerType(kOpenHandler + int(event));
    return true;
}

int wsRegisterScriptHandler(lua_State* L)
{
    tolua_Error error;
    ScriptHandlerMgr::HandlerType kind;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !isFunction(L, 2, &error) || !tolua_isnumber(L, 3, 0, &error) ||
        !tolua_isnoobj(L, 4, &error) || !eventKind(L, 3, &kind, &error))
        return argumentError(L, "#ferror in function 'registerScriptHandler'.", &error);
    auto* socket = static_cast<LuaWebSocket*>(tolua_tousertype(L, 1, nullptr));
    if (socket)
        ScriptHandlerMgr::getInstance()->registerScriptHandler(socket, toluafix_ref_function(L, 2, 0), kind);
    return 0;
}

int wsUnregisterScriptHandler(lua_State* L)
{
    tolua_Error error;
    ScriptHandlerMgr::HandlerType kind;
    if (!tolua_isusertype(L, 1, kClass, 0, &error) || !tolua_isnumber(L, 2, 0, &error) ||
        !tolua_isnoobj(L, 3, &error) || !eventKind(L, 2, &kind, &error))
        return argumentError(L, "#ferror in function 'unregisterScriptHandler'.", &error);
    if (auto* socket = static_cast<LuaWebSocket*>(tolua_tousertype(L, 1, nullptr)))
        ScriptHandlerMgr::getInstance()->unregisterScriptHandler(socket, kind);
    return 0;
}

} // namespace

int lua_register_websocket_class(lua_State* L)
{
    tolua_open(L);
    tolua_usertype(L, kClass);
    tolua_usertype(L, "GEArray");
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    tolua_cclass(L, "WebSocket", kClass, "", nullptr);
    toluafix_set_collector(kClass, collect);
    tolua_beginmodule(L, "WebSocket");
    tolua_function(L, "create", wsCreate);
    tolua_function(L, "createByAProtocol", wsCreateByAProtocol);
    tolua_function(L, "createByProtocolArray", wsCreateByProtocolArray);
    tolua_function(L, "getReadyState", wsGetReadyState);
    tolua_function(L, "close", wsClose);
    tolua_function(L, "sendString", wsSendString);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}

int lua_register_websocket_handlers(lua_State* L)
{
    lua_pushstring(L, kClass);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "registerScriptHandler");
        lua_pushcfunction(L, wsRegisterScriptHandler);
        lua_rawset(L, -3);
        lua_pushstring(L, "unregisterScriptHandler");
        lua_pushcfunction(L, wsUnregisterScriptHandler);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 1;
}

int lua_register_network_module(lua_State* L)
{
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1)) {
        register_cjson_preload(L);
        lua_register_websocket_class(L);
        lua_register_websocket_handlers(L);
        lua_register_xml_http_request(L);
    }
    lua_pop(L, 1);
    return 1;
}
