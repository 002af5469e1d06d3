#include "game/net/HttpPacketCodec.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {
// The start index must fit its byte: with a longer key only the first 257
// bytes are used as start points (the scramble itself still runs over the
// whole key).
constexpr size_t kMaxIndexSpan = 255;
} // namespace

HttpPacketCodec* HttpPacketCodec::getInstance()
{
    static HttpPacketCodec* instance = new HttpPacketCodec();
    return instance;
}

void HttpPacketCodec::setSessionValue(uint64_t value)
{
    _sessionValue = value;
    _sessionFromLogin = true;
}

uint32_t HttpPacketCodec::drawNumber()
{
    if (_numberSource)
        return _numberSource();
    // A private generator: the process-wide rand() is left alone.
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

int httpPostDataCode(unsigned char* out, const unsigned char* packet, int length, bool scramble)
{
    if (length < 4)
        return 0; // not a packet: it has no length field
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    const std::vector<unsigned char> key = codec->keyBytes();
    if (key.empty())
        ge::log("encode key is null!!");
    if (scramble && key.size() < 3) {
        // No start index exists between 1 and key length - 2: the packet
        // goes plain with index 0, as the unscrambled commands do.
        ge::log("httpPostDataCode: encode key of %d bytes is too short, packet sent unscrambled",
                static_cast<int>(key.size()));
        scramble = false;
    }

    int start = 0;
    if (scramble) {
        size_t span = std::min(key.size() - 2, kMaxIndexSpan);
        start = static_cast<int>(codec->drawNumber() % span) + 1;
        ge::log("httpPostDataCode encodeIndex %d", start);
    }
    std::memcpy(out, packet, 4);
    out[4] = static_cast<unsigned char>(start);
    ge::log("httpPostDataCode encodeIndex %d", static_cast<int>(static_cast<signed char>(out[4])));

    if (!scramble) {
        std::memcpy(out + 5, packet + 4, static_cast<size_t>(length - 4));
        return length + 1;
    }
    size_t i = static_cast<size_t>(start);
    for (int k = 4; k < length; ++k) {
        out[k + 1] = packet[k] ^ key[i];
        if (++i == key.size())
            i = 0;
    }
    return length + 1;
}

int HttpPostFrontPacket(unsigned char* out, const unsigned char* in, int inLength)
{
    if (inLength < 5)
        return 0;
    unsigned char checksum = in[4];
    for (int k = 5; k < inLength; ++k)
        checksum ^= in[k];
    std::memcpy(out, in, 4);
    out[4] = checksum;
    std::memcpy(out + 5, in + 4, static_cast<size_t>(inLength - 4));
    return inLength + 1;
}
