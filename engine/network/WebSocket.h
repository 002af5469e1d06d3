#pragma once
// A WebSocket client connection. It runs on a network thread of its own and
// reports to its delegate on the main thread (through the scheduler's network
// queue). One object is one connection; a closed socket is not reopened.
#include "engine/foundation/WeakHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct lws;
struct lws_context;
struct lws_protocols;

namespace ge {
class EventDispatcher;
class EventListenerCustom;
} // namespace ge

namespace ge {
namespace network {

class MessageInflater;
class WebSocketWorker;

class WebSocket {
public:
    enum class ErrorCode {
        TIME_OUT,
        CONNECTION_FAILURE,
        UNKNOWN
    };
    // The numbers are what scripts see as the ready state.
    enum class State {
        CONNECTING,
        OPEN,
        CLOSING,
        CLOSED
    };

    // A message: one to send, or one received (then bytes stay valid only
    // during the delegate call; a text message has a zero byte after len).
    struct Data {
        char* bytes = nullptr;
        std::ptrdiff_t len = 0;
        std::ptrdiff_t issued = 0; // bytes already sent
        bool isBinary = false;
        void* ext = nullptr;
    };

    class Delegate {
    public:
        virtual ~Delegate() {}
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
        // A received message passed the socket's size limit: told as it
        // passes, with the bytes that had come by then (length: what it held,
        // or what it brought in at the socket where that passed first); the
        // rest is dropped as it comes, and no onMessage follows for it.
        virtual void onMessageTooLarge(WebSocket* /*ws*/, std::size_t /*length*/, bool /*isBinary*/) {}
    };

    // Outgoing messages go out in fragments of at most this many bytes, and
    // the library reads at most this many at a time.
    static constexpr std::size_t kFragmentSize = 65536;
    // The size limit of a received message unless setMaxMessageSize says
    // otherwise. A message is counted twice: by what it holds (its payload,
    // inflated when compressed) and by the bytes it brought in at the socket
    // (socketAllowance: its frames' headers, control frames between its
    // fragments, compressed bytes, bytes after a compressed stream's end),
    // from the end of the message before it. Past either it is too large. One
    // that goes on for the limit's worth again (counted, or announced by its
    // frame) closes the connection with 1009: one that ends sooner is dropped
    // and the connection stays, while one that never ends costs at most twice
    // the limit and its allowance in reading.
    static constexpr std::size_t kDefaultMaxMessageSize = 16 * 1024 * 1024;
    // What a message may bring in at the socket before it is too large: the
    // limit and a quarter (the headers of fragments down to 16 bytes, or of
    // fragments of 1 KiB with a ping of 125 bytes between every two), and the
    // 64 KiB the library reads ahead.
    static constexpr std::uint64_t socketAllowance(std::size_t limit)
    {
        return std::uint64_t(limit) + limit / 4 + kFragmentSize;
    }
    // Once the socket sends its close for a failure the connection ends
    // within this long, answered or not (a server that reads nothing never
    // takes the close), unless setCloseTimeoutMs says otherwise.
    static constexpr int kDefaultCloseTimeoutMs = 5000;
    // Once the socket sends its close for a failure, the server's bytes that
    // come in before its answer (the rest of what it was sending) are read
    // and dropped up to this many; past it the connection is dropped without
    // waiting for the answer.
    static constexpr std::size_t kMaxBytesAfterClose = 4 * 1024 * 1024;
    // Received messages the main thread has not taken yet hold at most about
    // this many bytes (one message passes whatever its size): past it the
    // socket stops reading until the main thread catches up. Nothing is dropped.
    static constexpr std::size_t kDefaultMaxQueuedBytes = 8 * 1024 * 1024;
    // What a waiting message costs beyond its bytes: empty messages count too.
    static constexpr std::size_t kQueuedMessageOverhead = 64;
    // The longest host (a DNS name) and path (with its query) init accepts.
    static constexpr std::size_t kMaxHostLength = 253;
    static constexpr std::size_t kMaxPathLength = 2048;

    WebSocket();
    // Stops the network thread if it still runs; no delegate call follows.
    virtual ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // ws://host[:port][/path] or wss://…; without protocols (or with none)
    // the handshake offers "default-protocol". Starts connecting. A socket
    // connects once: a second init is refused (false). A host above
    // kMaxHostLength or a path above kMaxPathLength bytes is refused too
    // (false, and the socket is closed without a report).
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr);

    // Messages received above this many bytes are not kept (onMessageTooLarge,
    // and a close with 1009 for one that goes on past twice as many).
    void setMaxMessageSize(std::size_t bytes) { _maxMessageSize = bytes; }
    std::size_t getMaxMessageSize() const { return _maxMessageSize; }
    void setCloseTimeoutMs(int milliseconds) { _closeTimeoutMs = milliseconds; }
    int getCloseTimeoutMs() const { return _closeTimeoutMs; }
    void setMaxQueuedBytes(std::size_t bytes) { _maxQueuedBytes = bytes; }
    std::size_t getMaxQueuedBytes() const { return _maxQueuedBytes; }
    // The cost of received messages waiting for the main thread: their bytes
    // (and a text's closing zero), each with kQueuedMessageOverhead more.
    std::size_t getQueuedBytes() const { return _queuedBytes; }
    // Main thread: a delegate that keeps received bytes past onMessage (a
    // queue of its own) counts them against the bound until it lets them go,
    // so that the socket stops reading for it as it does for its own queue.
    void keepReceived(std::size_t bytes) { _queuedBytes += bytes; }
    void releaseReceived(std::size_t bytes) { onMessageTaken(bytes); }
    // How many times the network thread has serviced its connection: a turn
    // in which it reads whatever it is willing to read.
    unsigned getServiceTurns() const { return _serviceTurns; }
    // How many times it asked the library to call when it may write a
    // message's next fragment.
    unsigned getWritableRequests() const { return _writableRequests; }

    // Queued only while open; otherwise dropped (false). The socket is
    // closing from the moment it sends its close for a failure.
    bool send(const std::string& message);
    bool send(const unsigned char* binaryMsg, unsigned int len);

    // Ends the connection, waits for the network thread and calls onClose
    // before returning (the delegate may delete the socket in that call).
    // A socket never initialised has no delegate: it is only marked closed.
    void close();
    State getReadyState();

    // The parts of a ws:// or wss:// URL (port 80 or 443 when none is given).
    struct Url {
        std::string host;
        int port = 80;
        std::string path;
        bool secure = false;
    };
    static Url parseUrl(const std::string& url);
    // Whether the library can carry the host and path in its handshake.
    static bool fitsHandshake(const Url& parts)
    {
        return parts.host.size() <= kMaxHostLength && parts.path.size() <= kMaxPathLength;
    }

    // The URL connected to, as log lines name it: scheme, host, port and path.
    std::string getUrl() const;
    const std::string& getHost() const { return _host; }
    int getPort() const { return _port; }
    const std::string& getPath() const { return _path; }
    bool isSecure() const { return _secure; }

    // Entry of the library's callbacks, on the network thread.
    int onSocketCallback(struct lws* wsi, int reason, void* in, std::size_t len);
    // The handshake agreed permessage-deflate, and each of its options
    // (network thread): the socket inflates what it receives itself.
    void onDeflateAgreed();
    void onDeflateOption(const std::string& option, const std::string& value);

private:
    friend class WebSocketWorker;

    void runNetworkThread();
    bool queueMessage(bool binary, const char* bytes, std::size_t len);
    void wakeNetworkThread();
    // Asks the network thread to end and waits for it.
    void stopNetworkThread();

    // The reason is said once in the log; the delegate hears only the code.
    void onConnectionError(const std::string& reason);
    void onConnectionOpened(struct lws* wsi);
    // An open connection that ends with no close frame from the server and
    // none of ours that was reported (the library refused what the server
    // sent, or the network dropped) is reported as an error, with its reason.
    void onConnectionEnded(struct lws* wsi);
    void onConnectionClosed();
    // The server's close frame; nonzero: it breaks the protocol (or a failure
    // is under way) and our close code answers it instead of its echo.
    int onServerClose(struct lws* wsi, const unsigned char* payload, std::size_t len);
    // The receive callbacks return 0 whatever comes (see closeAfterReceiving).
    int onClientReceivedData(struct lws* wsi, void* in, std::size_t len);
    int onPong(struct lws* wsi);
    // The message being received passed the limit with length bytes (what
    // it holds, or what it brought in at the socket): said, told to the
    // delegate, and its bytes dropped from now on.
    void reportMessageTooLarge(std::size_t length, bool binary, bool atSocket = false);
    // A compressed message cut at the limit: with the window kept, the
    // messages after it could not be read, and the connection closes.
    int cutCompressedMessage(struct lws* wsi);
    // A message past the limit goes on past twice as much (counted as how,
    // came bytes and announced more): closes with 1009.
    int closeMessageGoingOn(struct lws* wsi, const char* how, std::uint64_t came, std::uint64_t announced);
    // Network thread, after each service turn: the bytes read at the socket
    // since the last message ended bound the one that comes, whatever the
    // library hands over of them.
    int boundMessageAtSocket(struct lws* wsi);
    // Network thread: the close deadline passed; the connection is dropped.
    void onCloseTimedOut();
    // Ends the connection with that close code (none: 0) and reports it: one
    // line, then an error and the close for the delegate. Returns 0 for the library.
    int failConnection(struct lws* wsi, const std::string& reason, int closeCode);
    // Drops what is received from now on and sends the close code from the
    // next writable callback; kMaxBytesAfterClose more bytes from the server
    // and the connection is dropped. Returns 0 for the library.
    int closeAfterReceiving(struct lws* wsi, int closeCode);
    // Nonzero: the connection closes (with _closeCode).
    int onWritable(struct lws* wsi);
    // Main thread: a received message was taken (or dropped by a close).
    void onMessageTaken(std::size_t length);

    std::mutex _readyStateMutex;
    State _readyState = State::CONNECTING;
    std::string _host;
    int _port = 80;
    std::string _path;
    bool _secure = false;
    std::vector<char> _receivedData;
    bool _receivedOversize = false;
    std::size_t _bytesPastLimit = 0; // of the message past the limit, as they came
    std::uint64_t _readAtMessageStart = 0; // network thread: the socket's bytes read when the last message ended
    bool _messageEnded = true; // network thread: since the last turn (or the open); the count starts again
    bool _receivingBinary = true; // network thread: the kind of the message being received
    std::uint64_t _arrivedAtClose = 0; // network thread: the connection's bytes when a failure's close was asked for
    bool _closeCut = false; // network thread: dropped for the bytes that came after that
    std::unique_ptr<MessageInflater> _inflater; // while permessage-deflate is agreed
    bool _receivingCompressed = false;
    bool _frameStarts = true; // the next payload the library hands over begins a frame
    bool _endExplained = false; // network thread: the server's close frame came, or a failure was reported
    int _closeCode = 0; // network thread: the close code of a failure under way
    bool _closeAsked = false; // network thread: the writable callback asked the library for it
    std::atomic<std::size_t> _maxMessageSize{kDefaultMaxMessageSize};
    std::atomic<std::size_t> _maxQueuedBytes{kDefaultMaxQueuedBytes};
    std::atomic<int> _closeTimeoutMs{kDefaultCloseTimeoutMs};
    std::atomic<std::size_t> _queuedBytes{0};
    std::atomic<bool> _readingPaused{false}; // set and cleared by the network thread
    std::atomic<unsigned> _serviceTurns{0};
    std::atomic<unsigned> _writableRequests{0};
    std::unique_ptr<WebSocketWorker> _worker;
    Delegate* _delegate = nullptr;
    std::vector<std::string> _protocolNames;
    std::unique_ptr<lws_protocols[]> _protocols;
    lws_context* _context = nullptr; // written by the network thread under the worker's queue mutex
    lws* _wsi = nullptr;
    std::shared_ptr<std::atomic<bool>> _isDestroyed;
    bool _closeReported = false; // main thread only: no report follows onClose
    EventListenerCustom* _resetDirectorListener = nullptr;
    WeakHandle<EventDispatcher> _dispatcher; // the director's the socket was made under
};

} // namespace network
} // namespace ge
