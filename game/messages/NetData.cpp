#include "game/messages/NetData.h"

#include "engine/foundation/Log.h"
#include "game/messages/JsonLayout.h"
#include "game/messages/Messages.h"
#include "game/messages/WireJson.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketReader.h"

namespace {

template <class Message>
void afterRead(const WireJson&)
{}

// The login answer hands over the session value and key bytes every later
// packet uses; they take effect before the message is converted.
template <>
void afterRead<SLoginResult>(const WireJson& body)
{
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    codec->setSessionValue(static_cast<uint64_t>(body.int64Field("uniqu")));
    codec->setKeyBytes(body.byteListField("encode"));
}

// The body is read by the class's layout, and its text later written
// straight from the wire; no message object is filled.
template <class Message>
bool decodeAs(PacketReader& in, WireJson& body)
{
    static const JsonLayout& layout = JsonLayout::of(Message(), Message::kKind);
    if (!body.read(in, layout))
        return false;
    afterRead<Message>(body);
    body.logInt64Fields();
    return true;
}

// False with *known cleared for an id without a class.
bool decodeMessage(int id, PacketReader& in, WireJson& body, bool* known)
{
    *known = true;
    switch (id) {
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    case id:                                                                                                           \
        return decodeAs<Class>(in, body);
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
    default: *known = false; return false;
    }
}

void logFailed(int id)
{
    ge::log("NetData::initData -- %d -- initStruct failed", id);
}

void logTooLarge(const char* what, std::size_t size)
{
    ge::log("NetData: %s would be %zu bytes of JSON, above the limit of %zu bytes; refused", what, size,
            NetData::kMaxJsonBytes);
}

// The text of a body read whole, sized before it is written.
std::string textOf(const WireJson& body, std::size_t size)
{
    std::string text;
    text.reserve(size);
    body.write(text);
    return text;
}

} // namespace

NetData* NetData::getInstance()
{
    static NetData* instance = new NetData;
    return instance;
}

bool NetData::initData(std::vector<unsigned char>& bytes, std::vector<Entry>& result, const char* what)
{
    PacketReader in(bytes);
    const bool decoded = decodeFrame(in, result, what);
    bytes.erase(bytes.begin(), bytes.begin() + in.position());
    return decoded;
}

bool NetData::initStruct(std::vector<unsigned char>& bytes, std::string* text, int* id)
{
    PacketReader in(bytes);
    WireJson body;
    bool decoded = decodePacket(in, body, id) == Outcome::Decoded;
    // The text is written from the bytes: they go after it.
    if (decoded && text) {
        const std::size_t size = body.textSize();
        decoded = size <= kMaxJsonBytes;
        if (decoded)
            *text = textOf(body, size);
        else
            logTooLarge("a packet", size);
    }
    bytes.erase(bytes.begin(), bytes.begin() + in.position());
    return decoded;
}

bool NetData::decodeFrame(PacketReader& in, std::vector<Entry>& result, const char* what)
{
    in.readInt32();
    const int count = in.readInt16();
    if (!in.ok()) {
        logFailed(0);
        return false;
    }
    const int packets = count < 2 ? 1 : count;
    const std::size_t first = result.size();
    // Past the limit the frame is still read to the end, to say its whole size.
    std::size_t jsonBytes = 0;
    WireJson body; // its notes are reused from packet to packet
    for (int i = 0; i < packets; ++i) {
        int id = 0;
        const Outcome outcome = decodePacket(in, body, &id);
        if (outcome == Outcome::Decoded) {
            const std::size_t size = body.textSize();
            jsonBytes += size;
            if (jsonBytes <= kMaxJsonBytes)
                result.push_back(Entry{{id, textOf(body, size)}});
            continue;
        }
        if (count < 2) {
            logFailed(id);
            return false;
        }
        // Past a broken packet the next one cannot be found.
        if (outcome == Outcome::Broken) {
            logFailed(id);
            break;
        }
    }
    if (jsonBytes > kMaxJsonBytes) {
        logTooLarge(what, jsonBytes);
        result.resize(first);
        return false;
    }
    return true;
}

NetData::Outcome NetData::decodePacket(PacketReader& in, WireJson& body, int* id)
{
    ge::log("bufferSize: %d", static_cast<int>(in.remaining()));
    const int messageId = in.readInt16();
    if (!in.ok())
        return Outcome::Broken;
    if (id)
        *id = messageId;
    const int32_t bodyLength = in.readInt32();
    if (!in.ok())
        return Outcome::Broken;
    ge::log("NetData::initStruct----> parse single packet = %02x, cmd_value:%d", messageId, messageId);

    bool known = false;
    if (decodeMessage(messageId, in, body, &known))
        return Outcome::Decoded;
    if (known)
        return Outcome::Broken;
    if (bodyLength > 0)
        in.skip(bodyLength);
    return in.ok() ? Outcome::Unlisted : Outcome::Broken;
}
