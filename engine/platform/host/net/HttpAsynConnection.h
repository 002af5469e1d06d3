#pragma once
// One HTTP exchange over libcurl, standing in for the platform's URL connection.
// startRequest blocks its thread until the exchange has ended; the engine HTTP
// client's transfer queue runs many side by side instead (beginTransfer,
// endTransfer). The results are read afterwards.
#include "engine/platform/host/net/ArrivalCount.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ge {
namespace host {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

class ContentDecoder;

// What to send. An empty method leaves the method unset (a plain GET).
struct UrlRequest {
    std::string method;
    std::string url;
    HeaderFields headers; // set in order; a later name replaces an earlier one
    std::vector<char> body; // sent when not empty
    long timeoutMs = 15000; // connect time-out, and the longest stall once connected
    long deadlineMs = 0; // the whole exchange's limit from when it was sent, however it moves; 0 for none
    std::string cookie; // "name=value; ..." to send, empty for none
    bool collectCookies = false; // gather the cookies the answer sets (receivedCookies)
    // A longer body fails the exchange (a connection error), counted as it is
    // decoded and as it comes on the wire, and so is each coding's input: the
    // answer is asked for, and handed over, gzip or deflate decoded. A coded
    // body that stops before its stream's end, or goes on past it with bytes
    // that are no gzip member, fails too. Whatever libcurl does with them,
    // the bytes its connections receive for the exchange are bounded too, at
    // ArrivalCount::boundFor(maxResponseBytes).
    int64_t maxResponseBytes = 64 * 1024 * 1024;
};

struct UrlError {
    std::string domain;
    long code = 0;
    std::string description;
};

// A cookie as the answer set it, in the cookie file's columns.
struct ReceivedCookie {
    std::string domain;
    bool tailMatch = false;
    std::string path;
    bool secure = false;
    int64_t expires = 0; // seconds since 1970, 0 for a session cookie
    std::string name;
    std::string value;
};

class HttpAsynConnection {
public:
    // The header and trailer lines of an answer kept (each counted with
    // kHeaderFieldCost more for its keeping); past it the exchange fails.
    static constexpr int64_t kMaxHeaderBytes = 256 * 1024;
    static constexpr int64_t kHeaderFieldCost = 64;

    HttpAsynConnection();
    ~HttpAsynConnection();
    HttpAsynConnection(const HttpAsynConnection&) = delete;
    HttpAsynConnection& operator=(const HttpAsynConnection&) = delete;

    void setSrcURL(const std::string& url) { _srcURL = url; }
    const std::string& srcURL() const { return _srcURL; }
    // Path of a DER certificate that becomes the only trust anchor of the
    // server's chain; empty for the system's anchors. The chain and the host
    // name are verified either way, and a certificate file that cannot be
    // read fails the exchange.
    void setSslFile(const std::string& file) { _sslFile = file; }

    // Runs the exchange to its end (finish() is true afterwards).
    void startRequest(const UrlRequest& request);

    // Sets the exchange up and returns its libcurl easy handle for the caller
    // to run, who applies the time-out and the deadline; null when it cannot start (it has
    // then finished with a connection error saying why). The request must
    // outlive the exchange.
    void* beginTransfer(const UrlRequest& request);
    // Records how the exchange ended (its libcurl result) and frees the handle.
    void endTransfer(int result);
    // Ends it with a connection error of the caller's (a libcurl code and the
    // reason: a time-out, a transfer that could not start), freeing the
    // handle if it has one.
    void failTransfer(long code, const std::string& reason);

    bool finish() const { return _finish; }
    bool hasConnError() const { return _hasConnError; }
    const UrlError& connError() const { return _connError; }
    bool hasResponseError() const { return _hasResponseError; }
    const UrlError& responseError() const { return _responseError; }
    int64_t responseCode() const { return _responseCode; }
    const std::string& statusString() const { return _statusString; }
    const HeaderFields& responseHeader() const { return _responseHeader; }
    const std::vector<char>& responseData() const { return _responseData; }
    int64_t getDataTime() const { return _getDataTime; }
    const std::vector<ReceivedCookie>& receivedCookies() const { return _cookies; }

    // The standard reason phrase of a status code ("OK" for 200), or "" if unknown.
    static const char* statusText(long code);

    // The transfer under way is being stopped before its answer's end: its
    // connection closes with it (ArrivalCount::dropConnection).
    void dropConnection() { _arrived.dropConnection(); }

    // Called by the transfer as bytes arrive; false stops it (the header
    // lines or the body grew past their bound).
    bool didReceiveHeaderLine(const char* line, size_t length);
    bool didReceiveData(const char* data, size_t length);

private:
    void didReceiveResponse(long code);
    // Appends decoded body bytes, within the bound.
    bool takeBody(const char* data, size_t length);
    // The body length the answer announces on the wire; -1 when it announces none.
    int64_t announcedLength() const;
    void releaseTransfer();

    std::string _srcURL;
    std::string _sslFile;
    HeaderFields _responseHeader;
    std::vector<char> _responseData;
    int64_t _getDataTime = 0;
    int64_t _responseCode = 0;
    std::string _statusString;
    bool _hasResponseError = false;
    UrlError _responseError;
    bool _hasConnError = false;
    UrlError _connError;
    bool _finish = false;
    int64_t _maxResponseBytes = 0;
    bool _tooLarge = false;
    int64_t _headerBytes = 0; // kept for the last answer, trailers included
    bool _headersTooLarge = false;
    ArrivalCount _arrived;
    bool _bodyStarted = false; // bytes of the last answer's body came
    // Decodes the last answer's body from its first byte; set when it is encoded.
    std::unique_ptr<ContentDecoder> _decoder;
    bool _decodeFailed = false; // the decoder's error() says why
    bool _collectCookies = false;
    std::vector<ReceivedCookie> _cookies;
    // The exchange under way: its easy handle, header list, trust anchor and
    // libcurl's error text (CURL_ERROR_SIZE bytes), all freed by its end.
    void* _curl = nullptr;
    void* _headerList = nullptr;
    std::string _anchor;
    char _errorText[256] = {0};
};

} // namespace host
} // namespace ge
