#include "engine/network/HttpClient.h"

#include "engine/foundation/FileUtils.h"

#include "engine/foundation/MainThreadQueues.h"
#include "engine/network/CookieJar.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/host/net/HttpTransferQueue.h"

#include <memory>
#include <new>

namespace ge {
namespace network {

namespace {

HttpClient* g_httpClient = nullptr;
long g_queuedDeadlineMs = HttpClient::kQueuedDeadlineMs; // main thread only

// Failure texts are cut where the client's 256-byte buffer would end.
constexpr size_t kMaxErrorText = 255;

const char* methodText(HttpRequest::Type type)
{
    switch (type) {
    case HttpRequest::Type::GET: return "GET";
    case HttpRequest::Type::POST: return "POST";
    case HttpRequest::Type::PUT: return "PUT";
    case HttpRequest::Type::DELETE: return "DELETE";
    default: return "";
    }
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    if (!g_httpClient)
        g_httpClient = new (std::nothrow) HttpClient();
    return g_httpClient;
}

void HttpClient::setQueuedDeadline(long milliseconds)
{
    g_queuedDeadlineMs = milliseconds > 0 ? milliseconds : kQueuedDeadlineMs;
}

void HttpClient::destroyInstance()
{
    HttpClient* client = g_httpClient;
    if (!client)
        return;
    g_httpClient = nullptr;
    client->_detached = true;
    client->decreaseUseCount();
}

HttpClient::HttpClient() : _queuedSequence(host::HttpTransferQueue::newSequence()) {}

HttpClient::~HttpClient()
{
    std::lock_guard<std::mutex> lock(_cookieMutex);
    if (_cookieJar && !_cookieFileName.empty())
        _cookieJar->writeFile();
}

void HttpClient::decreaseUseCount()
{
    if (--_useCount == 0)
        delete this;
}

void HttpClient::enableCookies(const char* cookieFile)
{
    std::lock_guard<std::mutex> lock(_cookieMutex);
    _cookieFileName = cookieFile ? cookieFile : "";
    _cookieJar.reset();
    if (_cookieFileName.empty())
        return;
    _cookieJar.reset(new CookieJar(_cookieFileName));
    _cookieJar->readFile();
}

std::string HttpClient::getCookieFilename()
{
    std::lock_guard<std::mutex> lock(_cookieMutex);
    return _cookieFileName;
}

void HttpClient::setSSLVerification(const std::string& caFile)
{
    std::string path;
    if (!caFile.empty()) {
        // Only an extension of the file name is cut, never a dot of a folder.
        const std::size_t dot = caFile.rfind('.');
        const std::size_t slash = caFile.rfind('/');
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string der = (hasExtension ? caFile.substr(0, dot) : caFile) + ".der";
        path = FileUtils::getInstance()->fullPathForFilename(der);
        if (path.empty())
            path = der; // not found: the requests fail rather than fall back to other anchors
    }
    std::lock_guard<std::mutex> lock(_sslMutex);
    _caFileName = caFile;
    _caFilePath = path;
}

std::string HttpClient::getSSLVerification()
{
    std::lock_guard<std::mutex> lock(_sslMutex);
    return _caFileName;
}

void HttpClient::send(HttpRequest* request)
{
    if (!request)
        return;
    request->retain();
    performRequest(new HttpResponse(request), Delivery::UNTIL_DETACHED);
}

void HttpClient::sendOnOwnThread(HttpRequest* request)
{
    if (!request)
        return;
    request->retain();
    performRequest(new HttpResponse(request), Delivery::ALWAYS);
}

void HttpClient::postResponse(HttpResponse* response, Delivery delivery)
{
    // The pending delivery holds the client, so the callback never sees a
    // deleted one. It owns the response, its request and that hold: one
    // dropped unrun (the director's end) gives them back too.
    increaseUseCount();
    std::shared_ptr<HttpResponse> owned(response, [this](HttpResponse* delivered) {
        HttpRequest* request = delivered->getHttpRequest();
        delivered->release();
        request->release();
        decreaseUseCount();
    });
    // Moved in: the last reference, whose deleter releases, is the main
    // thread's. The answer goes to the director of the moment of its arrival
    // (or the next one), not the one the client was made under.
    MainThreadQueues::perform([this, owned = std::move(owned), delivery] {
        HttpResponse* response = owned.get();
        HttpRequest* request = response->getHttpRequest();
        // Looked at on delivery: the callback of an answer delivered just
        // before may have detached the client.
        if (delivery == Delivery::ALWAYS || !_detached) {
            // A copy, and the target held: the callback may set another on
            // its request, letting go of itself.
            const HttpRequestCallback callback = request->getCallback();
            Ref* target = request->getTarget();
            if (callback) {
                callback(this, response);
            } else if (target && request->getSelector()) {
                const KeepAlive keepTarget(target);
                (target->*request->getSelector())(this, response);
            }
        }
    });
}

void HttpClient::performRequest(HttpResponse* response, Delivery delivery)
{
    HttpRequest* request = response->getHttpRequest();
    host::UrlRequest urlRequest;
    urlRequest.method = methodText(request->getRequestType());
    urlRequest.url = request->getUrl();
    urlRequest.timeoutMs = request->getTimeout() > 0 ? request->getTimeout() * 1000L : _connectTimeoutMs.load();
    // A request's own time-out (a script's XMLHttpRequest.timeout) bounds the
    // whole exchange, from now: the wait for a transfer counts.
    if (request->getTimeout() > 0)
        urlRequest.deadlineMs = request->getTimeout() * 1000L;
    else if (delivery == Delivery::UNTIL_DETACHED)
        urlRequest.deadlineMs = g_queuedDeadlineMs;
    urlRequest.maxResponseBytes = _maxResponseBytes;
    for (const std::string& header : request->getHeaders()) {
        size_t colon = header.find(':');
        if (colon == std::string::npos)
            urlRequest.headers.emplace_back(header, header);
        else
            urlRequest.headers.emplace_back(header.substr(0, colon), header.substr(colon + 1));
    }
    if (urlRequest.method == "POST" || urlRequest.method == "PUT") {
        if (urlRequest.method == "PUT")
            urlRequest.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        if (request->getRequestDataSize() > 0) {
            const char* data = request->getRequestData();
            urlRequest.body.assign(data, data + request->getRequestDataSize());
        }
    }
    {
        std::lock_guard<std::mutex> lock(_cookieMutex);
        if (_cookieJar) {
            urlRequest.cookie = _cookieJar->cookieHeader(urlRequest.url);
            urlRequest.collectCookies = true;
        }
    }
    std::string sslFile;
    {
        std::lock_guard<std::mutex> lock(_sslMutex);
        sslFile = _caFilePath;
    }
    const bool collectCookies = urlRequest.collectCookies;
    // The transfer holds the client until its answer is posted.
    increaseUseCount();
    host::HttpTransferQueue& queue = host::HttpTransferQueue::instance();
    queue.enqueue(
        std::move(urlRequest), sslFile,
        [this, response, delivery, collectCookies](const host::HttpAsynConnection& connection) {
            takeAnswer(response, connection, collectCookies);
            postResponse(response, delivery);
            decreaseUseCount();
        },
        queue.now(), delivery == Delivery::UNTIL_DETACHED ? _queuedSequence : 0);
}

void HttpClient::takeAnswer(HttpResponse* response, const host::HttpAsynConnection& connection, bool collectCookies)
{
    if (connection.hasConnError()) {
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(connection.connError().description.substr(0, kMaxErrorText).c_str());
        return;
    }
    if (collectCookies) {
        std::lock_guard<std::mutex> lock(_cookieMutex);
        if (_cookieJar)
            for (const host::ReceivedCookie& c : connection.receivedCookies())
                _cookieJar->updateOrAdd(
                    {c.domain, c.tailMatch, c.path, c.secure, c.name, c.value, std::to_string(c.expires)});
    }
    std::string header = "HTTP/1.1 " + std::to_string(connection.responseCode()) + " " + connection.statusString();
    for (const auto& field : connection.responseHeader())
        header += "\n" + field.first + ": " + field.second;
    response->setResponseHeader(std::vector<char>(header.begin(), header.end()));
    response->setResponseData(connection.responseData());
    response->setResponseCode(connection.responseCode());
    response->setSucceed(true);
    response->setErrorBuffer("");
}

} // namespace network
} // namespace ge
