#pragma once
// Decodes an answer's body by its Content-Encoding (gzip or deflate, or a
// list of them) as the bytes come, and knows whether each coded stream
// reached its end: a body cut inside its stream is a failure, as a plain
// body cut short is, even when the bytes match the announced length.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace host {

class ContentDecoder {
public:
    // Takes each piece of decoded body; false stops the decoding.
    using Sink = std::function<bool(const char* data, std::size_t length)>;

    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Reads the encodings in the order they were applied ("gzip",
    // "deflate, gzip"; "identity" is none). False with error() for one that
    // cannot be decoded.
    bool start(const std::string& contentEncoding);
    // Whether the body is encoded at all.
    bool active() const { return !_stages.empty(); }

    // Decodes the next bytes into the sink. False when the sink refused or
    // the bytes do not decode (error() then says why).
    bool decode(const char* data, std::size_t length, const Sink& sink);
    // After the body's last byte: whether every stream ended; else error()
    // says where it stopped.
    bool finish();

    const std::string& error() const { return _error; }

private:
    struct Stage;

    // Feeds the bytes to stages[index] and on towards the sink.
    bool feed(std::size_t index, const unsigned char* data, std::size_t length, const Sink& sink);
    bool fail(const Stage& stage, const char* reason);

    std::vector<std::unique_ptr<Stage>> _stages; // the last applied first
    std::string _names; // as the answer named them, for messages
    std::int64_t _decoded = 0; // bytes handed to the sink
    std::string _error;
};

} // namespace host
} // namespace ge
