#include "engine/network/MessageInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace ge {
namespace network {

namespace {

// What the sender stripped from the end of every message.
const unsigned char kMessageTail[] = {0x00, 0x00, 0xff, 0xff};
// A message's bytes grow by at least this much when full, up to the limit.
constexpr std::size_t kOutputStep = 64 * 1024;

} // namespace

MessageInflater::MessageInflater() : _stream(std::make_unique<z_stream_s>()) {}

MessageInflater::~MessageInflater()
{
    if (_started)
        inflateEnd(_stream.get());
}

void MessageInflater::agree(const std::string& option, const std::string& value)
{
    if (option == "server_no_context_takeover") {
        _keepsWindow = false;
    } else if (option == "server_max_window_bits" && !value.empty()) {
        // zlib's deflater makes no 8-bit window: a sender that agreed 8 reaches back 512 bytes.
        _windowBits = std::clamp(std::atoi(value.c_str()), 9, 15);
    }
}

MessageInflater::Result MessageInflater::inflate(const unsigned char* in, std::size_t length, bool last,
                                                 std::vector<char>& out, std::size_t limit)
{
    if (!_started) {
        if (inflateInit2(_stream.get(), -_windowBits) != Z_OK)
            return fail("the inflater could not start");
        _started = true;
    }
    _messageInput += length;
    Result result = run(in, length, out, limit);
    if (result != Result::INFLATED || !last)
        return result;
    // An empty payload is an empty message: no block to end.
    if (_messageInput > 0) {
        result = run(kMessageTail, sizeof kMessageTail, out, limit);
        // The tail ends an empty stored block: after it the stream waits for a block header.
        if (result == Result::INFLATED && !_streamEnded && !(_stream->data_type & 128))
            result = fail("the message ends inside a deflate block");
    }
    if (result == Result::INFLATED)
        endMessage();
    return result;
}

MessageInflater::Result MessageInflater::run(const unsigned char* in, std::size_t length, std::vector<char>& out,
                                             std::size_t limit)
{
    z_stream_s& stream = *_stream;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(length);
    // Bytes after the sender's final block belong to no stream.
    while (stream.avail_in > 0 && !_streamEnded) {
        if (out.size() > limit)
            return Result::TOO_LARGE;
        // Into the room the bytes already have first: a message that fits
        // is not moved into a buffer twice its size.
        const std::size_t used = out.size();
        const std::size_t spare = out.capacity() - used;
        const std::size_t room = std::min(spare ? spare : kOutputStep, limit + 1 - used);
        out.resize(used + room);
        stream.next_out = reinterpret_cast<unsigned char*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(room);
        const int status = ::inflate(&stream, Z_SYNC_FLUSH);
        out.resize(used + room - stream.avail_out);
        if (status == Z_STREAM_END)
            _streamEnded = true;
        else if (status != Z_OK)
            return fail(stream.msg ? stream.msg : "not deflate data");
    }
    return out.size() > limit ? Result::TOO_LARGE : Result::INFLATED;
}

MessageInflater::Result MessageInflater::fail(const char* reason)
{
    _error = reason;
    return Result::FAILED;
}

void MessageInflater::endMessage()
{
    _messageInput = 0;
    if (!_keepsWindow) {
        inflateReset(_stream.get());
    } else if (_streamEnded) {
        // The sender closed its stream and opens the next on the same
        // window: the next message may still reach back into this one.
        std::vector<unsigned char> window(32768);
        uInt size = static_cast<uInt>(window.size());
        inflateGetDictionary(_stream.get(), window.data(), &size);
        inflateReset(_stream.get());
        inflateSetDictionary(_stream.get(), window.data(), size);
    }
    _streamEnded = false;
}

void MessageInflater::reset()
{
    if (_started)
        inflateReset(_stream.get());
    _messageInput = 0;
    _streamEnded = false;
    _error.clear();
}

} // namespace network
} // namespace ge
