#pragma once
// The transfers of the engine HTTP client: one thread drives at most
// kMaxTransfers exchanges at once over one libcurl multi handle, and the
// requests past that wait in arrival order. So a game that sends many
// requests to a server that never answers holds a few sockets and one
// thread, however many it sends; each request still ends through its idle
// time-out.
#include "engine/platform/host/net/HttpAsynConnection.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ge {
namespace host {

class HttpTransferQueue {
public:
    static constexpr std::size_t kMaxTransfers = 8;
    // Requests waiting for a transfer past this (beside those under way) are
    // refused: a script that sends in a loop cannot hold memory without bound.
    static constexpr std::size_t kMaxWaiting = 4096;

    // Runs on the queue's thread once the exchange has ended, either way;
    // for a request that could not start, on the thread that queued it. The
    // connection is gone when it returns.
    using Done = std::function<void(const HttpAsynConnection&)>;

    // The process-wide queue; its thread starts with the first request.
    static HttpTransferQueue& instance();

    // Queues the exchange of the request with the connection's trust
    // settings (setSslFile). Its time-out (timeoutMs) is an idle time-out:
    // a transfer, or a connection being made, that moves no byte for that
    // long fails.
    void enqueue(UrlRequest request, const std::string& sslFile, Done done);

    // Fewer waiting requests are allowed (tests lower it); 0 restores kMaxWaiting.
    void setMaxWaiting(std::size_t count);
    // Transfers under way and requests waiting, for tests and benchmarks.
    std::size_t activeCount();
    std::size_t waitingCount();

private:
    struct Transfer;
    struct Multi;

    HttpTransferQueue();
    ~HttpTransferQueue() = delete; // lives as long as the process: its thread may still run at exit

    void run();
    void finish(std::unique_ptr<Transfer> transfer);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::unique_ptr<Transfer>> _waiting;
    std::size_t _maxWaiting = kMaxWaiting;
    std::size_t _activeCount = 0;
    std::size_t _unended = 0; // queued and not ended: those under way and those waiting
    bool _threadStarted = false;
    std::unique_ptr<Multi> _multi; // the queue's thread's alone, but for its wake-up
};

} // namespace host
} // namespace ge
