#include "engine/scripting/lua-bindings/manual/network/LuaXMLHttpRequest.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/StringUtils.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaFunctionHandler.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptHandlerMgr.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <cctype>
#include <memory>
#include <new>
#include <vector>

using ge::network::HttpRequest;

namespace {

constexpr auto kReadyStateHandler = ge::ScriptHandlerMgr::HandlerType::XMLHTTPREQUEST_READY_STATE_CHANGE;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without the blanks and line ends a header value or status carries around it.
std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

HttpRequest::Type requestType(const std::string& method)
{
    static const struct {
        const char* lower;
        const char* upper;
        HttpRequest::Type type;
    } kMethods[] = {{"post", "POST", HttpRequest::Type::POST},
                    {"get", "GET", HttpRequest::Type::GET},
                    {"put", "PUT", HttpRequest::Type::PUT},
                    {"delete", "DELETE", HttpRequest::Type::DELETE}};
    for (const auto& m : kMethods)
        if (method == m.lower || method == m.upper)
            return m.type;
    return HttpRequest::Type::UNSET;
}

// What a failure is logged once under: the request and the client's words
// without their numbers, which count milliseconds and bytes that differ
// between tries of the same cause.
std::string failureCause(const std::string& method, const std::string& url, const std::string& reason)
{
    std::string cause = method + " " + url + " ";
    for (char c : reason)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            cause += c;
    return cause;
}

// A request's ready-state handler is kept in its userdata's peer table, under
// this key's address. A handler that names its own request then only makes a
// cycle that the collector takes once the script lets the request go; in the
// handler manager, a root, it would keep the request and its answer for ever.
// The manager holds the handler only while requests are in flight (when the
// userdata is held anyway), for the answer to find it.
const char kHandlerKey = 0;

// Pushes the peer table of the userdata at the (absolute) index; one is made
// when `make`, else nil is pushed when it has none.
void pushPeer(lua_State* L, int index, bool make)
{
    lua_getfenv(L, index);
    if (lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX))
        return;
    lua_pop(L, 1);
    if (!make) {
        lua_pushnil(L);
        return;
    }
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfenv(L, index);
}

// The answer's body is kept in the same peer table, under this key's address,
// as a Lua string: the collector counts its bytes, so a request that is let
// go with a large answer is collected at the pace of its size, not at that of
// the few bytes of Lua it otherwise takes.
const char kAnswerKey = 0;

// Protected call: keeps the body (light user data, a vector) with the userdata at 2.
int keepAnswerInPeer(lua_State* L)
{
    const auto* body = static_cast<const std::vector<char>*>(lua_touserdata(L, 1));
    // The answers before this one are mostly garbage by now.
    ge::lua::collectAtThePaceOf(L, body->size());
    pushPeer(L, 2, true);
    lua_pushlightuserdata(L, const_cast<char*>(&kAnswerKey));
    lua_pushlstring(L, body->data(), body->size());
    lua_rawset(L, -3);
    return 0;
}

} // namespace

LuaMinXmlHttpRequest::LuaMinXmlHttpRequest() = default;

LuaMinXmlHttpRequest::~LuaMinXmlHttpRequest()
{
    // The handler would otherwise stay held for an object that is gone.
    ge::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this);
    _responseHeaders.clear();
    _requestHeaders.clear();
}

void LuaMinXmlHttpRequest::open(const std::string& method, const std::string& url, bool asynchronous)
{
    _url = url;
    _method = method;
    _isAsync = asynchronous;
    if (url.size() >= 6 && endsWith(url, ".json"))
        _responseType = std::int32_t(ResponseType::Json);
    _requestType = int(requestType(method));
    _readyState = Opened;
    _status = 0;
    _isAborted = false;
}

void LuaMinXmlHttpRequest::send(const char* body, std::size_t length)
{
    // Nothing of an earlier answer is presented as this one's.
    _responseHeaders.clear();
    _responseData.clear();
    _statusText.clear();
    _status = 0;
    _errorFlag = false;
    auto* request = new (std::nothrow) HttpRequest();
    if (!request)
        return;
    request->setRequestType(HttpRequest::Type(_requestType));
    request->setUrl(_url);
    const bool takesBody = _method == "post" || _method == "POST" || _method == "put" || _method == "PUT";
    if (body && length > 0 && takesBody)
        request->setRequestData(body, length);
    std::vector<std::string> lines;
    for (const auto& [name, value] : _requestHeaders)
        lines.push_back(name + ": " + value);
    request->setHeaders(lines);
    request->setTimeout(int((_timeout + 999) / 1000));
    // Kept alive until the answer, whatever the script does with it meanwhile:
    // the reference goes with the request's callback, also when the answer
    // never comes to it (a client ended meanwhile drops its answers).
    retain();
    ++_inFlight;
    const std::shared_ptr<LuaMinXmlHttpRequest> self(this, [](LuaMinXmlHttpRequest* object) {
        object->requestEnded();
        object->release();
    });
    request->setResponseCallback([self](ge::network::HttpClient* client, ge::network::HttpResponse* response) {
        self->onResponse(client, response);
    });
    ge::network::HttpClient::getInstance()->sendOnOwnThread(request);
    request->release();
}

void LuaMinXmlHttpRequest::holdWhileInFlight(lua_State* L, int index)
{
    if (_inFlight == 0 || _luaHold)
        return;
    lua_pushvalue(L, index);
    _luaHold = luaL_ref(L, LUA_REGISTRYINDEX);
    // The answer is kept on the engine's state: a coroutine that sent the
    // request may be gone by then (its threads share the registry).
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    _luaState = stack && ge::lua::sharesState(L, stack->getLuaState()) ? stack->getLuaState() : L;
}

void LuaMinXmlHttpRequest::forgetLuaHold()
{
    _luaHold = 0;
    _luaState = nullptr;
}

void LuaMinXmlHttpRequest::requestEnded()
{
    if (--_inFlight > 0)
        return;
    // The handler stays with the script's object (its peer table) for a later send.
    ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(this, kReadyStateHandler);
    if (!_luaHold)
        return;
    luaL_unref(_luaState, LUA_REGISTRYINDEX, _luaHold);
    forgetLuaHold();
}

void LuaMinXmlHttpRequest::abort()
{
    _isAborted = true;
    _readyState = Unsent;
}

bool LuaMinXmlHttpRequest::setRequestHeader(const std::string& name, const std::string& value)
{
    // A line break or zero byte would let the text add header lines of its own.
    if (name.empty() || name.find_first_of(std::string("\r\n\0:", 4)) != std::string::npos ||
        value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    auto found = _requestHeaders.find(name);
    if (found == _requestHeaders.end())
        _requestHeaders.emplace(name, value);
    else
        found->second += "," + value;
    return true;
}

std::string LuaMinXmlHttpRequest::getAllResponseHeaders() const
{
    std::string text;
    for (const auto& [name, value] : _responseHeaders)
        text += name + ": " + value + "\n";
    return text;
}

std::string LuaMinXmlHttpRequest::getResponseHeader(const std::string& name) const
{
    auto found = _responseHeaders.find(name);
    return found == _responseHeaders.end() ? std::string() : found->second;
}

void LuaMinXmlHttpRequest::storeResponseHeaderLine(const std::string& line)
{
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        _responseHeaders[line.substr(0, colon)] = trimmed(line.substr(colon + 1));
        return;
    }
    // A status line: the text after the protocol word.
    const std::size_t protocolEnd = line.find(' ');
    if (protocolEnd != std::string::npos && protocolEnd > 3 && line.compare(0, 4, "HTTP") == 0)
        _statusText = trimmed(line.substr(protocolEnd + 1));
}

void LuaMinXmlHttpRequest::onResponse(ge::network::HttpClient*, ge::network::HttpResponse* response)
{
    if (_isAborted)
        return;
    if (response->isSucceed()) {
        const std::vector<char>& header = *response->getResponseHeader();
        const std::string text(header.begin(), header.end());
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            storeResponseHeaderLine(text.substr(start, end - start));
        storeResponseHeaderLine(text.substr(start));
        // Every answer is an answer: the script sees its code and body.
        keepAnswer(*response->getResponseData());
        _status = std::int32_t(response->getResponseCode());
        _readyState = Done;
    } else {
        _errorFlag = true;
        _status = 0;
        // Why no answer came (refused, timed out, no such host), in the client's words.
        _statusText = response->getErrorBuffer();
        ge::logOnceFor(failureCause(_method, _url, _statusText), "XMLHttpRequest: %s %s failed: %s", _method.c_str(),
                       ge::StringUtils::urlForLog(_url).c_str(), _statusText.c_str());
    }
    if (const int handler = ge::ScriptHandlerMgr::getInstance()->getObjectHandler(this, kReadyStateHandler)) {
        ge::CommonScriptData data(handler, "");
        ge::ScriptEvent event{ge::kCommonEvent, &data};
        ge::ScriptEngineRegistry::getInstance()->sendEvent(&event);
    }
}

void LuaMinXmlHttpRequest::keepAnswer(const std::vector<char>& body)
{
    if (_luaHold) {
        lua_pushcfunction(_luaState, keepAnswerInPeer);
        lua_pushlightuserdata(_luaState, const_cast<std::vector<char>*>(&body));
        lua_rawgeti(_luaState, LUA_REGISTRYINDEX, _luaHold);
        if (lua_pcall(_luaState, 2, 0, 0) == 0)
            return;
        ge::log("XMLHttpRequest: the answer of %zu bytes from %s could not be kept in Lua's memory, so it is kept "
                "beside it: %s",
                body.size(), ge::StringUtils::urlForLog(_url).c_str(),
                lua_tostring(_luaState, -1) ? lua_tostring(_luaState, -1) : "");
        lua_pop(_luaState, 1);
    }
    _responseData.assign(body.begin(), body.end());
}

// ---- Lua interface

namespace {

const char kClass[] = "ge.XMLHttpRequest";

// Hands the handler kept with the userdata at the index to the manager, or
// takes it away there when none is kept.
void registerKeptHandler(lua_State* L, int index, LuaMinXmlHttpRequest* object)
{
    pushPeer(L, index, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    if (lua_isfunction(L, -1))
        ge::ScriptHandlerMgr::getInstance()->registerScriptHandler(object, toluafix_ref_function(L, lua_gettop(L), 0),
                                                                   kReadyStateHandler);
    else
        ge::ScriptHandlerMgr::getInstance()->unregisterScriptHandler(object, kReadyStateHandler);
    lua_pop(L, 2);
}

// Keeps the value at `value` (a function or nil) as the handler of the userdata at 1.
void keepHandler(lua_State* L, int value, LuaMinXmlHttpRequest* object)
{
    pushPeer(L, 1, true);
    lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (object->requestsInFlight() > 0)
        registerKeptHandler(L, 1, object);
}

// Pushes the answer's body of the request at 1: the string kept with its
// userdata, else the object's own copy.
void pushAnswer(lua_State* L, const LuaMinXmlHttpRequest* object)
{
    pushPeer(L, 1, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<char*>(&kAnswerKey));
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_isstring(L, -1))
            return;
    }
    lua_pop(L, 1);
    ge::lua::push(L, object->getResponseData());
}

// A new send lets the body of the last answer go.
void dropKeptAnswer(lua_State* L)
{
    pushPeer(L, 1, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<char*>(&kAnswerKey));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

LuaMinXmlHttpRequest* request(lua_State* L, const char* binding)
{
    return ge::lua::self<LuaMinXmlHttpRequest>(L, kClass, binding);
}

int countError(lua_State* L, const char* function, int argc, int expected)
{
    return luaL_error(L, "'%s' function of XMLHttpRequest wrong number of arguments: %d, was expecting %d\n", function,
                      argc, expected);
}

// Lua owns one reference; its collection lets it go. An object held for its
// requests in flight is collected only when the state closes.
void collect(void* object)
{
    auto* request = static_cast<LuaMinXmlHttpRequest*>(object);
    request->forgetLuaHold();
    request->release();
}

int xhrNew(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "XMLHttpRequest", argc, 0);
    auto* object = new (std::nothrow) LuaMinXmlHttpRequest();
    if (!object)
        return 0;
    tolua_pushusertype(L, object, kClass);
    tolua_register_gc(L, lua_gettop(L));
    return 1;
}

int xhrOpen(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 2)
        return countError(L, "open", argc, 2);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_open");
    std::string method, url;
    ge::lua::read(L, 2, &method);
    ge::lua::read(L, 3, &url);
    object->open(method, url, argc == 2 || lua_toboolean(L, 4));
    return 0;
}

int xhrSend(lua_State* L)
{
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_send");
    std::size_t length = 0;
    const char* body = lua_gettop(L) == 2 && lua_isstring(L, 2) ? lua_tolstring(L, 2, &length) : nullptr;
    dropKeptAnswer(L);
    object->send(body, length);
    object->holdWhileInFlight(L, 1);
    if (object->requestsInFlight() > 0)
        registerKeptHandler(L, 1, object);
    return 0;
}

int xhrAbort(lua_State* L)
{
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_abort");
    if (lua_gettop(L) == 1)
        object->abort();
    return 0;
}

int xhrSetRequestHeader(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        return countError(L, "setRequestHeader", argc, 2);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_setRequestHeader");
    std::string name, value;
    if (!ge::lua::read(L, 2, &name) || !ge::lua::read(L, 3, &value) || !object->setRequestHeader(name, value))
        return ge::lua::invalidArguments(L, "lua_ge_XMLHttpRequest_setRequestHeader");
    return 0;
}

int xhrGetAllResponseHeaders(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return countError(L, "getAllResponseHeaders", argc, 0);
    ge::lua::push(L, request(L, "lua_ge_XMLHttpRequest_getAllResponseHeaders")->getAllResponseHeaders());
    return 1;
}

int xhrGetResponseHeader(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return countError(L, "getResponseHeader", argc, 1);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_getResponseHeader");
    std::string name;
    ge::lua::read(L, 2, &name);
    ge::lua::push(L, object->getResponseHeader(name));
    return 1;
}

int xhrRegisterScriptHandler(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return countError(L, "registerScriptHandler", argc, 1);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_registerScriptHandler");
    if (!lua_isfunction(L, 2))
        return ge::lua::functionArgument(L, 2, "lua_ge_XMLHttpRequest_registerScriptHandler",
                                         "XMLHttpRequest:registerScriptHandler", 1);
    keepHandler(L, 2, object);
    return 0;
}

int xhrUnregisterScriptHandler(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return countError(L, "unregisterScriptHandler", argc, 0);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_unregisterScriptHandler");
    lua_pushnil(L);
    keepHandler(L, lua_gettop(L), object);
    return 0;
}

// ---- properties

template <class T, T (LuaMinXmlHttpRequest::*Get)() const>
int getNumber(lua_State* L)
{
    ge::lua::push(L, (request(L, "lua_ge_XMLHttpRequest_get")->*Get)());
    return 1;
}

template <class T, void (LuaMinXmlHttpRequest::*Set)(T)>
int setValue(lua_State* L, const char* name)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        return countError(L, name, argc, 1);
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_set");
    T value{};
    ge::lua::read(L, 2, &value);
    (object->*Set)(value);
    return 0;
}

int setResponseType(lua_State* L)
{
    return setValue<std::int32_t, &LuaMinXmlHttpRequest::setResponseType>(L, "setResponseType");
}

int setWithCredentials(lua_State* L)
{
    return setValue<bool, &LuaMinXmlHttpRequest::setWithCredentials>(L, "setWithCredentials");
}

int setTimeout(lua_State* L)
{
    return setValue<std::uint32_t, &LuaMinXmlHttpRequest::setTimeout>(L, "setTimeout");
}

int getWithCredentials(lua_State* L)
{
    lua_pushboolean(L, request(L, "lua_ge_XMLHttpRequest_getWithCredentials")->getWithCredentials());
    return 1;
}

int getStatusText(lua_State* L)
{
    lua_pushstring(L, request(L, "lua_ge_XMLHttpRequest_getStatusText")->getStatusText().c_str());
    return 1;
}

int getResponseText(lua_State* L)
{
    pushAnswer(L, request(L, "lua_ge_XMLHttpRequest_getResponseText"));
    return 1;
}

int getResponse(lua_State* L)
{
    LuaMinXmlHttpRequest* object = request(L, "lua_ge_XMLHttpRequest_getResponse");
    const std::int32_t type = object->getResponseType();
    const bool answered = object->getReadyState() == LuaMinXmlHttpRequest::Done && !object->hasError();
    if (type == std::int32_t(LuaMinXmlHttpRequest::ResponseType::Arraybuffer)) {
        if (!answered)
            return 0;
        pushAnswer(L, object);
        std::size_t size = 0;
        const char* data = lua_tolstring(L, -1, &size);
        lua_createtable(L, int(size), 0);
        for (std::size_t i = 0; i < size; ++i) {
            lua_pushinteger(L, static_cast<unsigned char>(data[i]));
            lua_rawseti(L, -2, int(i + 1));
        }
        return 1;
    }
    if (type == std::int32_t(LuaMinXmlHttpRequest::ResponseType::Json) && !answered)
        return 0;
    pushAnswer(L, object);
    return 1;
}

} // namespace

int lua_register_xml_http_request(lua_State* L)
{
    tolua_open(L);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    tolua_usertype(L, "ge.Ref");
    tolua_usertype(L, kClass);
    tolua_cclass(L, "XMLHttpRequest", kClass, "ge.Ref", nullptr);
    toluafix_set_collector(kClass, collect);
    tolua_beginmodule(L, "XMLHttpRequest");
    tolua_variable(L, "responseType", getNumber<std::int32_t, &LuaMinXmlHttpRequest::getResponseType>, setResponseType);
    tolua_variable(L, "withCredentials", getWithCredentials, setWithCredentials);
    tolua_variable(L, "timeout", getNumber<std::uint32_t, &LuaMinXmlHttpRequest::getTimeout>, setTimeout);
    tolua_variable(L, "readyState", getNumber<std::int32_t, &LuaMinXmlHttpRequest::getReadyState>, nullptr);
    tolua_variable(L, "status", getNumber<std::int32_t, &LuaMinXmlHttpRequest::getStatus>, nullptr);
    tolua_variable(L, "statusText", getStatusText, nullptr);
    tolua_variable(L, "responseText", getResponseText, nullptr);
    tolua_variable(L, "response", getResponse, nullptr);
    static const luaL_Reg functions[] = {{"new", xhrNew},
                                         {"open", xhrOpen},
                                         {"send", xhrSend},
                                         {"abort", xhrAbort},
                                         {"setRequestHeader", xhrSetRequestHeader},
                                         {"getAllResponseHeaders", xhrGetAllResponseHeaders},
                                         {"getResponseHeader", xhrGetResponseHeader},
                                         {"registerScriptHandler", xhrRegisterScriptHandler},
                                         {"unregisterScriptHandler", xhrUnregisterScriptHandler},
                                         {}};
    for (const luaL_Reg* f = functions; f->name; ++f)
        tolua_function(L, f->name, f->func);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
