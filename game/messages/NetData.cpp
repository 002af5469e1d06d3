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

// The text is written straight from the wire by the class's layout; no
// message object is filled.
template <class Message>
bool decodeAs(PacketReader& in, WireJson& body, std::string* text)
{
    static const JsonLayout& layout = JsonLayout::of(Message(), Message::kKind);
    if (!body.read(in, layout))
        return false;
    afterRead<Message>(body);
    body.logInt64Fields();
    if (text) {
        // Room for as much text as the last message of this kind took: growing
        // a large text step by step copies it several times over.
        thread_local std::size_t expected = 0;
        text->clear();
        text->reserve(expected);
        body.write(*text);
        expected = text->size();
    }
    return true;
}

// False with *known cleared for an id without a class.
bool decodeMessage(int id, PacketReader& in, WireJson& body, std::string* text, bool* known)
{
    *known = true;
    switch (id) {
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    case id:                                                                                                           \
        return decodeAs<Class>(in, body, text);
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
    default: *known = false; return false;
    }
}

void logFailed(int id)
{
    ge::log("NetData::initData -- %d -- initStruct failed", id);
}

} // namespace

NetData* NetData::getInstance()
{
    static NetData* instance = new NetData;
    return instance;
}

bool NetData::initData(std::vector<unsigned char>& bytes, std::vector<Entry>& result)
{
    PacketReader in(bytes);
    const bool decoded = decodeFrame(in, result);
    bytes.erase(bytes.begin(), bytes.begin() + in.position());
    return decoded;
}

bool NetData::initStruct(std::vector<unsigned char>& bytes, std::string* text, int* id)
{
    PacketReader in(bytes);
    WireJson body;
    const bool decoded = decodePacket(in, body, text, id) == Outcome::Decoded;
    bytes.erase(bytes.begin(), bytes.begin() + in.position());
    return decoded;
}

bool NetData::decodeFrame(PacketReader& in, std::vector<Entry>& result)
{
    in.readInt32();
    const int count = in.readInt16();
    if (!in.ok()) {
        logFailed(0);
        return false;
    }
    const int packets = count < 2 ? 1 : count;
    WireJson body; // its notes are reused from packet to packet
    for (int i = 0; i < packets; ++i) {
        int id = 0;
        std::string text;
        const Outcome outcome = decodePacket(in, body, &text, &id);
        if (outcome == Outcome::Decoded) {
            result.push_back(Entry{{id, std::move(text)}});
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
    return true;
}

NetData::Outcome NetData::decodePacket(PacketReader& in, WireJson& body, std::string* text, int* id)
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
    if (decodeMessage(messageId, in, body, text, &known))
        return Outcome::Decoded;
    if (known)
        return Outcome::Broken;
    if (bodyLength > 0)
        in.skip(bodyLength);
    return in.ok() ? Outcome::Unlisted : Outcome::Broken;
}
