#pragma once
// Decodes an answer's body by its Content-Encoding (gzip or deflate, or a
// list of them) as the bytes come, and knows whether each coded stream
// reached its end: a body cut inside its stream is a failure, as a plain
// body cut short is, even when the bytes match the announced length. A gzip
// body is a series of members, each decoded in turn. Any other byte after a
// stream's end fails the answer: the bytes are counted, so that the error
// says how many followed, up to kMaxTrailingBytes, past which it fails at
// once; so do the bytes of a next member's header until it is whole. Each
// coding's input is bounded as its output is, so that bytes that decode to
// nothing cannot make an answer run on.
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

    // Bytes after a stream's end counted before the answer fails at once.
    static constexpr std::int64_t kMaxTrailingBytes = 64 * 1024;

    ContentDecoder();
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Reads the encodings in the order they were applied ("gzip",
    // "deflate, gzip"; "identity" is none). False with error() for one that
    // cannot be decoded. No coding takes more than maxBytes of input: the
    // bytes on the wire for the last one applied, the decoded bytes of the
    // one outside it for the others.
    bool start(const std::string& contentEncoding, std::int64_t maxBytes);
    // Whether the body is encoded at all.
    bool active() const { return !_stages.empty(); }

    // Decodes the next bytes into the sink. False when the sink refused, the
    // bytes do not decode or a coding's input passed maxBytes (error() then
    // says why, and passedLimit() which).
    bool decode(const char* data, std::size_t length, const Sink& sink);
    // After the body's last byte: whether every stream ended with nothing
    // after it; else error() says where it stopped or how many bytes followed.
    bool finish();

    const std::string& error() const { return _error; }
    bool passedLimit() const { return _passedLimit; }

private:
    struct Stage;

    // Feeds the bytes to stages[index] and on towards the sink.
    bool feed(std::size_t index, const unsigned char* data, std::size_t length, const Sink& sink);
    // Counts bytes after a stream's end that begin no gzip member; false
    // once they are too many.
    bool trail(Stage& stage, std::int64_t count);
    bool fail(const Stage& stage, const std::string& reason);
    std::string trailingReason(const Stage& stage) const;

    std::vector<std::unique_ptr<Stage>> _stages; // the last applied first
    std::int64_t _maxBytes = 0;
    std::int64_t _decoded = 0; // bytes handed to the sink
    bool _passedLimit = false;
    std::string _error;
};

} // namespace host
} // namespace ge
