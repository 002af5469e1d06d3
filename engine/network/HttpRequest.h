#pragma once
// One request for the engine HTTP client: what to send and whom to tell.
#include "engine/foundation/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace ge {
namespace network {

class HttpClient;
class HttpResponse;

using SEL_HttpResponse = void (Ref::*)(HttpClient* client, HttpResponse* response);
using HttpRequestCallback = std::function<void(HttpClient* client, HttpResponse* response)>;
#define GE_HTTP_RESPONSE_SELECTOR(selector) static_cast<ge::network::SEL_HttpResponse>(&selector)

class HttpRequest : public Ref {
public:
    enum class Type {
        GET,
        POST,
        PUT,
        DELETE,
        UNSET
    };

    HttpRequest() = default;
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    void setRequestData(const char* buffer, size_t len) { _requestData.assign(buffer, buffer + len); }
    const char* getRequestData() { return _requestData.empty() ? nullptr : _requestData.data(); }
    size_t getRequestDataSize() const { return _requestData.size(); }

    // Seconds allowed to connect and to stall once connected; 0 keeps the client's.
    void setTimeout(int seconds) { _timeoutSeconds = seconds; }
    int getTimeout() const { return _timeoutSeconds; }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    // The target is retained while set.
    void setResponseCallback(Ref* target, SEL_HttpResponse selector);
    // Used instead of target and selector when set.
    void setResponseCallback(const HttpRequestCallback& callback) { _callback = callback; }
    Ref* getTarget() const { return _target; }
    SEL_HttpResponse getSelector() const { return _selector; }
    const HttpRequestCallback& getCallback() const { return _callback; }

    // Each "Name:value"; the value is everything after the first ':'.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

private:
    Type _requestType = Type::UNSET;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr;
    SEL_HttpResponse _selector = nullptr;
    HttpRequestCallback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    int _timeoutSeconds = 0;
};

} // namespace network
} // namespace ge
