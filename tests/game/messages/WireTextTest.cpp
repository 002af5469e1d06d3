// The decoder writes each message's JSON text straight from the wire. These
// tests hold it to the text the message object gives when it is filled by the
// field reader and converted as a tree: byte for byte, with the same log
// lines, over every message of the catalogue and many random bodies, and to
// the same verdict and stopping place on bodies cut short.
#include "game/messages/JsonLayout.h"
#include "game/messages/Messages.h"
#include "game/messages/WireJson.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketReader.h"
#include "tests/game/messages/DecodeHelpers.h"
#include "tests/game/messages/FieldReader.h"

#include <functional>
#include <memory>
#include <random>

namespace {

struct CatalogueEntry {
    int id;
    std::function<std::unique_ptr<CJsonSerialize>()> make;
    const RecordKind* kind;
};

const std::vector<CatalogueEntry>& catalogue()
{
    static const std::vector<CatalogueEntry> entries = {
#define GE_MESSAGE(id, Class, fields) {id, [] { return std::unique_ptr<CJsonSerialize>(new Class); }, &Class::kKind},
#include "game/messages/MessageCatalogue.def"
#undef GE_MESSAGE
    };
    return entries;
}

// A random body for the object's fields: edge values, strings with quotes,
// control and zero bytes and UTF-8, lists of 0 to 4 elements (sometimes a
// negative count), records present (any non-zero byte) or absent, list
// elements present (1) or absent (0 or another byte).
class RandomBody {
public:
    explicit RandomBody(unsigned seed) : _random(seed) {}

    void write(const CJsonSerialize& object, const RecordKind& kind, FrameBuilder& out, int depth = 0)
    {
        const auto& fields = object.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const CJsonSerialize::Field& field = fields[i];
            switch (field.type) {
            case CJsonSerialize::kRecord: {
                const bool present = depth < 4 && pick(3) != 0;
                out.u8(present ? 1 + pick(255) : 0);
                if (present)
                    write(*static_cast<const CJsonSerialize*>(field.address), *kind.nested[i], out, depth + 1);
                break;
            }
            case CJsonSerialize::kVector: {
                const int count = pick(8) == 0 ? -1 - pick(3) : depth < 3 ? pick(5) : pick(2);
                out.i16(count);
                for (int e = 0; e < count; ++e) {
                    if (field.elementKind != CJsonSerialize::kRecord) {
                        scalar(field.elementKind, out);
                        continue;
                    }
                    const int presence = pick(4) == 0 ? pick(256) : 1;
                    out.u8(presence);
                    if (presence == 1) {
                        std::unique_ptr<CJsonSerialize> element(kind.nested[i]->make());
                        write(*element, *kind.nested[i], out, depth + 1);
                    }
                }
                break;
            }
            default: scalar(field.type, out); break;
            }
        }
    }

private:
    int pick(int n) { return static_cast<int>(_random() % static_cast<unsigned>(n)); }

    int64_t edgeValue()
    {
        static const int64_t edges[] = {
            0, 1, -1, 127, 128, 255, -128, 32767, -32768, 2147483647, -2147483647 - 1, INT64_MAX, INT64_MIN};
        return pick(2) ? edges[pick(static_cast<int>(std::size(edges)))] : static_cast<int64_t>(_random());
    }

    void scalar(int type, FrameBuilder& out)
    {
        switch (type) {
        case CJsonSerialize::kUInt8: out.u8(static_cast<int>(edgeValue())); break;
        case CJsonSerialize::kInt16: out.i16(static_cast<int>(edgeValue())); break;
        case CJsonSerialize::kInt32:
        case CJsonSerialize::kFloat32: out.i32(edgeValue()); break;
        case CJsonSerialize::kInt64: out.i64(edgeValue()); break;
        case CJsonSerialize::kString: {
            static const std::string pieces[] = {
                "a", "\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xff", std::string(1, '\0'), " "};
            std::string text;
            for (int n = pick(6); n > 0; --n)
                text += pieces[pick(static_cast<int>(std::size(pieces)))];
            out.str(text);
            break;
        }
        default: break;
        }
    }

    std::mt19937 _random;
};

struct Reading {
    bool ok = false;
    std::string text;
    std::size_t position = 0;
    std::vector<std::string> log;
};

// The tree-built reference: the object filled by the field reader, then its
// own conversion.
Reading treeReading(const CatalogueEntry& entry, const std::vector<unsigned char>& body)
{
    Reading reading;
    LogCapture capture;
    std::unique_ptr<CJsonSerialize> message = entry.make();
    PacketReader in(body);
    FieldReader reader(in);
    reading.ok = reader.read(*message, *entry.kind);
    reading.position = in.position();
    if (reading.ok && entry.id == SLoginResult::kId) {
        // The login answer's session value takes effect before the conversion.
        const auto& login = static_cast<const SLoginResult&>(*message);
        HttpPacketCodec::getInstance()->setSessionValue(static_cast<uint64_t>(login.uniqu));
        HttpPacketCodec::getInstance()->setKeyBytes(
            std::vector<unsigned char>(login.encode.begin(), login.encode.end()));
    }
    if (reading.ok)
        reading.text = message->toJsonText();
    reading.log = capture.lines();
    return reading;
}

// The decoder's reading of the same body as a one-packet frame.
Reading wireReading(const CatalogueEntry& entry, const std::vector<unsigned char>& body)
{
    FrameBuilder frame;
    frame.packet(entry.id, body);
    std::vector<unsigned char> bytes = frame.bytes;
    Reading reading;
    LogCapture capture;
    std::string text;
    reading.ok = NetData::getInstance()->initStruct(bytes, &text, nullptr);
    reading.position = frame.bytes.size() - bytes.size() - 6; // past the id and length
    reading.text = text;
    // The size counted before the text is written (the bound's measure) is the text's.
    WireJson wire;
    PacketReader again(body);
    if (wire.read(again, JsonLayout::of(*entry.make(), *entry.kind)))
        EXPECT_EQ(wire.textSize(), text.size());
    for (const std::string& line : capture.lines())
        if (line.rfind("ConvertValue_convertChar:", 0) == 0)
            reading.log.push_back(line);
    return reading;
}

void expectSame(const CatalogueEntry& entry, const std::vector<unsigned char>& body)
{
    const Reading tree = treeReading(entry, body);
    const Reading wire = wireReading(entry, body);
    ASSERT_EQ(wire.ok, tree.ok);
    EXPECT_EQ(wire.position, tree.position);
    EXPECT_EQ(wire.text, tree.text);
    EXPECT_EQ(wire.log, tree.log);
}

TEST(WireText, EveryMessageWithRandomBodiesMatchesTheTreeText)
{
    int decoded = 0;
    for (const CatalogueEntry& entry : catalogue()) {
        SCOPED_TRACE(entry.id);
        for (unsigned seed = 0; seed < 24; ++seed) {
            SCOPED_TRACE(seed);
            RandomBody random(entry.id * 131u + seed);
            FrameBuilder body;
            random.write(*entry.make(), *entry.kind, body);
            expectSame(entry, body.bytes);
            decoded += treeReading(entry, body.bytes).ok;
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(decoded, 2000) << "most random bodies are well formed";
}

// Cut short anywhere, a body fails in both readings, having read as far.
TEST(WireText, EveryCutFailsWhereTheTreeReadingFails)
{
    for (const CatalogueEntry& entry : catalogue()) {
        SCOPED_TRACE(entry.id);
        RandomBody random(entry.id);
        FrameBuilder body;
        random.write(*entry.make(), *entry.kind, body);
        for (std::size_t length = 0; length < body.bytes.size(); length += 1 + length / 8) {
            SCOPED_TRACE(length);
            expectSame(entry, std::vector<unsigned char>(body.bytes.begin(), body.bytes.begin() + length));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
