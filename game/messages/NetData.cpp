#include "game/messages/NetData.h"

#include "engine/foundation/Log.h"
#include "game/messages/FieldReader.h"
#include "game/messages/Messages.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketReader.h"

namespace {

void afterRead(CJsonSerialize&) {}

// The login answer hands over the session value and key bytes every later
// packet uses; they take effect before the message is converted.
void afterRead(SLoginResult& login)
{
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    codec->setSessionValue(static_cast<uint64_t>(login.uniqu));
    codec->setKeyBytes(std::vector<unsigned char>(login.encode.begin(), login.encode.end()));
}

template <class Message>
bool decodeAs(PacketReader& in, std::size_t& budget, std::string* text)
{
    Message message;
    FieldReader reader(in, budget);
    if (!reader.read(message, Message::kKind))
        return false;
    afterRead(message);
    if (text)
        *text = message.toJsonText();
    return true;
}

// False with *known cleared for an id without a class.
bool decodeMessage(int id, PacketReader& in, std::size_t& budget, std::string* text, bool* known)
{
    *known = true;
    switch (id) {
#define GE_MESSAGE(id, Class, fields)                                                                                  \
    case id:                                                                                                           \
        return decodeAs<Class>(in, budget, text);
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
    std::size_t budget = FieldReader::kFrameBudget;
    const bool decoded = decodePacket(in, budget, text, id) == Outcome::Decoded;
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
    std::size_t budget = FieldReader::kFrameBudget;
    for (int i = 0; i < packets; ++i) {
        int id = 0;
        std::string text;
        const Outcome outcome = decodePacket(in, budget, &text, &id);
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

NetData::Outcome NetData::decodePacket(PacketReader& in, std::size_t& budget, std::string* text, int* id)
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
    if (decodeMessage(messageId, in, budget, text, &known))
        return Outcome::Decoded;
    if (known)
        return Outcome::Broken;
    if (bodyLength > 0)
        in.skip(bodyLength);
    return in.ok() ? Outcome::Unlisted : Outcome::Broken;
}
