#pragma once
// The answer to one HttpRequest, made by the client and handed to the
// request's callback on the main thread.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {
namespace network {

class HttpRequest;

class HttpResponse : public Ref {
public:
    // Retains the request until the response goes.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    // True when the server answered, whatever the status.
    bool isSucceed() const { return _succeeded; }
    std::vector<char>* getResponseData() { return &_responseData; }
    // "HTTP/1.1 <code> <text>" then one "Name: value" line a field, no final newline.
    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    // The status code, or -1 when the exchange failed.
    int64_t getResponseCode() const { return _responseCode; }
    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }
    const std::string& getResponseDataString() const { return _responseDataString; }

    void setSucceed(bool succeeded) { _succeeded = succeeded; }
    void setResponseData(const std::vector<char>& data) { _responseData = data; }
    void setResponseHeader(const std::vector<char>& header) { _responseHeader = header; }
    void setResponseCode(int64_t code) { _responseCode = code; }
    void setErrorBuffer(const char* text) { _errorBuffer = text ? text : ""; }
    void setResponseDataString(const char* text, size_t len) { _responseDataString.assign(text, len); }

private:
    HttpRequest* _request;
    bool _succeeded = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode = 0;
    std::string _errorBuffer;
    std::string _responseDataString;
};

} // namespace network
} // namespace ge
