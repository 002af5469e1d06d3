#include "engine/platform/host/net/HttpTransferQueue.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace ge {
namespace host {

namespace {

using TransferClock = std::chrono::steady_clock;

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

} // namespace

struct HttpTransferQueue::Transfer {
    UrlRequest request;
    HttpAsynConnection connection;
    Done done;
    CURL* curl = nullptr; // the connection's own handle while it runs
    TransferClock::time_point lastMoved;
    curl_off_t moved = 0;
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

HttpTransferQueue::HttpTransferQueue() : _multi(new Multi)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _multi->handle = curl_multi_init();
}

void HttpTransferQueue::setMaxWaiting(std::size_t count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _maxWaiting = count ? count : kMaxWaiting;
}

std::size_t HttpTransferQueue::activeCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _activeCount;
}

std::size_t HttpTransferQueue::waitingCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _waiting.size();
}

void HttpTransferQueue::enqueue(UrlRequest request, const std::string& sslFile, Done done)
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
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_multi->handle) {
            refusal = "not started: the transfers could not be set up";
        } else if (_unended >= kMaxTransfers + _maxWaiting) {
            refusal =
                "not started: " + std::to_string(_unended - kMaxTransfers) + " requests already wait for a transfer";
        } else if (!_threadStarted) {
            try {
                std::thread(&HttpTransferQueue::run, this).detach();
                _threadStarted = true;
            } catch (const std::system_error& error) {
                refusal = std::string("not started: no thread for the transfers (") + error.what() + ")";
            }
        }
        if (refusal.empty()) {
            ++_unended;
            _waiting.push_back(std::move(transfer));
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

void HttpTransferQueue::finish(std::unique_ptr<Transfer> transfer)
{
    {
        // Before the caller hears of it: its next request may take the place.
        std::lock_guard<std::mutex> lock(_mutex);
        --_unended;
    }
    transfer->done(transfer->connection);
}

void HttpTransferQueue::run()
{
    CURLM* multi = _multi->handle;
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<std::unique_ptr<Transfer>> ended;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> starting;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _activeCount = active.size();
            _wake.wait(lock, [&] { return !active.empty() || !_waiting.empty(); });
            while (active.size() + starting.size() < kMaxTransfers && !_waiting.empty()) {
                starting.push_back(std::move(_waiting.front()));
                _waiting.pop_front();
            }
            _activeCount = active.size() + starting.size();
        }
        for (std::unique_ptr<Transfer>& transfer : starting) {
            transfer->curl = static_cast<CURL*>(transfer->connection.beginTransfer(transfer->request));
            if (!transfer->curl || curl_multi_add_handle(multi, transfer->curl) != CURLM_OK) {
                if (transfer->curl)
                    refuse(transfer->request, transfer->connection, "not started: the transfer was refused");
                ended.push_back(std::move(transfer));
                continue;
            }
            transfer->lastMoved = TransferClock::now();
            active.push_back(std::move(transfer));
        }

        int running = 0;
        curl_multi_perform(multi, &running);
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

        // The idle time-out, to the millisecond: libcurl's own low-speed
        // limit counts whole seconds.
        const TransferClock::time_point now = TransferClock::now();
        long waitMs = kLongestWaitMs;
        for (auto it = active.begin(); it != active.end();) {
            Transfer& transfer = **it;
            const curl_off_t moved = bytesMoved(transfer.curl);
            if (moved != transfer.moved) {
                transfer.moved = moved;
                transfer.lastMoved = now;
            }
            const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.lastMoved).count();
            if (idleMs >= transfer.request.timeoutMs) {
                curl_multi_remove_handle(multi, transfer.curl);
                transfer.connection.failTransfer(CURLE_OPERATION_TIMEDOUT,
                                                 "timed out: nothing moved for " +
                                                     std::to_string(transfer.request.timeoutMs) + " ms");
                ended.push_back(std::move(*it));
                it = active.erase(it);
                continue;
            }
            waitMs = std::min<long>(waitMs, transfer.request.timeoutMs - idleMs);
            ++it;
        }

        {
            std::lock_guard<std::mutex> lock(_mutex);
            _activeCount = active.size();
        }
        for (std::unique_ptr<Transfer>& transfer : ended)
            finish(std::move(transfer));
        ended.clear();

        if (!active.empty()) {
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
