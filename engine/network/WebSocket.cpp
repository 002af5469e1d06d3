#include "engine/network/WebSocket.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/StringUtils.h"
#include "engine/network/MessageInflater.h"
#include "engine/platform/host/net/SocketBytes.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

namespace ge {
namespace network {

namespace {

// Informative only: counts every message queued by any socket.
std::atomic<unsigned> g_messageSequence{0};

struct OutgoingMessage {
    unsigned sequence;
    WebSocket::Data data; // bytes owned by the message
    ~OutgoingMessage() { delete[] data.bytes; }
};

int socketCallback(lws* wsi, lws_callback_reasons reason, void* /*user*/, void* in, size_t len)
{
    lws_context* context = wsi ? lws_get_context(wsi) : nullptr;
    auto* socket = context ? static_cast<WebSocket*>(lws_context_user(context)) : nullptr;
    return socket ? socket->onSocketCallback(wsi, reason, in, len) : 0;
}

// The library's permessage-deflate agrees the extension and compresses what
// the socket sends (but empty messages, below); what it receives never
// reaches the library's inflater, which asserts on ordinary messages (one
// whose inflated bytes end exactly at the end of its output buffer) and on a
// message that ends inside a block.
// Every received payload is handed on as it came, once, and the socket
// inflates the compressed ones (RSV1 on a message's first frame). The pair
// and the answer are the library's own (not in its public headers).
struct PayloadBuffers {
    lws_tokens in;
    lws_tokens out;
};
constexpr int kPayloadWhole = 4; // the input is consumed; the output is all there is
// A message's first frame carries this reserved bit when its payload is compressed.
constexpr unsigned char kCompressedBit = 0x40;
constexpr unsigned char kReservedBits = 0x70;

// Whether a close code may stand in a close frame: the protocol's own codes
// an endpoint sends, those registered since, and the ranges left to libraries
// and applications. 1004-1006 and 1015 are never sent; the rest up to 2999 is
// unassigned, 5000 and above is outside every range.
bool isSendableCloseCode(unsigned code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// The library hands a close frame over with its code replaced by 1002 when
// it refuses the code (below 1000, 1004-1006, 1012-2999): the one it got
// is lost, and it echoes 1002.
constexpr unsigned kLibraryRefusedCloseCode = 1002;

// Every byte the connection has brought in, and of those the bytes the
// library has read, as the kernel counts them.
std::uint64_t bytesArrived(lws* wsi)
{
    return host::socketBytesReceived(lws_get_socket_fd(wsi));
}
std::uint64_t bytesRead(lws* wsi)
{
    return host::socketBytesTaken(lws_get_socket_fd(wsi));
}

// The option names the library parses the agreement with, handed over when
// the extension is constructed and read by the option callbacks that follow
// it in the same handshake, on the same thread.
thread_local const lws_ext_options* t_deflateOptions = nullptr;

int deflateExtension(lws_context* context, const lws_extension* ext, lws* wsi, lws_extension_callback_reasons reason,
                     void* user, void* in, size_t len)
{
    // An empty message goes out uncompressed: the library's compressor,
    // given no bytes after a message it flushed, asserts. A draining call
    // has no bytes either, and no buffer.
    auto* buffers = static_cast<PayloadBuffers*>(in);
    const bool emptyMessage = reason == LWS_EXT_CB_PAYLOAD_TX && buffers && buffers->in.token && !buffers->in.len;
    if (reason == LWS_EXT_CB_PAYLOAD_RX || emptyMessage) {
        if (buffers) {
            buffers->out = buffers->in;
            buffers->in.len = 0;
        }
        return kPayloadWhole;
    }
    const int result = lws_extension_callback_pm_deflate(context, ext, wsi, reason, user, in, len);
    auto* socket = context ? static_cast<WebSocket*>(lws_context_user(context)) : nullptr;
    if (result != 0 || !socket || !in)
        return result;
    if (reason == LWS_EXT_CB_CLIENT_CONSTRUCT) {
        t_deflateOptions = *static_cast<const lws_ext_options* const*>(in);
        socket->onDeflateAgreed();
    } else if (reason == LWS_EXT_CB_OPTION_SET && t_deflateOptions) {
        const auto* option = static_cast<const lws_ext_option_arg*>(in);
        const std::string value = option->start ? std::string(option->start, std::size_t(option->len)) : "";
        socket->onDeflateOption(t_deflateOptions[option->option_index].name, value);
    }
    return result;
}

const lws_extension kExtensions[] = {
    {"permessage-deflate", deflateExtension, "permessage-deflate; client_max_window_bits"},
    {nullptr, nullptr, nullptr},
};

void discardLogLine(int, const char*) {}

// The library's words for a failed connection, with the HTTP status of an
// upgrade the server refused (the library says only that it was not 101).
std::string connectionErrorReason(lws* wsi, void* in, size_t len)
{
    const char* text = static_cast<const char*>(in);
    std::string reason = text ? std::string(text, len ? strnlen(text, len) : std::strlen(text)) : "no reason given";
    if (const unsigned status = wsi ? lws_http_client_http_response(wsi) : 0; status && status != 101)
        reason += " (the server answered HTTP " + std::to_string(status) + ")";
    return reason;
}

} // namespace

// Joined by the socket before it is destroyed.
class WebSocketWorker {
public:
    std::thread thread;
    std::atomic<bool> quit{false};
    std::mutex queueMutex;
    std::deque<std::unique_ptr<OutgoingMessage>> queue;
    // The fragment written last. The library's compressor, when its output
    // fills, keeps reading it at the writable callbacks that follow, before
    // the socket's own: it must outlive its write until the next one.
    std::vector<unsigned char> frame;
    // The close deadline, on the library's scheduler so that it wakes the
    // service call (network thread only).
    struct CloseTimer {
        lws_sorted_usec_list_t entry; // first: the library hands it back
        WebSocket* socket = nullptr;
    } closeTimer{};

    static void closeTimedOut(lws_sorted_usec_list_t* entry)
    {
        reinterpret_cast<CloseTimer*>(entry)->socket->onCloseTimedOut();
    }
};

WebSocket::WebSocket() : _isDestroyed(std::make_shared<std::atomic<bool>>(false))
{
    _receivedData.reserve(4096);
    _dispatcher = Director::getInstance()->getEventDispatcher();
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    _resetDirectorListener = _dispatcher->addCustomEventListener("director_reset", [this, destroyed](EventCustom*) {
        if (!*destroyed)
            close();
    });
}

WebSocket::~WebSocket()
{
    if (_worker) {
        // Joined before the worker goes: the thread uses it until it ends.
        stopNetworkThread();
        _worker.reset();
    }
    // A director already gone took its listeners with it; a later one has none of ours.
    if (EventDispatcher* dispatcher = _dispatcher.get())
        dispatcher->removeEventListener(_resetDirectorListener);
    *_isDestroyed = true;
}

WebSocket::Url WebSocket::parseUrl(const std::string& url)
{
    Url parts;
    std::string rest = url;
    if (rest.compare(0, 5, "ws://") == 0) {
        rest.erase(0, 5);
    } else if (rest.compare(0, 6, "wss://") == 0) {
        rest.erase(0, 6);
        parts.secure = true;
    }
    // The port belongs to the authority only: a ':' in the path is part of the path.
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    parts.path = slash == std::string::npos ? "/" : rest.substr(slash);
    parts.port = parts.secure ? 443 : 80;
    size_t colon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        parts.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.find(':');
        parts.host = authority.substr(0, colon);
    }
    if (colon != std::string::npos)
        parts.port = std::atoi(authority.c_str() + colon + 1);
    return parts;
}

bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols)
{
    if (_worker) {
        ge::log("WebSocket: this socket was initialised already; make a new one to connect again");
        return false;
    }
    Url parts = parseUrl(url);
    // The library builds the handshake in a buffer of a few KB and leaks what
    // it set up when a longer one fails: refuse what it cannot carry.
    if (!fitsHandshake(parts)) {
        ge::log("WebSocket: refused a URL with a host of %zu bytes and a path of %zu bytes (at most %zu and %zu)",
                parts.host.size(), parts.path.size(), kMaxHostLength, kMaxPathLength);
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        _readyState = State::CLOSED;
        return false;
    }
    _delegate = &delegate;
    _host = parts.host;
    _port = parts.port;
    _path = parts.path;
    _secure = parts.secure;

    if (protocols && !protocols->empty())
        _protocolNames = *protocols;
    else
        _protocolNames = {"default-protocol"};
    _protocols.reset(new lws_protocols[_protocolNames.size() + 1]);
    std::memset(_protocols.get(), 0, sizeof(lws_protocols) * (_protocolNames.size() + 1));
    for (size_t i = 0; i < _protocolNames.size(); ++i) {
        _protocols[i].name = _protocolNames[i].c_str();
        _protocols[i].callback = socketCallback;
        _protocols[i].per_session_data_size = 0;
        _protocols[i].rx_buffer_size = kFragmentSize;
    }

    _worker.reset(new WebSocketWorker);
    _worker->thread = std::thread(&WebSocket::runNetworkThread, this);
    return true;
}

WebSocket::State WebSocket::getReadyState()
{
    std::lock_guard<std::mutex> lock(_readyStateMutex);
    return _readyState;
}

std::string WebSocket::getUrl() const
{
    const bool bracketed = _host.find(':') != std::string::npos;
    return StringUtils::urlForLog(std::string(_secure ? "wss://" : "ws://") + (bracketed ? "[" : "") + _host +
                                  (bracketed ? "]:" : ":") + std::to_string(_port) + _path);
}

bool WebSocket::queueMessage(bool binary, const char* bytes, size_t len)
{
    if (getReadyState() != State::OPEN || !_worker)
        return false;
    auto message = std::make_unique<OutgoingMessage>();
    message->sequence = ++g_messageSequence;
    message->data.bytes = new char[len + 1];
    if (len)
        std::memcpy(message->data.bytes, bytes, len);
    message->data.bytes[len] = '\0';
    message->data.len = static_cast<std::ptrdiff_t>(len);
    message->data.isBinary = binary;
    std::lock_guard<std::mutex> lock(_worker->queueMutex);
    _worker->queue.push_back(std::move(message));
    // The service call does not wake by itself.
    if (_context)
        lws_cancel_service(_context);
    return true;
}

bool WebSocket::send(const std::string& message)
{
    return queueMessage(false, message.data(), message.size());
}

bool WebSocket::send(const unsigned char* binaryMsg, unsigned int len)
{
    return queueMessage(true, reinterpret_cast<const char*>(binaryMsg), len);
}

void WebSocket::wakeNetworkThread()
{
    std::lock_guard<std::mutex> lock(_worker->queueMutex);
    if (_context)
        lws_cancel_service(_context);
}

void WebSocket::stopNetworkThread()
{
    _worker->quit = true;
    // Woken, or a socket stopped while connected would wait for a service
    // call that nothing wakes.
    wakeNetworkThread();
    if (_worker->thread.joinable())
        _worker->thread.join();
}

void WebSocket::close()
{
    {
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        if (_readyState == State::CLOSED)
            return;
        _readyState = State::CLOSED;
    }
    if (_worker)
        stopNetworkThread();
    // Reports the network thread handed over before it stopped are dropped.
    _closeReported = true;
    // The delegate may delete this socket here: nothing of it is touched afterwards.
    if (Delegate* delegate = _delegate)
        delegate->onClose(this);
}

void WebSocket::runNetworkThread()
{
    // The level is process-wide: set it once, not from every socket's thread
    // at the same time. No level at all: the lines would be discarded anyway,
    // and the library formats each in one static buffer that the threads of
    // two sockets would share.
    static std::once_flag logLevelOnce;
    std::call_once(logLevelOnce, [] { lws_set_log_level(0, discardLogLine); });

    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = _protocols.get();
    info.extensions = kExtensions;
    info.gid = -1;
    info.uid = -1;
    info.options = _secure ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0;
    info.user = this;
    lws_context* context = lws_create_context(&info);
    if (!context) {
        // Report it rather than leave the user waiting for ever.
        onConnectionError("the library could not make a connection context");
        onConnectionClosed();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_worker->queueMutex);
        _context = context;
    }

    std::string joinedProtocols;
    for (const auto& name : _protocolNames)
        joinedProtocols += (joinedProtocols.empty() ? "" : ", ") + name;
    std::string hostAndPort = _host + ":" + std::to_string(_port);

    lws_client_connect_info connectInfo;
    std::memset(&connectInfo, 0, sizeof connectInfo);
    connectInfo.context = context;
    connectInfo.address = _host.c_str();
    connectInfo.port = _port;
    connectInfo.ssl_connection = _secure ? LCCSCF_USE_SSL : 0;
    connectInfo.path = _path.c_str();
    connectInfo.host = hostAndPort.c_str();
    connectInfo.origin = hostAndPort.c_str();
    connectInfo.protocol = joinedProtocols.c_str();
    connectInfo.ietf_version_or_minus_one = -1;
    connectInfo.pwsi = &_wsi;
    if (!lws_client_connect_via_info(&connectInfo))
        onConnectionError("the connection could not be started");

    while (!_worker->quit) {
        State state = getReadyState();
        // Closing with a close of ours to send: the library ends the connection.
        if (state == State::CLOSED || (state == State::CLOSING && !_closeCode)) {
            _worker->quit = true;
            break;
        }
        {
            // Once our close is under way nothing else goes out: asking for
            // it would wake every turn for messages that wait for good.
            std::lock_guard<std::mutex> lock(_worker->queueMutex);
            if (!_worker->queue.empty() && _wsi && !_closeCode) {
                ++_writableRequests;
                lws_callback_on_writable(_wsi);
            }
        }
        if (_readingPaused && _queuedBytes < _maxQueuedBytes && _wsi) {
            _readingPaused = false;
            lws_rx_flow_control(_wsi, 1);
        }
        lws_service(context, 0);
        ++_serviceTurns;
        if (_wsi && state == State::OPEN)
            boundMessageAtSocket(_wsi);
        // The library waits seconds for the server's answer to our close,
        // reading whatever comes meanwhile: a server that goes on sending
        // is dropped once it has sent that much.
        if (_closeCode && _wsi && !_closeCut && bytesArrived(_wsi) > _arrivedAtClose + kMaxBytesAfterClose) {
            _closeCut = true;
            lws_set_timeout(_wsi, PENDING_TIMEOUT_CLOSE_ACK, LWS_TO_KILL_ASYNC);
        }
    }

    lws_sul_cancel(&_worker->closeTimer.entry);
    {
        std::lock_guard<std::mutex> lock(_worker->queueMutex);
        _context = nullptr;
    }
    // Closes the connection; its callbacks close the socket unless something already did.
    lws_context_destroy(context);
    _wsi = nullptr;
}

int WebSocket::onSocketCallback(lws* wsi, int reason, void* in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: onConnectionError(connectionErrorReason(wsi, in, len)); break;
    case LWS_CALLBACK_CLIENT_ESTABLISHED: onConnectionOpened(wsi); break;
    case LWS_CALLBACK_CLIENT_CLOSED:
        onConnectionEnded(wsi);
        onConnectionClosed();
        break;
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_PROTOCOL_DESTROY: onConnectionClosed(); break;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: return onServerClose(wsi, static_cast<const unsigned char*>(in), len);
    case LWS_CALLBACK_CLOSED_CLIENT_HTTP:
    case LWS_CALLBACK_WSI_DESTROY:
        // The library ends a handshake that does not complete (never answered,
        // or answered too slowly) with these alone: that is a failed connection.
        if (wsi == _wsi)
            _wsi = nullptr;
        onConnectionError("the server did not complete the handshake");
        onConnectionClosed();
        break;
    case LWS_CALLBACK_CLIENT_RECEIVE: return onClientReceivedData(wsi, in, len);
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG: return onPong(wsi);
    case LWS_CALLBACK_CLIENT_WRITEABLE: return onWritable(wsi);
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        // Woken by send or close: the service call returns and the loop looks
        // at the state and the queue.
        break;
    default: break;
    }
    return 0;
}

void WebSocket::onConnectionError(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        // One failure is reported once, however the library signals it.
        if (_readyState != State::CONNECTING)
            return;
        _readyState = State::CLOSING;
    }
    // A game that retries a server that is down hears of it once.
    std::string cause = "WebSocket " + getUrl() + " ";
    for (char c : reason)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            cause += c;
    ge::logOnceFor(cause, "WebSocket: connection to %s failed: %s", getUrl().c_str(), reason.c_str());
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed] {
        if (!*destroyed && !_closeReported)
            _delegate->onError(this, ErrorCode::CONNECTION_FAILURE);
    });
}

void WebSocket::onConnectionOpened(lws* wsi)
{
    {
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        // A close that came first wins: no open after it.
        if (_readyState != State::CONNECTING)
            return;
        _readyState = State::OPEN;
    }
    _messageEnded = true;
    lws_callback_on_writable(wsi);
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed] {
        if (!*destroyed && !_closeReported)
            _delegate->onOpen(this);
    });
}

void WebSocket::onConnectionEnded(lws* wsi)
{
    if (_endExplained || _worker->quit || getReadyState() != State::OPEN)
        return;
    // The socket is still there: whether the server hung up tells a dropped
    // connection from one the library ended for what the server sent.
    std::string reason = "the server sent a frame the protocol does not allow (a reserved bit no agreed extension "
                         "uses, an unknown opcode, a control frame that is long or fragmented, or a continuation "
                         "with no message to continue)";
    char byte;
    const ssize_t peeked = recv(lws_get_socket_fd(wsi), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0)
        reason = "the server hung up without a close frame";
    else if (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        reason = std::string("the connection dropped: ") + std::strerror(errno);
    failConnection(nullptr, reason, 0);
}

int WebSocket::onServerClose(lws* wsi, const unsigned char* payload, size_t len)
{
    _endExplained = true;
    // Echoed unless it breaks the protocol or a failure is under way: nothing
    // that an endpoint must not send goes back.
    if (!_closeCode) {
        if (lws_get_reserved_bits(wsi) & kReservedBits)
            failConnection(wsi, "a control frame has a reserved bit set", LWS_CLOSE_STATUS_PROTOCOL_ERR);
        else if (len == 1 || (len >= 2 && !isSendableCloseCode(unsigned(payload[0]) << 8 | payload[1])))
            failConnection(wsi, "the server's close frame has no valid close code", LWS_CLOSE_STATUS_PROTOCOL_ERR);
        else if (len > 2 && !StringUtils::isValidUtf8(reinterpret_cast<const char*>(payload) + 2, len - 2))
            failConnection(wsi, "the reason in the server's close frame is not UTF-8",
                           LWS_CLOSE_STATUS_INVALID_PAYLOAD);
        else if (len >= 2 && (unsigned(payload[0]) << 8 | payload[1]) == kLibraryRefusedCloseCode)
            // The library echoes it: the connection ends as our own refusal would.
            failConnection(nullptr,
                           "the server's close frame carries code 1002, a protocol error, as the library reads it "
                           "(it reads every code below 1000, 1004-1006 and 1012-2999 as 1002)",
                           0);
    }
    if (!_closeCode)
        return 0;
    // Refused here, with a reason, the library sends that reason as its
    // close. A control frame is at most 125 bytes and the library holds it
    // whole: none of it is left to store once the callback refuses.
    _closeAsked = true;
    lws_close_reason(wsi, static_cast<lws_close_status>(_closeCode), nullptr, 0);
    return -1;
}

void WebSocket::onConnectionClosed()
{
    {
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        if (_readyState == State::CLOSED)
            return;
        _readyState = State::CLOSED;
    }
    _worker->quit = true;
    // A close from one of the library's timers would leave the service call
    // waiting for the next event, and the main thread's join below with it.
    // Network thread: the context is its own to read, and the queue lock may
    // be held already (a write that fails inside onWritable).
    if (_context)
        lws_cancel_service(_context);
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed] {
        if (*destroyed || _closeReported)
            return;
        if (_worker->thread.joinable())
            _worker->thread.join();
        _closeReported = true;
        _delegate->onClose(this);
    });
}

void WebSocket::onDeflateAgreed()
{
    _inflater = std::make_unique<MessageInflater>();
}

void WebSocket::onDeflateOption(const std::string& option, const std::string& value)
{
    if (_inflater)
        _inflater->agree(option, value);
}

int WebSocket::onPong(lws* wsi)
{
    if (!_closeCode && (lws_get_reserved_bits(wsi) & kReservedBits))
        return failConnection(wsi, "a control frame has a reserved bit set", LWS_CLOSE_STATUS_PROTOCOL_ERR);
    return 0;
}

int WebSocket::onClientReceivedData(lws* wsi, void* in, size_t len)
{
    // A failure is under way: what the server sends until the close goes out is dropped.
    if (_closeCode)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(in);
    const bool frameStart = _frameStarts;
    _frameStarts = lws_remaining_packet_payload(wsi) == 0;
    // Once an extension is agreed the library lets every reserved bit through:
    // permessage-deflate uses RSV1 alone, and only on a message's first frame.
    const unsigned char reserved = lws_get_reserved_bits(wsi) & kReservedBits;
    if (reserved & ~(_inflater ? kCompressedBit : 0))
        return failConnection(wsi, "a frame has a reserved bit set that no agreed extension uses",
                              LWS_CLOSE_STATUS_PROTOCOL_ERR);
    if (lws_is_first_fragment(wsi))
        _receivingCompressed = reserved != 0;
    else if (frameStart && reserved)
        return failConnection(wsi, "a continuation frame is marked compressed", LWS_CLOSE_STATUS_PROTOCOL_ERR);
    const bool last = lws_remaining_packet_payload(wsi) == 0 && lws_is_final_fragment(wsi);
    const bool binary = lws_frame_is_binary(wsi) != 0;
    _receivingBinary = binary;
    // The count at the socket starts again after it, at the end of the turn.
    if (last)
        _messageEnded = true;
    // Gather no more than the largest message allowed: a peer cannot make us
    // hold an unbounded message.
    const std::size_t limit = _maxMessageSize;
    if (_receivedOversize) {
        // The rest of a message past the limit is dropped as it comes, and
        // counted as it came (a compressed one is not inflated).
        _bytesPastLimit += len;
    } else if (_receivingCompressed) {
        const MessageInflater::Result result = _inflater->inflate(bytes, len, last, _receivedData, limit);
        if (result == MessageInflater::Result::FAILED)
            return failConnection(wsi, "a compressed message does not inflate: " + _inflater->error(),
                                  LWS_CLOSE_STATUS_INVALID_PAYLOAD);
        if (result == MessageInflater::Result::TOO_LARGE) {
            reportMessageTooLarge(_receivedData.size(), binary);
            if (_inflater->keepsWindow())
                return cutCompressedMessage(wsi);
        }
    } else if (_receivedData.size() + len > limit) {
        const std::size_t length = _receivedData.size() + len;
        reportMessageTooLarge(length, binary);
        _bytesPastLimit = length - limit;
    } else if (len) {
        const char* text = static_cast<const char*>(in);
        _receivedData.insert(_receivedData.end(), text, text + len);
    }
    if (_receivedOversize) {
        // One that goes on for the limit's worth again, or whose frame says
        // it will, would never end: the connection does.
        const std::size_t announced = last ? 0 : lws_remaining_packet_payload(wsi);
        if (_bytesPastLimit + announced > limit)
            return closeMessageGoingOn(wsi, "past it came", _bytesPastLimit, announced);
        if (last) {
            if (_receivingCompressed)
                _inflater->reset();
            _receivingCompressed = false;
            _receivedOversize = false;
            _receivedData.reserve(4096);
        }
        return 0;
    }
    if (!last)
        return 0;
    _receivingCompressed = false;

    // Checked on the whole message, inflated: a character may span fragments.
    if (!binary && !StringUtils::isValidUtf8(_receivedData.data(), _receivedData.size()))
        return failConnection(wsi, "a text message is not UTF-8", LWS_CLOSE_STATUS_INVALID_PAYLOAD);
    auto message = std::make_shared<std::vector<char>>(std::move(_receivedData));
    _receivedData = std::vector<char>();
    _receivedData.reserve(4096);
    std::ptrdiff_t length = static_cast<std::ptrdiff_t>(message->size());
    if (!binary)
        message->push_back('\0');
    // A peer faster than the main thread waits in its own socket buffer, not in ours.
    if ((_queuedBytes += message->size() + kQueuedMessageOverhead) >= _maxQueuedBytes && !_readingPaused) {
        _readingPaused = true;
        lws_rx_flow_control(wsi, 0);
    }
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed, message, length, binary] {
        if (*destroyed)
            return;
        onMessageTaken(message->size() + kQueuedMessageOverhead);
        if (_closeReported)
            return;
        Data data;
        data.bytes = message->data();
        data.len = length;
        data.isBinary = binary;
        _delegate->onMessage(this, data);
    });
    return 0;
}

int WebSocket::boundMessageAtSocket(lws* wsi)
{
    // A failure under way has its own bound (kMaxBytesAfterClose).
    if (_closeCode)
        return 0;
    const std::uint64_t read = bytesRead(wsi);
    if (_messageEnded) {
        _readAtMessageStart = read;
        _messageEnded = false;
        return 0;
    }
    const std::uint64_t came = read > _readAtMessageStart ? read - _readAtMessageStart : 0;
    const std::size_t limit = _maxMessageSize;
    const std::uint64_t allowed = socketAllowance(limit);
    if (!_receivedOversize) {
        if (came <= allowed)
            return 0;
        reportMessageTooLarge(std::size_t(came), _receivingBinary, true);
        if (_receivingCompressed && _inflater && _inflater->keepsWindow())
            return cutCompressedMessage(wsi);
    }
    const std::uint64_t announced = lws_remaining_packet_payload(wsi);
    if (came + announced > allowed + limit)
        return closeMessageGoingOn(
            wsi, "came at the socket, where a message may bring in its limit, a quarter more and 64 KiB", came,
            announced);
    return 0;
}

int WebSocket::cutCompressedMessage(lws* wsi)
{
    // The messages after it build on the bytes that were cut: none could be
    // read. Its report is the error the delegate hears.
    ge::log("WebSocket: closing the connection to %s: the compressed messages after one cut at the limit would build "
            "on its bytes",
            _host.c_str());
    _endExplained = true;
    return closeAfterReceiving(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE);
}

int WebSocket::closeMessageGoingOn(lws* wsi, const char* how, std::uint64_t came, std::uint64_t announced)
{
    ge::log("WebSocket: closing the connection to %s: a received message passes its limit of %zu bytes by more than "
            "as much again (%llu bytes %s, %llu more are announced)",
            _host.c_str(), std::size_t(_maxMessageSize), static_cast<unsigned long long>(came), how,
            static_cast<unsigned long long>(announced));
    _endExplained = true;
    return closeAfterReceiving(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE);
}

void WebSocket::reportMessageTooLarge(std::size_t length, bool binary, bool atSocket)
{
    _receivedOversize = true;
    _bytesPastLimit = 0;
    _receivedData = std::vector<char>();
    const std::size_t limit = _maxMessageSize;
    if (atSocket)
        ge::log("WebSocket: a %s message from %s passed the limit of %zu bytes at the socket, where its frames, the "
                "control frames between them and its compressed bytes may take %llu (%zu bytes had come); it is "
                "dropped as it comes",
                binary ? "binary" : "text", _host.c_str(), limit,
                static_cast<unsigned long long>(socketAllowance(limit)), length);
    else
        ge::log("WebSocket: a %s message from %s passed the limit of %zu bytes (%zu bytes had come); it is dropped as "
                "it comes",
                binary ? "binary" : "text", _host.c_str(), limit, length);
    // The delegate still learns of the message, by its length alone.
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed, length, binary] {
        if (!*destroyed && !_closeReported)
            _delegate->onMessageTooLarge(this, length, binary);
    });
}

int WebSocket::failConnection(lws* wsi, const std::string& reason, int closeCode)
{
    ge::log("WebSocket: closing the connection to %s: %s", _host.c_str(), reason.c_str());
    _endExplained = true;
    std::shared_ptr<std::atomic<bool>> destroyed = _isDestroyed;
    MainThreadQueues::performNetwork([this, destroyed] {
        if (!*destroyed && !_closeReported)
            _delegate->onError(this, ErrorCode::UNKNOWN);
    });
    if (wsi && closeCode)
        return closeAfterReceiving(wsi, closeCode);
    _receivedOversize = false;
    _receivedData = std::vector<char>();
    return 0;
}

int WebSocket::closeAfterReceiving(lws* wsi, int closeCode)
{
    // A receive callback that refuses leaves the library's count of the bytes
    // it buffered as it was, and where that refusal asks for a close frame the
    // library goes on reading: past its buffer when the refused bytes filled
    // it. So the callbacks take everything, and the close goes out from the
    // writable callback.
    _closeCode = closeCode;
    _arrivedAtClose = bytesArrived(wsi);
    _receivedOversize = false;
    _receivedData = std::vector<char>();
    {
        // Nothing more is sent: the script learns it from the state and send.
        std::lock_guard<std::mutex> lock(_readyStateMutex);
        if (_readyState == State::OPEN)
            _readyState = State::CLOSING;
    }
    // A server that reads nothing never takes the close, and one that sends
    // nothing brings no byte to cut it: the deadline ends it.
    _worker->closeTimer.socket = this;
    lws_sul_schedule(lws_get_context(wsi), 0, &_worker->closeTimer.entry, WebSocketWorker::closeTimedOut,
                     lws_usec_t(std::max(0, int(_closeTimeoutMs))) * 1000);
    lws_callback_on_writable(wsi);
    return 0;
}

void WebSocket::onCloseTimedOut()
{
    if (!_wsi || _closeCut)
        return;
    ge::log("WebSocket: dropping the connection to %s: its close did not complete within %d ms (the server takes or "
            "answers nothing)",
            _host.c_str(), int(_closeTimeoutMs));
    _closeCut = true;
    lws_set_timeout(_wsi, PENDING_TIMEOUT_CLOSE_ACK, LWS_TO_KILL_ASYNC);
}

void WebSocket::onMessageTaken(std::size_t length)
{
    if ((_queuedBytes -= length) < _maxQueuedBytes && _readingPaused && _worker)
        wakeNetworkThread();
}

int WebSocket::onWritable(lws* wsi)
{
    if (_closeCode) {
        // Refused once, with a reason, the library sends that reason as its
        // close; it calls again before it does, and a second refusal would
        // drop the connection without it.
        if (_closeAsked)
            return 0;
        _closeAsked = true;
        lws_close_reason(wsi, static_cast<lws_close_status>(_closeCode), nullptr, 0);
        return -1;
    }
    std::lock_guard<std::mutex> lock(_worker->queueMutex);
    if (_worker->queue.empty())
        return 0;
    OutgoingMessage& message = *_worker->queue.front();
    Data& data = message.data;
    size_t remaining = static_cast<size_t>(data.len - data.issued);
    size_t n = std::min(remaining, kFragmentSize);

    std::vector<unsigned char>& frame = _worker->frame;
    frame.resize(LWS_PRE + n);
    if (n)
        std::memcpy(frame.data() + LWS_PRE, data.bytes + data.issued, n);

    int mode;
    if (data.issued == 0) {
        mode = data.isBinary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT;
        if (static_cast<size_t>(data.len) > kFragmentSize)
            mode |= LWS_WRITE_NO_FIN;
    } else {
        mode = LWS_WRITE_CONTINUATION;
        if (n < remaining)
            mode |= LWS_WRITE_NO_FIN;
    }

    // The library keeps whatever the kernel did not take and sends it before
    // the next writable callback, so a fragment is either written or failed.
    int written = lws_write(wsi, frame.data() + LWS_PRE, n, static_cast<lws_write_protocol>(mode));
    if (written < 0) {
        failConnection(nullptr, "a write failed", 0);
        _worker->queue.pop_front();
        _worker->quit = true;
        return 0;
    }
    if (n < remaining)
        data.issued += static_cast<std::ptrdiff_t>(n);
    else
        _worker->queue.pop_front();
    return 0;
}

} // namespace network
} // namespace ge
