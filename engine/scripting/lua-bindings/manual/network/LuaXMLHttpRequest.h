#pragma once

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace ge {
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace network
} // namespace ge

// The native side of the scripts' ge.XMLHttpRequest: one HTTP request at a
// time through the engine client, with one script handler told of every
// answer or failure. The handler is registered with the script handler
// manager only while requests are in flight; the binding keeps it with the
// script's object the rest of the time.
class LuaMinXmlHttpRequest : public ge::Ref {
public:
    enum class ResponseType : std::int32_t {
        Arraybuffer = 1,
        Json = 4
    };
    enum ReadyState : std::int32_t {
        Unsent = 0,
        Opened = 1,
        Done = 4
    };

    LuaMinXmlHttpRequest();
    ~LuaMinXmlHttpRequest() override;

    void open(const std::string& method, const std::string& url, bool asynchronous);
    // Sends the body with POST and PUT only, and the request headers; the
    // object is retained until the answer.
    void send(const char* body, std::size_t length);
    // Keeps the script's object (the value at index) from being collected
    // while a request is in flight: its handler may still want it. Let go
    // once the last answer has been handled.
    void holdWhileInFlight(lua_State* L, int index);
    // The Lua state is collecting the object (it is closing): nothing to let go of.
    void forgetLuaHold();
    void abort();
    // False for a name or value that would break the header line.
    bool setRequestHeader(const std::string& name, const std::string& value);
    std::string getAllResponseHeaders() const;
    // Empty when the answer did not carry the name.
    std::string getResponseHeader(const std::string& name) const;
    void storeResponseHeaderLine(const std::string& line);

    std::int32_t getResponseType() const { return _responseType; }
    void setResponseType(std::int32_t type) { _responseType = type; }
    std::uint32_t getTimeout() const { return _timeout; }
    // Milliseconds; 0 leaves the client's own time-outs.
    void setTimeout(std::uint32_t milliseconds) { _timeout = milliseconds; }
    bool getWithCredentials() const { return _withCredentials; }
    void setWithCredentials(bool value) { _withCredentials = value; }
    std::int32_t getReadyState() const { return _readyState; }
    std::int32_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    // The body of the answer, when it could not be kept with the script's
    // object (where the binding reads it first).
    const std::string& getResponseData() const { return _responseData; }
    bool hasError() const { return _errorFlag; }
    int requestsInFlight() const { return _inFlight; }

private:
    void onResponse(ge::network::HttpClient* client, ge::network::HttpResponse* response);
    // A request has ended, its answer handled or dropped.
    void requestEnded();
    // Hands the answer's body to the script's object held for the request,
    // else keeps it here.
    void keepAnswer(const std::vector<char>& body);

    std::string _url;
    std::string _method;
    std::string _responseData;
    std::int32_t _readyState = Unsent;
    std::int32_t _status = 0;
    std::string _statusText;
    std::int32_t _responseType = 0;
    std::uint32_t _timeout = 0;
    bool _isAsync = false;
    // Each send hands the client a request of its own, built from these:
    // one still in flight is never changed under its thread.
    int _requestType = 4;
    bool _withCredentials = true;
    std::map<std::string, std::string> _responseHeaders;
    std::map<std::string, std::string> _requestHeaders;
    bool _errorFlag = false;
    bool _isAborted = false;
    int _inFlight = 0; // requests sent and not yet ended
    // The registry reference that holds the script's object while requests
    // are in flight (0 for none), and the state it is in: the state outlives
    // it, as closing the state collects the object (forgetLuaHold).
    int _luaHold = 0;
    lua_State* _luaState = nullptr;
};

// Registers the class "ge.XMLHttpRequest" (base "ge.Ref"); returns 1.
int lua_register_xml_http_request(lua_State* L);
