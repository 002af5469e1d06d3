#pragma once
// Inflates the messages a WebSocket peer compressed with permessage-deflate:
// raw deflate from which the sender stripped the 00 00 ff ff that ends each
// message, on one stream for the whole connection unless the sender starts
// every message afresh. A message's bytes are bounded while they are made,
// so a small payload cannot claim more memory than a message may hold.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

namespace ge {
namespace network {

class MessageInflater {
public:
    enum class Result {
        INFLATED,
        TOO_LARGE, // the message would pass the limit: it is cut there
        FAILED // not deflate data, or the message ends inside a block: error() says which
    };

    MessageInflater();
    ~MessageInflater();
    MessageInflater(const MessageInflater&) = delete;
    MessageInflater& operator=(const MessageInflater&) = delete;

    // One option of the agreement, before the first message:
    // "server_max_window_bits" (the sender's window) and
    // "server_no_context_takeover" (the sender forgets its window after each
    // message). Others concern what this side sends.
    void agree(const std::string& option, const std::string& value);
    bool keepsWindow() const { return _keepsWindow; }

    // Inflates the next piece of a message's payload onto out; last: the
    // message ends with it. TOO_LARGE leaves limit + 1 bytes in out. After
    // TOO_LARGE or FAILED the stream is lost: reset() starts the next message
    // on an empty window.
    Result inflate(const unsigned char* in, std::size_t length, bool last, std::vector<char>& out, std::size_t limit);
    const std::string& error() const { return _error; }
    void reset();

private:
    Result run(const unsigned char* in, std::size_t length, std::vector<char>& out, std::size_t limit);
    Result fail(const char* reason);
    void endMessage();

    std::unique_ptr<z_stream_s> _stream;
    bool _started = false;
    int _windowBits = 15;
    bool _keepsWindow = true;
    std::size_t _messageInput = 0; // payload bytes of the message so far
    bool _streamEnded = false; // the sender closed its stream inside this message
    std::string _error;
};

} // namespace network
} // namespace ge
