/*
 * Runs a first-in, first-out HTTP queue whose front request stays in place until its answer is
 * handled. sendNext builds the front request's body and posts it; the answer comes back through
 * onHttpResponse to onResponse, where NormalRequest calls the success handler or empties the queue
 * through failAll. _busy holds back a second post while an answer is awaited. Serials match
 * answers to requests, because clearQueue can empty the queue while a post is still running.
 */
#include "game/net/HttpUtil.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"
#include "game/commands/CommandSwitch.h"
#include "game/messages/NetData.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/LuaReply.h"
#include "game/net/PacketBuffer.h"
#include "game/net/stCmdBase.h"

#include <algorithm>

using ge::network::HttpClient;
using ge::network::HttpRequest;
using ge::network::HttpResponse;

namespace {

// These go out with start index 0 and an unscrambled payload, but still get the index and checksum
// bytes.
bool isPlainCommand(int type)
{
    return type == 498 || type == 500 || type == 503;
}

// Why an answer is no answer the queue can use: the transfer's own words (a
// deadline passed, a bound passed, a connection refused) or its status.
std::string failureOf(HttpResponse* response)
{
    if (!response)
        return "no answer";
    if (!response->isSucceed()) {
        const std::string error = response->getErrorBuffer();
        return error.empty() ? "the transfer failed" : error;
    }
    const std::string status = "status " + std::to_string(response->getResponseCode());
    return response->getResponseData()->empty() ? "an empty answer, " + status : status;
}

// Serials start at 1, so the 0 for a missing response or request matches nothing in the queue.
uint64_t serialOf(HttpResponse* response)
{
    HttpRequest* request = response ? response->getHttpRequest() : nullptr;
    return request ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request->getUserData())) : 0;
}

} // namespace

void HttpUtil::addRequest(int successHandler, int failureHandler, int type, const unsigned char* bytes, const char* url,
                          int length)
{
    Request request{successHandler, failureHandler, type, {}, url ? url : "", _nextSerial++};
    // The bytes are copied, so the caller's buffer need not outlive the call; null or a length of
    // zero or less queues an empty payload.
    if (bytes && length > 0)
        request.bytes.assign(bytes, bytes + length);
    _queue.push_back(std::move(request));
    sendNext();
}

bool HttpUtil::buildBody(const Request& request, std::vector<unsigned char>& body) const
{
    const int length = static_cast<int>(request.bytes.size());
    if (request.type == kVoiceType) {
        stCmdBase<(short)kVoiceType> header;
        PacketBuffer* buffer = header.buffer();
        ge::log("1====stCmdBase:%d", buffer->length());
        // The header block carries the size of the voice bytes, which follow it raw, without index
        // or checksum byte.
        buffer->writeU32(length);
        ge::log("2====stCmdBase:%d", buffer->length());
        const unsigned char* block = buffer->finish();
        body.assign(block, block + buffer->length());
        body.insert(body.end(), request.bytes.begin(), request.bytes.end());
        ge::log("Send Voice Size:%d", static_cast<int>(body.size()));
        return true;
    }
    if (request.type == kJsonType) {
        // The text ends at its first zero byte; an empty one is posted empty.
        const auto zero = std::find(request.bytes.begin(), request.bytes.end(), 0);
        body.assign(request.bytes.begin(), zero);
        // The body may hold a password or token: only its size is logged.
        ge::log("Send JsonData size:%d, url:%s", static_cast<int>(body.size()), request.url.c_str());
        return true;
    }

    std::string json(request.bytes.begin(), request.bytes.end());
    unsigned char* packet = nullptr;
    int packetLength = 0;
    buildHttpCommandPacket(request.type, json.c_str(), &packet, &packetLength);
    if (!packet)
        return false;
    ge::log("Send GameData URL:%s", request.url.c_str());
    ge::log("Send GameData Size:%d", packetLength);
    ge::log("Send GameData Type:%d", request.type);
    std::vector<unsigned char> coded(static_cast<size_t>(packetLength) + 1);
    // Each coding step adds one byte: a packet of 20 becomes 21 in coded and 22 in body. The
    // result is the packet's own 4-byte length field, the checksum, the start index and the
    // payload. The checksum covers the index and the payload as scrambled, so it must be computed
    // second.
    body.resize(static_cast<size_t>(packetLength) + 2);
    const int codedLength = httpPostDataCode(coded.data(), packet, packetLength, !isPlainCommand(request.type));
    HttpPostFrontPacket(body.data(), coded.data(), codedLength);
    delete[] packet;
    ge::log("HttpPostFrontPacket crc:%d", static_cast<int>(static_cast<signed char>(body[4])));
    ge::log("HttpPostFrontPacket index:%d", static_cast<int>(static_cast<signed char>(body[5])));
    return true;
}

void HttpUtil::sendNext()
{
    while (!_busy && !_queue.empty()) {
        std::vector<unsigned char> body;
        if (!buildBody(_queue.front(), body)) {
            // Nothing to post: the request fails alone and the queue moves on.
            Request dropped = std::move(_queue.front());
            // Popped before the handler runs: _busy is false here, so a handler that adds a
            // request re-enters sendNext, which must not find this one again. The loop then
            // rechecks _busy and stops if the nested call posted something.
            _queue.pop_front();
            ge::log("HttpUtil: request of type %d made no packet, not sent", dropped.type);
            callLuaHandlerWithData(dropped.failureHandler, ge::LuaValue::intValue(kNoPacket));
            releaseHandlers(dropped);
            continue;
        }
        _busy = true;
        post(_queue.front().url, body, _queue.front().serial);
    }
}

void HttpUtil::post(const std::string& url, const std::vector<unsigned char>& body, uint64_t serial)
{
    HttpRequest* request = new HttpRequest();
    // The pointer only carries the serial as a number for serialOf to read back; it must never be
    // dereferenced.
    request->setUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(serial)));
    request->setRequestType(HttpRequest::Type::POST);
    request->setUrl(url);
    request->setRequestData(reinterpret_cast<const char*>(body.data()), body.size());
    request->setTag("POST httpPostRequest");
    request->setHeaders({"Connection:close"});
    request->setResponseCallback(this, GE_HTTP_RESPONSE_SELECTOR(HttpUtil::onHttpResponse));
    HttpClient::getInstance()->send(request);
    request->release();
}

// The client is destroyed before onResponse because handling the answer can post the next request
// through getInstance; destroying it afterwards would take down the client just given that
// request.
void HttpUtil::onHttpResponse(HttpClient*, HttpResponse* response)
{
    // Each request runs on a fresh client and network thread.
    HttpClient::destroyInstance();
    onResponse(response);
}

bool HttpUtil::answersFront(HttpResponse* response) const
{
    return !_queue.empty() && _queue.front().serial == serialOf(response);
}

// Does nothing while _busy is set, so callers clear the flag first.
void HttpUtil::popFront()
{
    if (_busy || _queue.empty())
        return;
    _queue.pop_front();
    sendNext();
}

// Leaves _busy alone, so a request in flight is not cancelled and later ones wait for its answer.
// With serial 5 in flight and 6 added after the clearing, the answer to 5 does not match the
// front, and only then is 6 posted.
void HttpUtil::clearQueue()
{
    std::deque<Request> dropped;
    dropped.swap(_queue);
    for (const Request& request : dropped)
        releaseHandlers(request);
}

void HttpUtil::releaseHandlers(const Request& request)
{
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    if (request.failureHandler)
        stack->releaseHandler(request.failureHandler);
    if (request.successHandler)
        stack->releaseHandler(request.successHandler);
}

// Needs a non-empty queue, since the front is read at once; a passed answersFront check guarantees
// that. _busy stays true while the failure handler runs, so a request added there is only queued
// until the final sendNext.
void HttpUtil::failAll(int code, const std::string& reason)
{
    ge::log("@@HTTP@@ request of type %d to %s failed (%d): %s", _queue.front().type,
            ge::StringUtils::urlForLog(_queue.front().url).c_str(), code, reason.c_str());
    // The failed request leaves with the others; its handlers are called
    // before they are released.
    Request failed = std::move(_queue.front());
    _queue.pop_front();
    clearQueue();
    callLuaHandlerWithData(failed.failureHandler, ge::LuaValue::intValue(code));
    releaseHandlers(failed);
    _busy = false;
    // A request the failure handler added goes out now.
    sendNext();
}

NormalRequest* NormalRequest::getInstance()
{
    static NormalRequest* instance = new NormalRequest();
    return instance;
}

void NormalRequest::onResponse(HttpResponse* response)
{
    if (!answersFront(response)) {
        // The answer of a request dropped by clearQueue: it only frees the queue.
        _busy = false;
        sendNext();
        return;
    }
    // Voice requests take the game data path too; only type -1 has its answer handed over as raw
    // text.
    if (_queue.front().type == kJsonType)
        onJsonResponse(response);
    else
        onGameDataResponse(response);
}

void NormalRequest::onJsonResponse(HttpResponse* response)
{
    if (response && response->isSucceed() && !response->getResponseData()->empty()) {
        const std::vector<char>& data = *response->getResponseData();
        const std::string body(data.begin(), data.end());
        Request done = std::move(_queue.front());
        // Without this popFront would return at once. popFront also posts any next request before
        // the handler below runs, so one added by the handler queues behind it.
        _busy = false;
        popFront();
        callLuaHandlerWithData(done.successHandler, ge::LuaValue::stringValue(body));
        releaseHandlers(done);
        return;
    }
    failAll(response ? static_cast<int>(response->getResponseCode()) : -1, failureOf(response));
}

void NormalRequest::onGameDataResponse(HttpResponse* response)
{
    bool failed = false;
    if (!response) {
        ge::log("@@HTTP@@ Net Error : response == NULL");
        failed = true;
    } else if (!response->isSucceed()) {
        ge::log("@@HTTP@@ Net Error : isSucceed() == false");
        failed = true;
    }
    const int status = response ? static_cast<int>(response->getResponseCode()) : -1;
    ge::log("@@HTTP@@ statusCode = %d", status);
    if (response && response->getResponseData()->empty()) {
        ge::log("@@HTTP@@ Net Error : buffer == NULL");
        failed = true;
    }

    if (failed) {
        failAll(status, failureOf(response));
        return;
    }

    const std::vector<char>& data = *response->getResponseData();
    std::vector<unsigned char> bytes(data.begin(), data.end());
    std::vector<NetData::Entry> entries;
    const std::string what = "the answer to command " + std::to_string(_queue.front().type);
    // Decoding happens while the request is still at the front, as failAll expects. The failure
    // handler then gets the HTTP status as its code, which can be 200 for an answer that arrived
    // but does not decode.
    if (!NetData::getInstance()->initData(bytes, entries, what.c_str())) {
        failAll(status, "the answer (status " + std::to_string(status) + ") does not decode");
        return;
    }
    if (entries.empty()) {
        // Decide before posting the next request, so none is posted and then dropped.
        failAll(kNoPacket, "the answer holds no packet");
        return;
    }

    // The script gets an array of one-key tables: a packet 500 with text "{}" becomes {"500":
    // "{}"}.
    const ge::LuaValue packets = packetListValue(entries);
    Request done = std::move(_queue.front());
    _busy = false;
    popFront();
    callLuaHandlerWithData(done.successHandler, packets);
    releaseHandlers(done);
}
