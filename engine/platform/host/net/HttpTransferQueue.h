#pragma once
// The transfers of the engine HTTP client: one thread drives the exchanges
// over one libcurl multi handle. At most kMaxPerHost run at once for one host
// (scheme, host and port) and kMaxTransfers in all, so a server that answers
// slowly, or trickles, delays only its own requests; the requests past that
// wait, in the order they came for each host. A game that sends many
// requests to a server that never answers holds a few sockets and one
// thread, however many it sends. A request with a deadline fails once it
// passes, waiting or running; one without ends through its idle time-out.
#include "engine/platform/host/net/HttpAsynConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ge {
namespace host {

class HttpTransferQueue {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxTransfers = 64;
    static constexpr std::size_t kMaxPerHost = 6;
    // Requests waiting for a transfer past this (beside those under way) are
    // refused: a script that sends in a loop cannot hold memory without bound.
    static constexpr std::size_t kMaxWaiting = 4096;

    // Runs on the queue's thread once the exchange has ended, either way;
    // for a request that could not start, on the thread that queued it. The
    // connection is gone when it returns.
    using Done = std::function<void(const HttpAsynConnection&)>;

    // The process-wide queue; its thread starts with the first request.
    static HttpTransferQueue& instance();

    // A sequence number no other caller has: the requests queued with it run
    // one at a time, in the order they were queued.
    static std::uint64_t newSequence();

    // The queue's time: the steady clock, as far as tests stepped it on (or
    // held it). Deadlines count from a request's sentAt on this clock.
    Clock::time_point now();

    // Queues the exchange of the request with the connection's trust
    // settings (setSslFile). Its time-out (timeoutMs) is an idle time-out: a
    // transfer, or a connection being made, that moves no byte for that long
    // fails. Its deadline (deadlineMs) counts from sentAt, the wait included.
    // A sequence of 0 runs beside everything else.
    void enqueue(UrlRequest request, const std::string& sslFile, Done done, Clock::time_point sentAt,
                 std::uint64_t sequence = 0);

    // Fewer waiting requests are allowed (tests lower it); 0 restores kMaxWaiting.
    void setMaxWaiting(std::size_t count);
    // Transfers under way and requests waiting, for tests and benchmarks.
    std::size_t activeCount();
    std::size_t waitingCount();
    // Tests stop the queue's clock (it then moves only by advanceClock) and
    // let it run on from where it stands.
    void holdClock(bool held);
    // Steps the queue's clock on; returns once the queue has looked at its
    // requests at the new time (those whose time ran out have been told).
    void advanceClock(std::chrono::milliseconds step);

private:
    struct Transfer;
    struct Multi;
    struct Running;

    HttpTransferQueue();
    ~HttpTransferQueue() = delete; // lives as long as the process: its thread may still run at exit

    void run();
    // Under the lock: admits the waiting requests that may start now and
    // moves those whose deadline passed into expired; returns the earliest
    // deadline of those left waiting.
    Clock::time_point admitWaiting(Clock::time_point now, std::vector<std::unique_ptr<Transfer>>& expired);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _looked; // a pass after a clock step ended
    std::unique_ptr<Running> _running;
    std::vector<std::unique_ptr<Transfer>> _admitted; // to start: their places are taken
    std::deque<std::unique_ptr<Transfer>> _waiting; // in the order they came
    bool _lookAgain = false; // a request waits or a place freed since the waiting ones were looked at
    std::size_t _maxWaiting = kMaxWaiting;
    bool _threadStarted = false;
    std::mutex _clockMutex;
    bool _clockHeld = false;
    Clock::duration _clockOffset{0}; // from the steady clock, or from its epoch while held
    std::uint64_t _clockSteps = 0; // steps asked for
    std::uint64_t _clockStepsSeen = 0; // steps a whole pass has looked at
    std::unique_ptr<Multi> _multi; // the queue's thread's alone, but for its wake-up
};

} // namespace host
} // namespace ge
