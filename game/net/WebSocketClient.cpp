#include "game/net/WebSocketClient.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"
#include "game/commands/CommandSwitch.h"
#include "game/messages/NetData.h"
#include "game/net/LuaReply.h"
#include "game/net/PacketBuffer.h"
#include "game/net/stCmdBase.h"

#include <algorithm>
#include <cstring>

using ge::network::WebSocket;

namespace {

// The finished bytes of a voice header followed by one more field.
std::vector<unsigned char> voiceHeader(bool announce, int value)
{
    stCmdBase<(short)WebSocketClient::kVoiceCommand> header;
    PacketBuffer* buffer = header.buffer();
    if (announce)
        buffer->writeU32(value);
    else
        buffer->writeU16(value);
    const unsigned char* block = buffer->finish();
    return std::vector<unsigned char>(block, block + buffer->length());
}

} // namespace

WebSocketClient* WebSocketClient::getInstance()
{
    static WebSocketClient* instance = new WebSocketClient();
    return instance;
}

WebSocketClient::WebSocketClient()
{
    // Frames that wait while reading is paused at the bound bring no new
    // message to schedule the tick again: once the timers went, it is asked for.
    ge::DirectorHooks::add(ge::DirectorHooks::Phase::TIMERS_REMOVED, ge::DirectorHooks::SERVICE_UPDATES,
                           "game socket frames", [] { getInstance()->armDecoding(); });
}

void WebSocketClient::connect()
{
    ++_connects;
    _receivedBytes = 0;
    _socket.reset(new WebSocket());
    _socket->setMaxMessageSize(kMaxFrame); // larger frames are never gathered, only reported
    _socket->setMaxQueuedBytes(_maxQueuedBytes);
    if (_socket->init(*this, "ws://" + _address))
        return;
    // Refused before it started (an address too long): reported as a failed
    // connection is, on a later tick, so a handler that reconnects does not recurse.
    const unsigned attempt = _connects;
    ge::Director::getInstance()->getScheduler()->performFunctionInMainThread([this, attempt] {
        if (attempt != _connects || !_socket)
            return;
        onError(_socket.get(), WebSocket::ErrorCode::CONNECTION_FAILURE);
        if (attempt == _connects && _socket)
            onClose(_socket.get());
    });
}

bool WebSocketClient::closeBeforeConnecting()
{
    const unsigned connects = _connects;
    close();
    // The close report's handler may have connected again (a re-login): that
    // connection stands, and a second one would silently replace it.
    return _connects == connects;
}

void WebSocketClient::setNetEnv(const std::string& address, int handler)
{
    // The address first: a reconnect from the old socket's close report goes
    // to the new one. The handler after: that report goes to the old handler.
    _address = address;
    const bool connectHere = closeBeforeConnecting();
    _handler = handler;
    if (connectHere)
        connect();
}

void WebSocketClient::connectAgain()
{
    if (closeBeforeConnecting())
        connect();
}

void WebSocketClient::close()
{
    if (!_socket)
        return;
    WebSocket* socket = _socket.get();
    const unsigned connects = _connects;
    socket->close(); // reports onClose before returning
    // A socket that had closed by itself, with its report still on the way,
    // reports nothing here: report it now rather than drop it unheard.
    if (_connects == connects && _socket.get() == socket)
        onClose(socket);
}

void WebSocketClient::setMaxQueuedBytes(size_t bytes)
{
    _maxQueuedBytes = bytes;
    if (_socket)
        _socket->setMaxQueuedBytes(bytes);
}

void WebSocketClient::send(int id, const char* json)
{
    const size_t length = json ? std::strlen(json) : 0;
    Item item{id, std::vector<unsigned char>(json, json + length)};
    item.bytes.push_back(0);
    _sendQueue.push_back(std::move(item));
    if (!_flushing)
        flushSendQueue();
}

void WebSocketClient::sendText(const std::string& text)
{
    if (!_socket) {
        notifyLua(kClosed);
        return;
    }
    _socket->send(text);
}

void WebSocketClient::sendVoice(const unsigned char* bytes, int length, int id)
{
    Item item{id, std::vector<unsigned char>(bytes, bytes + std::max(length, 0))};
    // Every item ends with a zero byte: one with another id is read as JSON text.
    item.bytes.push_back(0);
    _sendQueue.push_back(std::move(item));
    if (!_flushing)
        flushSendQueue();
}

std::vector<WebSocketClient::Frame> WebSocketClient::buildFrames(const Item& item) const
{
    std::vector<Frame> frames;
    if (item.id == kVoiceCommand) {
        const int n = static_cast<int>(item.bytes.size()) - 1; // not the zero byte behind
        frames.push_back(voiceHeader(true, n));
        int offset = 0;
        int index = 0;
        do {
            const int c = std::min(kVoiceChunk, n - offset);
            if (n > kVoiceChunk)
                ge::log("Send %d Voice Buffer Size:%d", index, c);
            Frame chunk = voiceHeader(false, c);
            chunk.insert(chunk.end(), item.bytes.begin() + offset, item.bytes.begin() + offset + c);
            frames.push_back(std::move(chunk));
            offset += c;
            ++index;
        } while (offset < n);
        return frames;
    }
    unsigned char* packet = nullptr;
    int length = 0;
    buildSocketCommandPacket(item.id, reinterpret_cast<const char*>(item.bytes.data()), &packet, &length);
    if (!packet) {
        // An empty frame would only be garbage to the server.
        ge::log("WebSocketClient: command %d made no packet, nothing sent", item.id);
        return frames;
    }
    frames.emplace_back(packet, packet + length);
    delete[] packet;
    return frames;
}

void WebSocketClient::flushSendQueue()
{
    if (!_socket) {
        notifyLua(kClosed);
        return;
    }
    // Until the socket is open the items wait: the socket would drop them.
    if (_socket->getReadyState() != WebSocket::State::OPEN)
        return;
    _flushing = true;
    while (!_sendQueue.empty()) {
        const std::vector<Frame> frames = buildFrames(_sendQueue.front());
        for (const Frame& frame : frames)
            _socket->send(frame.data(), static_cast<unsigned int>(frame.size()));
        _sendQueue.pop_front();
    }
    _flushing = false;
}

void WebSocketClient::notifyLua(int code)
{
    callLuaHandlerWithData(_handler, ge::LuaValue::intValue(code));
}

void WebSocketClient::onOpen(WebSocket* ws)
{
    if (ws != _socket.get())
        return;
    ge::log("connect to the server succeed...");
    notifyLua(kOpened);
    if (ws != _socket.get())
        return; // the handler closed or replaced it
    ge::Director::getInstance()->getScheduler()->scheduleUpdate(this, 0, false);
    if (!_flushing)
        flushSendQueue();
}

void WebSocketClient::onMessage(WebSocket* ws, const WebSocket::Data& data)
{
    if (ws != _socket.get())
        return;
    ge::log("websocket msg len is %d", static_cast<int>(data.len));
    if (!data.isBinary || data.len < 0 || static_cast<size_t>(data.len) > kMaxFrame) {
        notifyLua(kRefusedMessage);
        return;
    }
    // Frames wait here until decoded, one a tick. The socket counts them
    // against its bound: a server that sends faster than that for long waits
    // in the network until the queue drains.
    const size_t cost = static_cast<size_t>(data.len) + kQueuedFrameOverhead;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.bytes);
    _receiveQueue.emplace_back(bytes, bytes + data.len);
    _receivedBytes += cost;
    ws->keepReceived(cost);
    armDecoding();
}

void WebSocketClient::armDecoding()
{
    // The decoding tick may have been removed since the open (a restart, a
    // script's unscheduleAll).
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    if (!_receiveQueue.empty() && !scheduler->isUpdateScheduled(this))
        scheduler->scheduleUpdate(this, 0, false);
}

void WebSocketClient::onMessageTooLarge(WebSocket* ws, size_t length, bool)
{
    if (ws != _socket.get())
        return;
    ge::log("websocket msg len is %d", static_cast<int>(std::min<size_t>(length, INT32_MAX)));
    notifyLua(kRefusedMessage);
}

void WebSocketClient::onClose(WebSocket* ws)
{
    // Only the current socket's close ends the connection; the socket is
    // destroyed here, which the engine socket allows inside this call.
    if (ws != _socket.get())
        return;
    _socket.reset();
    ge::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    _sendQueue.clear();
    _receiveQueue.clear();
    _receivedBytes = 0;
    // Last: the handler may connect again and queue commands (a re-login).
    notifyLua(kClosed);
}

void WebSocketClient::onError(WebSocket*, const WebSocket::ErrorCode& error)
{
    switch (error) {
    case WebSocket::ErrorCode::CONNECTION_FAILURE: notifyLua(kConnectionFailure); break;
    case WebSocket::ErrorCode::UNKNOWN: notifyLua(kUnknownError); break;
    default: notifyLua(kTimeOut); break;
    }
}

void WebSocketClient::update(float)
{
    if (_receiveQueue.empty() || _decoding)
        return;
    _decoding = true;
    ge::log("recv websocket msg!");
    std::vector<unsigned char> bytes = std::move(_receiveQueue.front());
    _receiveQueue.pop_front();
    const size_t cost = bytes.size() + kQueuedFrameOverhead;
    _receivedBytes -= cost;
    // Queued frames are the current socket's: a close empties the queue.
    _socket->releaseReceived(cost);

    std::vector<NetData::Entry> entries;
    const bool decoded = NetData::getInstance()->initData(bytes, entries, "a frame from the game socket");
    if (decoded && !entries.empty()) {
        callLuaHandlerWithData(_handler, packetListValue(entries));
    } else {
        notifyLua(kUndecodable);
    }
    _decoding = false;
}
