#include "engine/platform/host/net/HttpTransferQueue.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace ge {
namespace host {

namespace {

// The longest the thread sleeps in one wait: new requests wake it sooner.
constexpr long kLongestWaitMs = 1000;

// Bytes of any kind the exchange has moved so far: a count that stands still
// is a transfer that is idle.
curl_off_t bytesMoved(CURL* curl)
{
    curl_off_t down = 0, up = 0;
    long header = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &header);
    return down + up + header;
}

// Scheme, host and port of a URL: the transfers of one host are bounded
// together. A URL libcurl cannot read is its own host (it fails at its start).
std::string hostOf(const std::string& url)
{
    std::string host = url;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* name = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            host = std::string(scheme) + "://" + name + ":" + port;
        curl_free(scheme);
        curl_free(name);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// Fails a request that cannot start, saying so once per URL and cause: a
// script that sends in a loop says it once.
void refuse(const UrlRequest& request, HttpAsynConnection& connection, const std::string& reason)
{
    const std::string method = request.method.empty() ? "GET" : request.method;
    const std::string url = StringUtils::urlForLog(request.url);
    std::string cause = method + " " + url;
    for (char c : reason)
        if (c < '0' || c > '9')
            cause += c;
    logOnceFor(cause, "HTTP: %s %s %s", method.c_str(), url.c_str(), reason.c_str());
    connection.failTransfer(CURLE_FAILED_INIT, reason);
}

std::string deadlineText(long deadlineMs)
{
    return "timed out: no whole answer within " + std::to_string(deadlineMs) + " ms";
}

long msUntil(HttpTransferQueue::Clock::time_point now, HttpTransferQueue::Clock::time_point then)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count());
}

} // namespace

struct HttpTransferQueue::Transfer {
    UrlRequest request;
    HttpAsynConnection connection;
    Done done;
    std::string host;
    std::uint64_t sequence = 0;
    Clock::time_point deadline = Clock::time_point::max();
    bool placed = true; // it took a place among the running ones (not one whose deadline passed as it waited)
    CURL* curl = nullptr; // the connection's own handle while it runs
    Clock::time_point lastMoved;
    curl_off_t moved = 0;
};

// What runs, by host and by sequence, and how many wait for each host: every
// decision to start a request is taken from it under the queue's lock.
struct HttpTransferQueue::Running {
    std::size_t total = 0;
    std::map<std::string, std::size_t> perHost;
    std::set<std::uint64_t> sequences;
    std::map<std::string, std::size_t> waitingPerHost;

    bool mayStart(const Transfer& transfer) const
    {
        const auto host = perHost.find(transfer.host);
        return total < kMaxTransfers && (host == perHost.end() || host->second < kMaxPerHost) &&
               (!transfer.sequence || !sequences.count(transfer.sequence));
    }
    // A new request starts at once when it may and none of its host or
    // sequence waits before it; one of a sequence is left to the thread,
    // which knows whether an earlier one of its sequence waits.
    bool mayStartAtOnce(const Transfer& transfer) const
    {
        return !transfer.sequence && !waitingPerHost.count(transfer.host) && mayStart(transfer);
    }
    void add(const Transfer& transfer)
    {
        ++total;
        ++perHost[transfer.host];
        if (transfer.sequence)
            sequences.insert(transfer.sequence);
    }
    void remove(const Transfer& transfer)
    {
        --total;
        lower(perHost, transfer.host);
        sequences.erase(transfer.sequence);
    }
    void wait(const Transfer& transfer) { ++waitingPerHost[transfer.host]; }
    void stopWaiting(const Transfer& transfer) { lower(waitingPerHost, transfer.host); }

    static void lower(std::map<std::string, std::size_t>& counts, const std::string& host)
    {
        const auto count = counts.find(host);
        if (--count->second == 0)
            counts.erase(count);
    }
};

struct HttpTransferQueue::Multi {
    CURLM* handle = nullptr;
};

HttpTransferQueue& HttpTransferQueue::instance()
{
    // Never deleted: requests may still be under way when the process ends.
    static HttpTransferQueue* queue = new HttpTransferQueue;
    return *queue;
}

std::uint64_t HttpTransferQueue::newSequence()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

HttpTransferQueue::HttpTransferQueue() : _running(new Running), _multi(new Multi)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _multi->handle = curl_multi_init();
    if (_multi->handle)
        ArrivalCount::keepTransfersApart(_multi->handle);
}

HttpTransferQueue::Clock::time_point HttpTransferQueue::now()
{
    std::lock_guard<std::mutex> lock(_clockMutex);
    return (_clockHeld ? Clock::time_point() : Clock::now()) + _clockOffset;
}

void HttpTransferQueue::holdClock(bool held)
{
    const Clock::time_point current = now();
    std::lock_guard<std::mutex> lock(_clockMutex);
    _clockHeld = held;
    _clockOffset = current - (held ? Clock::time_point() : Clock::now());
}

void HttpTransferQueue::setMaxWaiting(std::size_t count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _maxWaiting = count ? count : kMaxWaiting;
}

std::size_t HttpTransferQueue::activeCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _running->total;
}

std::size_t HttpTransferQueue::waitingCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _waiting.size();
}

void HttpTransferQueue::advanceClock(std::chrono::milliseconds step)
{
    {
        std::lock_guard<std::mutex> clockLock(_clockMutex);
        _clockOffset += step;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_threadStarted)
        return;
    const std::uint64_t asked = ++_clockSteps;
    _wake.notify_one();
    curl_multi_wakeup(_multi->handle);
    _looked.wait(lock, [&] { return _clockStepsSeen >= asked; });
}

void HttpTransferQueue::enqueue(UrlRequest request, const std::string& sslFile, Done done, Clock::time_point sentAt,
                                std::uint64_t sequence)
{
    std::unique_ptr<Transfer> transfer(new (std::nothrow) Transfer);
    if (!transfer) {
        HttpAsynConnection refused;
        refuse(request, refused, "not started: no memory for the transfer");
        done(refused);
        return;
    }
    transfer->request = std::move(request);
    transfer->connection.setSrcURL(transfer->request.url);
    transfer->connection.setSslFile(sslFile);
    transfer->done = std::move(done);
    transfer->host = hostOf(transfer->request.url);
    transfer->sequence = sequence;
    if (transfer->request.deadlineMs > 0)
        transfer->deadline = sentAt + std::chrono::milliseconds(transfer->request.deadlineMs);
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const bool startsAtOnce = _running->mayStartAtOnce(*transfer);
        if (!_multi->handle) {
            refusal = "not started: the transfers could not be set up";
        } else if (!startsAtOnce && _waiting.size() >= _maxWaiting) {
            refusal = "not started: " + std::to_string(_waiting.size()) + " requests already wait for a transfer";
        } else if (!_threadStarted) {
            try {
                std::thread(&HttpTransferQueue::run, this).detach();
                _threadStarted = true;
            } catch (const std::system_error& error) {
                refusal = std::string("not started: no thread for the transfers (") + error.what() + ")";
            }
        }
        if (refusal.empty()) {
            if (startsAtOnce) {
                _running->add(*transfer);
                _admitted.push_back(std::move(transfer));
            } else {
                _running->wait(*transfer);
                _waiting.push_back(std::move(transfer));
                _lookAgain = true;
            }
            _wake.notify_one();
        }
    }
    if (!refusal.empty()) {
        refuse(transfer->request, transfer->connection, refusal);
        transfer->done(transfer->connection);
        return;
    }
    // The thread may be waiting for sockets rather than for requests.
    curl_multi_wakeup(_multi->handle);
}

HttpTransferQueue::Clock::time_point HttpTransferQueue::admitWaiting(Clock::time_point now,
                                                                     std::vector<std::unique_ptr<Transfer>>& expired)
{
    Clock::time_point earliest = Clock::time_point::max();
    // A sequence whose earlier request still waits (for its host): the later
    // ones wait behind it.
    std::set<std::uint64_t> held;
    auto kept = _waiting.begin();
    for (auto it = _waiting.begin(); it != _waiting.end(); ++it) {
        Transfer& transfer = **it;
        if (now >= transfer.deadline) {
            _running->stopWaiting(transfer);
            expired.push_back(std::move(*it));
            continue;
        }
        if (!held.count(transfer.sequence) && _running->mayStart(transfer)) {
            _running->stopWaiting(transfer);
            _running->add(transfer);
            _admitted.push_back(std::move(*it));
            continue;
        }
        if (transfer.sequence)
            held.insert(transfer.sequence);
        earliest = std::min(earliest, transfer.deadline);
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    _waiting.erase(kept, _waiting.end());
    _lookAgain = false;
    return earliest;
}

void HttpTransferQueue::run()
{
    CURLM* multi = _multi->handle;
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<std::unique_ptr<Transfer>> ended;
    // The earliest deadline among the waiting requests: they are looked at
    // again when it passes, or when a request came or a transfer ended.
    Clock::time_point waitingDeadline = Clock::time_point::max();
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        std::vector<std::unique_ptr<Transfer>> expired;
        std::uint64_t clockSteps;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [&] {
                return !active.empty() || !_admitted.empty() || !_waiting.empty() || _clockSteps != _clockStepsSeen;
            });
            clockSteps = _clockSteps;
            const Clock::time_point now = this->now();
            if (_lookAgain || now >= waitingDeadline)
                waitingDeadline = admitWaiting(now, expired);
            starting.swap(_admitted);
        }
        // Never sent: the deadline passed while they waited.
        for (std::unique_ptr<Transfer>& transfer : expired) {
            transfer->connection.failTransfer(CURLE_OPERATION_TIMEDOUT, deadlineText(transfer->request.deadlineMs));
            transfer->placed = false;
            ended.push_back(std::move(transfer));
        }
        for (std::unique_ptr<Transfer>& transfer : starting) {
            transfer->curl = static_cast<CURL*>(transfer->connection.beginTransfer(transfer->request));
            if (!transfer->curl || curl_multi_add_handle(multi, transfer->curl) != CURLM_OK) {
                if (transfer->curl)
                    refuse(transfer->request, transfer->connection, "not started: the transfer was refused");
                ended.push_back(std::move(transfer));
                continue;
            }
            transfer->lastMoved = now();
            active.push_back(std::move(transfer));
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            auto it = std::find_if(active.begin(), active.end(),
                                   [&](const std::unique_ptr<Transfer>& t) { return t->curl == message->easy_handle; });
            if (it == active.end())
                continue;
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, (*it)->curl);
            (*it)->connection.endTransfer(result);
            ended.push_back(std::move(*it));
            active.erase(it);
        }

        // The idle time-out and the deadline, to the millisecond: libcurl's
        // own low-speed limit counts whole seconds, and its clock is not the
        // queue's.
        const Clock::time_point now = this->now();
        long waitMs = kLongestWaitMs;
        if (waitingDeadline != Clock::time_point::max())
            waitMs = std::min(waitMs, std::max(0L, msUntil(now, waitingDeadline)));
        for (auto it = active.begin(); it != active.end();) {
            Transfer& transfer = **it;
            const curl_off_t moved = bytesMoved(transfer.curl);
            if (moved != transfer.moved) {
                transfer.moved = moved;
                transfer.lastMoved = now;
            }
            const long idleMs = msUntil(transfer.lastMoved, now);
            std::string failure;
            if (now >= transfer.deadline)
                failure = deadlineText(transfer.request.deadlineMs);
            else if (idleMs >= transfer.request.timeoutMs)
                failure = "timed out: nothing moved for " + std::to_string(transfer.request.timeoutMs) + " ms";
            if (!failure.empty()) {
                transfer.connection.dropConnection();
                curl_multi_remove_handle(multi, transfer.curl);
                transfer.connection.failTransfer(CURLE_OPERATION_TIMEDOUT, failure);
                ended.push_back(std::move(*it));
                it = active.erase(it);
                continue;
            }
            waitMs = std::min(waitMs, transfer.request.timeoutMs - idleMs);
            if (transfer.deadline != Clock::time_point::max())
                waitMs = std::min(waitMs, msUntil(now, transfer.deadline));
            ++it;
        }

        bool lookAgain;
        {
            // Their places free up before their callers hear of them: a
            // caller's next request may take one.
            std::lock_guard<std::mutex> lock(_mutex);
            for (const std::unique_ptr<Transfer>& transfer : ended) {
                if (transfer->placed) {
                    _running->remove(*transfer);
                    _lookAgain = true;
                }
            }
            lookAgain = _lookAgain || !_admitted.empty();
        }
        for (std::unique_ptr<Transfer>& transfer : ended)
            transfer->done(transfer->connection);
        ended.clear();
        {
            // Those who stepped the clock hear that the pass that saw it ended.
            std::lock_guard<std::mutex> lock(_mutex);
            _clockStepsSeen = clockSteps;
        }
        _looked.notify_all();

        if (!active.empty() && !lookAgain) {
            long curlWaitMs = -1;
            curl_multi_timeout(multi, &curlWaitMs);
            if (curlWaitMs >= 0)
                waitMs = std::min(waitMs, curlWaitMs);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max(0L, waitMs)), nullptr);
        }
    }
}

} // namespace host
} // namespace ge
