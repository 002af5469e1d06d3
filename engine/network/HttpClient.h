#pragma once
// The engine's HTTP client. Queued requests (send) run one at a time, in
// order, on one network thread; sendOnOwnThread gives a request a thread of
// its own. Every answer reaches the request's callback on the main thread,
// through the director of the moment it arrives (MainThreadQueues): one that
// comes after the director's end reaches the next director.
//
// Reference counts of requests and responses are only ever changed on the
// main thread: the client retains in send, and releases in the function it
// hands to the main thread, so the worker threads never touch a count.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace ge {
namespace network {

class CookieJar;
class HttpRequest;
class HttpResponse;

class HttpClient {
public:
    // The process-wide client, created on first use (again after destroyInstance).
    static HttpClient* getInstance();
    // Detaches the client: queued requests still run but are not delivered;
    // requests on their own threads (other callers' requests) still get their
    // answers. The object goes when its last thread and pending delivery are done.
    static void destroyInstance();

    void send(HttpRequest* request);
    void sendOnOwnThread(HttpRequest* request);

    void setTimeoutForConnect(int seconds) { _connectTimeout = seconds; }
    int getTimeoutForConnect() const { return _connectTimeout; }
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

    void startNetworkThreadOnce();
    void runNetworkThread();
    void networkThreadAlone(HttpResponse* response);
    void performRequest(HttpResponse* response);
    // Whether a detached client still delivers an answer.
    enum class Delivery {
        UNTIL_DETACHED, // the queued path: its owner detached the client
        ALWAYS // a request on its own thread: its caller still waits for it
    };
    // Hands the response to the main thread, which delivers it (as the
    // delivery says), then releases it and its request.
    void postResponse(HttpResponse* response, Delivery delivery);
    void increaseUseCount() { ++_useCount; }
    void decreaseUseCount();

    bool _networkThreadStarted = false;
    std::atomic<int> _connectTimeout{15};
    std::atomic<int> _readTimeout{15};
    std::atomic<int64_t> _maxResponseBytes{64 * 1024 * 1024};
    std::atomic<int> _useCount{1};

    bool _detached = false; // main thread only

    std::mutex _requestQueueMutex;
    std::condition_variable _queueCondition;
    std::deque<HttpResponse*> _requestQueue; // null is the end marker

    std::mutex _cookieMutex;
    std::string _cookieFileName;
    std::unique_ptr<CookieJar> _cookieJar;

    std::mutex _sslMutex;
    std::string _caFileName;
    std::string _caFilePath; // resolved on the calling thread: the file lookup is not thread-safe
};

} // namespace network
} // namespace ge
