#pragma once
// Many transfers side by side over one libcurl multi handle, standing in for
// the platform's URL session. Nothing runs by itself: poll() moves every
// transfer forward without blocking and is called from the owner's thread,
// so all callbacks run there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace host {

struct TransferOptions {
    std::string url;
    long timeoutSeconds = 0; // connect time-out and longest stall; 0 for libcurl's defaults
    long deadlineMs = 0; // the whole transfer's limit, however it moves; 0 for none
    // The most bytes its connections may receive for it, counted at the
    // socket (redirects, headers and framing too); 0 for no bound.
    int64_t maxArrivedBytes = 0;
    int64_t resumeFrom = 0; // ask for the bytes from this offset on (a Range request)
    // Sent as If-Range with a resumed request: the server answers the range
    // only while the resource still matches, otherwise the whole of it.
    std::string ifRange;
};

// Receives one transfer's answer, inside poll(). Must not call the session.
class TransferSink {
public:
    virtual ~TransferSink() {}
    // Once per completed transfer, before the first body byte (or at the end
    // of an answer without a body), with the final status, the body length
    // announced (-1 if unknown) and the answer's validator for a later
    // If-Range (a strong ETag, else Last-Modified; empty if neither). False
    // stops the transfer.
    virtual bool onResponse(long status, int64_t expectedLength, const std::string& validator) = 0;
    // False stops the transfer.
    virtual bool onData(const char* bytes, size_t length) = 0;
};

struct TransferResult {
    uint64_t id = 0;
    int code = 0; // 0 when the transfer completed; CURLE_FILESIZE_EXCEEDED past maxArrivedBytes
    std::string errorText; // set when code is not 0
    long status = 0; // the final HTTP status, 0 if none came
};

class UrlSession {
public:
    UrlSession();
    // Cancels every transfer still running; their sinks hear nothing more.
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // Starts a transfer; 0 when it cannot be started. The sink must outlive it.
    uint64_t start(const TransferOptions& options, TransferSink* sink);
    // Stops a transfer without a result.
    void cancel(uint64_t id);
    // Moves the transfers forward and returns those that ended since the last call.
    std::vector<TransferResult> poll();
    size_t runningCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace host
} // namespace ge
