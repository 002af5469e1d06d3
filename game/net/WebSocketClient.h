#pragma once

#include "engine/network/WebSocket.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The game's WebSocket connection to the game server. Scripts give it the
// server address and one handler, then send (command id, JSON text) pairs;
// every report (connection codes 8000 to 8006, decoded messages) reaches that
// handler as a table {data = ...}. Received frames are decoded one per tick.
class WebSocketClient : public ge::network::WebSocket::Delegate {
public:
    enum Code {
        kOpened = 8000,
        kTimeOut = 8001,
        kConnectionFailure = 8002,
        kUndecodable = 8003,
        kUnknownError = 8004,
        kRefusedMessage = 8005,
        kClosed = 8006,
    };
    static constexpr int kVoiceCommand = 638;
    static constexpr int kVoiceChunk = 1984;
    static constexpr size_t kMaxFrame = 409600;
    // The receive queue's bound: its frames' bytes, each counted with
    // kQueuedFrameOverhead more, and the frames the socket has not handed
    // over yet. Past it the socket stops reading until frames are decoded:
    // a burst waits in the network, and none is lost.
    static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    static constexpr size_t kQueuedFrameOverhead = ge::network::WebSocket::kQueuedMessageOverhead;

    static WebSocketClient* getInstance();

    // Connects to "ws://" + address; a socket already there is closed first
    // (its report goes to the old handler). When the handler connects again on
    // that report, its connection (to the new address) is the one kept, and no
    // second one is made; connectAgain likewise.
    void setNetEnv(const std::string& address, int handler);
    void connectAgain();
    void close();
    // Queues the command; it goes out once the socket is open.
    void send(int id, const char* json);
    // A text message straight to the socket, outside the queue.
    void sendText(const std::string& text);
    void sendVoice(const unsigned char* bytes, int length, int id = kVoiceCommand);
    void flushSendQueue();
    void update(float dt);
    void notifyLua(int code);

    void onOpen(ge::network::WebSocket* ws) override;
    void onMessage(ge::network::WebSocket* ws, const ge::network::WebSocket::Data& data) override;
    void onClose(ge::network::WebSocket* ws) override;
    void onMessageTooLarge(ge::network::WebSocket* ws, size_t length, bool isBinary) override;
    void onError(ge::network::WebSocket* ws, const ge::network::WebSocket::ErrorCode& error) override;

    bool hasSocket() const { return _socket != nullptr; }
    size_t queuedCommands() const { return _sendQueue.size(); }
    size_t queuedFrames() const { return _receiveQueue.size(); }
    size_t queuedBytes() const { return _receivedBytes; }
    // The bound above, for this socket and the next ones.
    void setMaxQueuedBytes(size_t bytes);

private:
    struct Item {
        int id;
        std::vector<unsigned char> bytes; // JSON text or voice bytes, a zero byte behind
    };
    using Frame = std::vector<unsigned char>;

    WebSocketClient();
    void connect();
    // Schedules the decoding tick while frames wait, unless it is there.
    void armDecoding();
    // Closes the current socket; false when the close report's handler connected again.
    bool closeBeforeConnecting();
    // The frames of one item, in sending order; none when it builds no packet.
    std::vector<Frame> buildFrames(const Item& item) const;

    std::unique_ptr<ge::network::WebSocket> _socket;
    std::string _address;
    int _handler = 0;
    std::deque<Item> _sendQueue;
    std::deque<Frame> _receiveQueue;
    size_t _receivedBytes = 0; // the receive queue's cost, held against the socket's bound
    size_t _maxQueuedBytes = kMaxQueuedBytes;
    unsigned _connects = 0; // sockets made so far: tells a reconnect inside a close report
    bool _flushing = false;
    bool _decoding = false;
};
