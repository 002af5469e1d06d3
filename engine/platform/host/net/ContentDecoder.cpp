#include "engine/platform/host/net/ContentDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ge {
namespace host {

namespace {

// A server naming more codings than this is refused rather than given a
// stream (and its window) for each.
constexpr std::size_t kMaxCodings = 5;
constexpr std::size_t kOutputSlice = 16 * 1024;
// A gzip member after the first: gzip alone, not a zlib stream.
constexpr int kGzipOnly = 15 + 16;

std::string trimmedLower(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t");
    std::string word = text.substr(first, last - first + 1);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

} // namespace

struct ContentDecoder::Stage {
    std::string name;
    bool deflate = false; // else gzip
    z_stream stream;
    gz_header header; // zlib marks it done once a gzip member's header is read
    bool started = false;
    bool ended = false; // the stream, or the last member, reached its end
    bool members = false; // a gzip member ended: another may follow
    bool inNextHeader = false; // reading what may be the next member's header
    std::int64_t afterEnd = 0; // bytes fed since the last member's end, while inNextHeader
    std::int64_t trailing = 0; // bytes after the end that begin no member
    std::int64_t input = 0; // bytes fed to this coding
    std::vector<unsigned char> head; // deflate's first bytes, until its form is known
    std::vector<unsigned char> out;

    Stage()
    {
        std::memset(&stream, 0, sizeof(stream));
        std::memset(&header, 0, sizeof(header));
    }
    ~Stage()
    {
        if (started)
            inflateEnd(&stream);
    }
    // Reads on after a member's end as the start of the next one.
    void beginNextMember()
    {
        inflateReset2(&stream, kGzipOnly);
        inflateGetHeader(&stream, &header);
        ended = false;
        inNextHeader = true;
        afterEnd = 0;
    }
};

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::start(const std::string& contentEncoding, std::int64_t maxBytes)
{
    _stages.clear();
    _maxBytes = maxBytes;
    _decoded = 0;
    _passedLimit = false;
    _error.clear();
    std::size_t from = 0;
    while (from <= contentEncoding.size()) {
        const auto comma = std::min(contentEncoding.find(',', from), contentEncoding.size());
        const std::string word = trimmedLower(contentEncoding.substr(from, comma - from));
        from = comma + 1;
        if (word.empty() || word == "identity" || word == "none")
            continue;
        if (word != "gzip" && word != "x-gzip" && word != "deflate") {
            _error = "the answer is encoded as '" + word + "', which cannot be decoded (gzip and deflate can)";
            _stages.clear();
            return false;
        }
        if (_stages.size() == kMaxCodings) {
            _error = "the answer is encoded more than " + std::to_string(kMaxCodings) + " times";
            _stages.clear();
            return false;
        }
        std::unique_ptr<Stage> stage(new Stage);
        stage->name = word;
        stage->deflate = word == "deflate";
        _stages.insert(_stages.begin(), std::move(stage));
    }
    return true;
}

bool ContentDecoder::decode(const char* data, std::size_t length, const Sink& sink)
{
    return feed(0, reinterpret_cast<const unsigned char*>(data), length, sink);
}

bool ContentDecoder::feed(std::size_t index, const unsigned char* data, std::size_t length, const Sink& sink)
{
    if (index == _stages.size()) {
        _decoded += static_cast<std::int64_t>(length);
        return sink(reinterpret_cast<const char*>(data), length);
    }
    // No bytes begin nothing: not even a next member.
    if (length == 0)
        return true;
    Stage& stage = *_stages[index];
    stage.input += static_cast<std::int64_t>(length);
    if (stage.input > _maxBytes) {
        _passedLimit = true;
        _error = "the answer is larger than " + std::to_string(_maxBytes) + " bytes before its " + stage.name +
                 " coding is decoded";
        return false;
    }
    if (stage.trailing > 0 || (stage.ended && !stage.members))
        return trail(stage, static_cast<std::int64_t>(length));
    if (stage.ended)
        stage.beginNextMember();
    if (stage.inNextHeader)
        stage.afterEnd += static_cast<std::int64_t>(length);
    if (!stage.started) {
        int windowBits = 15 + 32; // gzip, or a zlib stream sent as gzip
        if (stage.deflate) {
            // "deflate" is a zlib stream, yet some servers send it raw: the
            // first two bytes tell which.
            stage.head.insert(stage.head.end(), data, data + length);
            if (stage.head.size() < 2)
                return true;
            const unsigned first = stage.head[0], second = stage.head[1];
            windowBits = (first & 0x0f) == 8 && (first << 8 | second) % 31 == 0 ? 15 : -15;
            data = stage.head.data();
            length = stage.head.size();
        }
        if (inflateInit2(&stage.stream, windowBits) != Z_OK)
            return fail(stage, "no memory for its stream");
        stage.started = true;
        if (!stage.deflate)
            inflateGetHeader(&stage.stream, &stage.header);
        stage.out.resize(kOutputSlice);
    }
    // The transfer hands over small pieces: each fits zlib's 32-bit count.
    stage.stream.next_in = const_cast<unsigned char*>(data);
    stage.stream.avail_in = static_cast<uInt>(length);
    do {
        stage.stream.next_out = stage.out.data();
        stage.stream.avail_out = static_cast<uInt>(stage.out.size());
        const int status = inflate(&stage.stream, Z_NO_FLUSH);
        if (stage.inNextHeader && stage.header.done == 1)
            stage.inNextHeader = false;
        // A next member's header is bytes after the end until it is whole:
        // one whose name or comment never ends is cut as other such bytes are.
        const std::int64_t inHeader = stage.afterEnd - stage.stream.avail_in;
        if (stage.inNextHeader && inHeader > kMaxTrailingBytes) {
            stage.inNextHeader = false;
            stage.head.clear();
            return trail(stage, inHeader);
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            // Bytes after a member that do not begin another.
            if (stage.inNextHeader) {
                stage.inNextHeader = false;
                stage.head.clear();
                return trail(stage, stage.afterEnd);
            }
            return fail(stage, stage.stream.msg        ? stage.stream.msg
                               : status == Z_NEED_DICT ? "it asks for a preset dictionary"
                                                       : zError(status));
        }
        const std::size_t produced = stage.out.size() - stage.stream.avail_out;
        if (produced > 0 && !feed(index + 1, stage.out.data(), produced, sink))
            return false;
        if (status == Z_STREAM_END) {
            stage.ended = true;
            stage.members = stage.header.done == 1;
            if (stage.stream.avail_in == 0)
                break;
            if (!stage.members) {
                stage.head.clear();
                return trail(stage, stage.stream.avail_in);
            }
            stage.beginNextMember();
            stage.afterEnd = stage.stream.avail_in;
            continue;
        }
        if (status == Z_BUF_ERROR)
            break; // it waits for more bytes
    } while (stage.stream.avail_in > 0 || stage.stream.avail_out == 0);
    stage.head.clear();
    return true;
}

bool ContentDecoder::trail(Stage& stage, std::int64_t count)
{
    stage.trailing += count;
    if (stage.trailing <= kMaxTrailingBytes)
        return true;
    return fail(stage, trailingReason(stage));
}

std::string ContentDecoder::trailingReason(const Stage& stage) const
{
    const std::string count = stage.trailing > kMaxTrailingBytes ? "more than " + std::to_string(kMaxTrailingBytes)
                                                                 : std::to_string(stage.trailing);
    return count + (stage.trailing == 1 ? " byte follows" : " bytes follow") + " its stream's end" +
           (stage.members ? ", and no gzip member begins there" : "");
}

bool ContentDecoder::finish()
{
    for (const std::unique_ptr<Stage>& stage : _stages) {
        // A next member's header that stops short is bytes after the end too.
        if (stage->inNextHeader) {
            stage->inNextHeader = false;
            stage->trailing += stage->afterEnd;
        }
        if (stage->trailing > 0)
            return fail(*stage, trailingReason(*stage));
        if (!stage->ended) {
            _error = "the " + stage->name + "-encoded answer is cut: its stream stops before its end (" +
                     std::to_string(_decoded) + " bytes decoded)";
            return false;
        }
    }
    return true;
}

bool ContentDecoder::fail(const Stage& stage, const std::string& reason)
{
    _error = "the " + stage.name + "-encoded answer does not decode: " + reason;
    return false;
}

} // namespace host
} // namespace ge
