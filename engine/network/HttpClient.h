#pragma once
// The engine's HTTP client. Every request is performed by the process-wide
// transfer queue (host::HttpTransferQueue): a few transfers at once per host
// on one thread, the rest waiting in arrival order. Queued requests (send)
// of a client run one at a time, in order; sendOnOwnThread lets a request run
// beside them. A request's own time-out counts from its send, the wait
// included; a queued request without one has kQueuedDeadlineMs. Every answer
// reaches the request's callback on the main thread, through the director of
// the moment it arrives (MainThreadQueues): one that comes after the
// director's end reaches the next director. A request that cannot start is
// answered the same way, as a failure.
//
// Reference counts of requests and responses are only ever changed on the
// main thread: the client retains in send, and releases in the function it
// hands to the main thread, so the transfer thread never touches a count.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ge {
namespace host {
class HttpAsynConnection;
}
namespace network {

class CookieJar;
class HttpRequest;
class HttpResponse;

class HttpClient {
public:
    // A queued request (send) that sets no time-out of its own fails this
    // long after its send, however its answer moves: the queued requests run
    // one at a time, and no one answer may hold those behind it for longer.
    static constexpr long kQueuedDeadlineMs = 60000;
    // For the queued requests sent from now on, by every client (tests
    // shorten it); 0 restores kQueuedDeadlineMs.
    static void setQueuedDeadline(long milliseconds);

    // The process-wide client, created on first use (again after destroyInstance).
    static HttpClient* getInstance();
    // Detaches the client: queued requests still run but are not delivered;
    // requests sent with sendOnOwnThread (other callers' requests) still get
    // their answers. The object goes when its last transfer and pending
    // delivery are done.
    static void destroyInstance();

    // After this client's earlier queued requests have ended.
    void send(HttpRequest* request);
    // As soon as a transfer is free, beside the queued ones.
    void sendOnOwnThread(HttpRequest* request);

    // The idle time-out of a request that sets none of its own: connecting,
    // or an answer that moves no byte for this long, fails.
    void setTimeoutForConnect(int seconds) { _connectTimeoutMs = seconds * 1000; }
    int getTimeoutForConnect() const { return _connectTimeoutMs / 1000; }
    // The same to the millisecond.
    void setTimeoutForConnectMs(int milliseconds) { _connectTimeoutMs = milliseconds; }
    // An answer whose body grows past this many bytes fails (code -1).
    void setMaxResponseSize(int64_t bytes) { _maxResponseBytes = bytes; }
    int64_t getMaxResponseSize() const { return _maxResponseBytes; }
    // Kept for callers; the connect time-out also bounds a stalled transfer.
    void setTimeoutForRead(int seconds) { _readTimeout = seconds; }
    int getTimeoutForRead() const { return _readTimeout; }

    // Binds a cookie file: cookies in it are loaded, cookies set by answers
    // are kept and sent with later requests, and the file is written when the
    // client goes. Off until called.
    void enableCookies(const char* cookieFile);
    std::string getCookieFilename();
    // Names a DER certificate that becomes the only trust anchor (empty: the
    // system's anchors): the resource named caFile cut before its extension,
    // with ".der". Certificates are always verified; a certificate that
    // cannot be found fails the requests.
    void setSSLVerification(const std::string& caFile);
    std::string getSSLVerification();

private:
    HttpClient();
    ~HttpClient();

    // Whether a detached client still delivers an answer.
    enum class Delivery {
        UNTIL_DETACHED, // the queued path: its owner detached the client
        ALWAYS // sendOnOwnThread: its caller still waits for it
    };
    // Hands the request to the transfer queue; its answer is posted as the
    // delivery says. The queued path runs in the client's sequence.
    void performRequest(HttpResponse* response, Delivery delivery);
    // Fills the response from the ended exchange (and the cookie jar from its cookies).
    void takeAnswer(HttpResponse* response, const host::HttpAsynConnection& connection, bool collectCookies);
    // Hands the response to the main thread, which delivers it (as the
    // delivery says), then releases it and its request.
    void postResponse(HttpResponse* response, Delivery delivery);
    void increaseUseCount() { ++_useCount; }
    void decreaseUseCount();

    std::atomic<int> _connectTimeoutMs{15000};
    std::atomic<int> _readTimeout{15};
    std::atomic<int64_t> _maxResponseBytes{64 * 1024 * 1024};
    std::atomic<int> _useCount{1};

    bool _detached = false; // main thread only

    const std::uint64_t _queuedSequence; // the transfer queue runs the queued path's requests one at a time

    std::mutex _cookieMutex;
    std::string _cookieFileName;
    std::unique_ptr<CookieJar> _cookieJar;

    std::mutex _sslMutex;
    std::string _caFileName;
    std::string _caFilePath; // resolved on the calling thread: the file lookup is not thread-safe
};

} // namespace network
} // namespace ge
