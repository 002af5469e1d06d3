/*
 * Runs HTTP downloads side by side on one curl multi handle, without a thread of its own:
 * transfers advance when the caller polls. Starting one sets up an easy handle and files it under
 * an id. During a poll curl hands header lines and body bytes to the callbacks, which pass the
 * response and then its data to the sink. Ended transfers are turned into results and removed in
 * the same poll.
 */
#include "engine/platform/host/net/UrlSession.h"

#include "engine/platform/host/net/ArrivalCount.h"

#include <curl/curl.h>

#include <cctype>
#include <map>
#include <mutex>

namespace ge {
namespace host {

namespace {

// Curl keeps raw pointers to this object and its errorText, so it must stay at one address until
// the easy handle is cleaned up; the map therefore holds it by unique_ptr.
struct Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    TransferSink* sink = nullptr;
    bool responded = false;
    std::string etag;
    std::string lastModified;
    ArrivalCount arrived;
    char errorText[CURL_ERROR_SIZE] = {0};

    // Tells the sink about the answer, once per transfer: on the first body bytes, or from poll
    // when a successful answer had none. The expected length is -1 when the server gave none. A
    // false return from the sink stops the transfer if a body is arriving.
    bool respond()
    {
        responded = true;
        long status = 0;
        curl_off_t expected = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        // A weak ETag may not validate a range.
        const bool strong = !etag.empty() && etag.compare(0, 2, "W/") != 0;
        return sink->onResponse(status, static_cast<int64_t>(expected), strong ? etag : lastModified);
    }
};

size_t onWrite(char* bytes, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    size_t length = size * count;
    // The sink hears of the response before its first data, and gets no data if it turns the
    // response down.
    if ((transfer->responded || transfer->respond()) && transfer->sink->onData(bytes, length))
        return length;
    transfer->arrived.dropConnection();
    // Any count other than the length offered makes curl fail the transfer with a write error.
    return 0;
}

// Keeps the validators of the last answer (a redirect's do not count).
size_t onHeader(char* line, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Curl does not end the header line with a zero byte, so the length bounds it.
    std::string text(line, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // Each answer in a redirect chain opens with a status line, so clearing here leaves only the
    // validators of the final one.
    if (text.compare(0, 5, "HTTP/") == 0) {
        transfer->etag.clear();
        transfer->lastModified.clear();
        return length;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return length;
    std::string name = text.substr(0, colon);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t start = text.find_first_not_of(" \t", colon + 1);
    const std::string value = start == std::string::npos ? std::string() : text.substr(start);
    if (name == "etag")
        transfer->etag = value;
    else if (name == "last-modified")
        transfer->lastModified = value;
    return length;
}

} // namespace

struct UrlSession::Impl {
    CURLM* multi = nullptr;
    uint64_t nextId = 1;
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers;

    // Releases everything a transfer holds; an unknown or already removed id does nothing. The
    // order matters: the easy handle leaves the multi before its cleanup, the header list outlives
    // the handle because curl does not copy it, and the Transfer that curl points to goes last.
    void remove(uint64_t id)
    {
        auto it = transfers.find(id);
        if (it == transfers.end())
            return;
        // A transfer stopped under way takes its connection along.
        it->second->arrived.dropConnection();
        curl_multi_remove_handle(multi, it->second->easy);
        curl_easy_cleanup(it->second->easy);
        curl_slist_free_all(it->second->headers);
        transfers.erase(it);
    }
};

UrlSession::UrlSession() : _impl(new Impl)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _impl->multi = curl_multi_init();
    if (_impl->multi)
        ArrivalCount::keepTransfersApart(_impl->multi);
}

UrlSession::~UrlSession()
{
    // Easy handles have to be gone before the multi handle is cleaned up.
    while (!_impl->transfers.empty())
        _impl->remove(_impl->transfers.begin()->first);
    if (_impl->multi)
        curl_multi_cleanup(_impl->multi);
}

// Returns the new transfer's id, or 0 when it could not start; ids count from 1, so 0 is never a
// real one. The sink is kept as a plain pointer and must live until the result is polled or the
// transfer is cancelled.
uint64_t UrlSession::start(const TransferOptions& options, TransferSink* sink)
{
    if (!_impl->multi)
        return 0;
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy)
        return 0;
    transfer->id = _impl->nextId++;
    transfer->sink = sink;
    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, options.url.c_str());
    // Keeps curl from using signals for its time-outs, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    transfer->arrived.attach(easy, options.maxArrivedBytes);
    if (options.timeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.timeoutSeconds);
        // With timeoutSeconds at 30, a transfer fails when connecting takes 30 seconds, or when it
        // stays below 1 byte per second for 30 seconds.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.timeoutSeconds);
    }
    if (options.deadlineMs > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.deadlineMs);
    if (options.resumeFrom > 0) {
        // A resumeFrom of 1000 gives the range "1000-", from byte 1000 to the end. With If-Range,
        // a server whose file has changed sends the whole of it with status 200 rather than 206,
        // so the sink must look at the status before appending.
        curl_easy_setopt(easy, CURLOPT_RANGE, (std::to_string(options.resumeFrom) + "-").c_str());
        if (!options.ifRange.empty()) {
            transfer->headers = curl_slist_append(nullptr, ("If-Range: " + options.ifRange).c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
        }
    }
    if (curl_multi_add_handle(_impl->multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headers);
        return 0;
    }
    uint64_t id = transfer->id;
    _impl->transfers[id] = std::move(transfer);
    return id;
}

void UrlSession::cancel(uint64_t id)
{
    _impl->remove(id);
}

// Does not wait for the network: it moves what is ready and returns the transfers that ended.
// Sinks are called from in here and must not cancel their own transfer, since that would free it
// while it is in use.
std::vector<TransferResult> UrlSession::poll()
{
    std::vector<TransferResult> results;
    if (_impl->transfers.empty())
        return results;
    int running = 0;
    curl_multi_perform(_impl->multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(_impl->multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        char* privateData = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
        auto* transfer = reinterpret_cast<Transfer*>(privateData);
        TransferResult result;
        result.id = transfer->id;
        result.code = message->data.result;
        // An answer without a body is an answer too: its status decides, not a first byte.
        if (result.code == CURLE_OK && !transfer->responded)
            transfer->respond();
        // Passing the byte limit replaces curl's own code, even a success.
        if (transfer->arrived.passed()) {
            result.code = CURLE_FILESIZE_EXCEEDED;
            result.errorText = transfer->arrived.reason();
        } else if (result.code != CURLE_OK) {
            // Curl may leave the buffer empty; the general text for the code then stands in.
            result.errorText = transfer->errorText[0] ? transfer->errorText : curl_easy_strerror(message->data.result);
        }
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &result.status);
        results.push_back(result);
        // Comes last, because removing the handle invalidates the message and frees the transfer
        // read above.
        _impl->remove(result.id);
    }
    return results;
}

size_t UrlSession::runningCount() const
{
    // Counts transfers that have ended too, until a poll reports them.
    return _impl->transfers.size();
}

} // namespace host
} // namespace ge
