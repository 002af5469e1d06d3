// Every command against the hand-written width table: each field is given a
// distinct value under its JSON name, and the packet is read back with the
// widths of the table, so a wrong name, width or order in any declaration
// fails here. Also pins the id set of each switch.

#include "CommandBuild.h"
#include "CommandWidthTable.h"

#include "game/commands/Commands.h"
#include "game/net/HttpPacketCodec.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <type_traits>

namespace {

// One field of a command as the width table gives it. A digit is the size in bytes, "s" is a text
// with a two-byte length before it, and a star marks a list with a two-byte count before elements
// of that size.
struct FieldSpec {
    std::string name;
    std::string width; // "1" "2" "4" "8" "s" "1*" "4*" "8*"
};

// Splits on white space and then at the first colon, so "x:2 ids:8*" gives x with width "2" and
// ids with width "8*". Order is kept because it is the wire order. Every token needs its colon.
std::vector<FieldSpec> parseFields(const char* text)
{
    std::vector<FieldSpec> fields;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const size_t colon = token.find(':');
        fields.push_back({token.substr(0, colon), token.substr(colon + 1)});
    }
    return fields;
}

// The value field k (from 1) is given; distinct per field and width, with
// every byte of a multi-byte value non-zero.
int64_t scalarValue(char width, int k)
{
    // The low byte carries k, so swapped fields of equal width show up: field 3 of width 2 is
    // 0x7103. One-byte values stay distinct within a byte up to k = 95, which gives 0xFF. The
    // eight-byte value is above 2^53, so a trip through a double would lose digits.
    switch (width) {
    case '1': return 0xA0 + k;
    case '2': return 0x7100 + k;
    case '4': return 0x72000000 + k;
    default: return 0x7301020304050600 + k;
    }
}

std::string jsonFor(const std::vector<FieldSpec>& fields)
{
    std::string json = "{";
    int k = 0;
    for (const FieldSpec& field : fields) {
        ++k;
        if (k > 1)
            json += ",";
        json += "\"" + field.name + "\":";
        // The first character is enough for the element size, since a list's width differs from a
        // scalar's only by the star after it.
        const char width = field.width[0];
        if (field.width == "s")
            json += "\"text" + std::to_string(k) + "\"";
        else if (field.width == "8*") // a list of two: k and a full-width value
            json += "[" + std::to_string(k) + ",\"" + std::to_string(scalarValue(width, k)) + "\"]";
        else if (field.width.size() == 2)
            json += "[" + std::to_string(k) + "," + std::to_string(scalarValue(width, k)) + "]";
        else if (width == '8')
            json += "\"" + std::to_string(scalarValue(width, k)) + "\""; // 64-bit as a string
        else
            json += std::to_string(scalarValue(width, k));
    }
    return json + "}";
}

// Reads a packet from front to back with the high byte first. It keeps a reference, so the bytes
// must outlive the reader. Reading past the end gives zeros and sets _short, which makes atEnd
// false for good.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : _bytes(bytes) {}
    uint64_t take(int width)
    {
        uint64_t value = 0;
        // The shift binds tighter than the bitwise or, so each step moves the value up a byte and
        // adds the next: 01 90 becomes 0x0190, which is 400.
        for (int i = 0; i < width; ++i)
            value = value << 8 | (_at < _bytes.size() ? _bytes[_at++] : (_short = true, 0));
        return value;
    }
    std::string text()
    {
        const int n = static_cast<int>(take(2));
        std::string out;
        for (int i = 0; i < n; ++i)
            out += static_cast<char>(take(1));
        return out;
    }
    bool atEnd() const { return !_short && _at == _bytes.size(); }

private:
    const std::vector<uint8_t>& _bytes;
    size_t _at = 0;
    bool _short = false;
};

uint64_t lowBits(int64_t value, int width)
{
    // Keeps what a field of this width can carry, so -1 in two bytes is 0xFFFF. Width 8 has its
    // own branch because shifting a 64-bit value by 64 is undefined.
    return width == 8 ? static_cast<uint64_t>(value)
                      : static_cast<uint64_t>(value) & ((uint64_t{1} << (8 * width)) - 1);
}

// The ranges hold 2 + 4 + 107 = 113 ids, the count checked in EachSwitchKnowsExactlyItsIds. 504 is
// left out on purpose of the HTTP-only set.
bool knownToSocket(int id)
{
    return id == 400 || id == 401 || (id >= 500 && id <= 503) || (id >= 505 && id <= 611);
}

class CommandCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { HttpPacketCodec::getInstance()->setSessionValue(1); }
};

TEST_F(CommandCatalogueTest, EveryCommandMatchesTheWidthTable)
{
    for (const CommandWidths& entry : kCommandWidths) {
        const std::vector<FieldSpec> fields = parseFields(entry.fields);
        const std::string json = jsonFor(fields);
        SCOPED_TRACE("id " + std::to_string(entry.id) + " " + json);

        const auto packet = buildPacket(Path::Http, entry.id, json.c_str());
        ASSERT_TRUE(packet.has_value());
        Reader in(*packet);
        // The header is four bytes of length, eight of session value and two of id, 14 in all. The
        // length counts the whole packet, its own four bytes included.
        EXPECT_EQ(in.take(4), packet->size());
        EXPECT_EQ(in.take(8), 1u);
        EXPECT_EQ(in.take(2), static_cast<uint64_t>(entry.id));
        int k = 0;
        for (const FieldSpec& field : fields) {
            ++k;
            SCOPED_TRACE(field.name);
            const int width = field.width[0] == 's' ? 0 : field.width[0] - '0';
            if (field.width == "s") {
                EXPECT_EQ(in.text(), "text" + std::to_string(k));
            } else if (field.width.size() == 2) {
                // A wrong count would shift everything read after it, so this assertion stops the
                // whole test instead of reporting a trail of false mismatches.
                ASSERT_EQ(in.take(2), 2u);
                EXPECT_EQ(in.take(width), static_cast<uint64_t>(k));
                EXPECT_EQ(in.take(width), lowBits(scalarValue(field.width[0], k), width));
            } else {
                EXPECT_EQ(in.take(width), lowBits(scalarValue(field.width[0], k), width));
            }
        }
        EXPECT_TRUE(in.atEnd()) << "packet of " << packet->size() << " bytes";

        // From {} every field takes its default: only the fixed widths and the
        // zero counts of texts and lists remain.
        size_t emptyLength = 14;
        // Texts and lists shrink to their two-byte count, while scalars keep their size. Widths 8,
        // 8* and 1 give 14 + 8 + 2 + 1 = 25 bytes.
        for (const FieldSpec& field : fields)
            emptyLength += field.width == "s" || field.width.size() == 2 ? 2 : field.width[0] - '0';
        const auto empty = buildPacket(Path::Http, entry.id, "{}");
        ASSERT_TRUE(empty.has_value());
        EXPECT_EQ(empty->size(), emptyLength);
        EXPECT_EQ(std::vector<uint8_t>(empty->begin() + 14, empty->end()), std::vector<uint8_t>(emptyLength - 14, 0));

        const auto viaSocket = buildPacket(Path::Socket, entry.id, json.c_str());
        // Both sides are optionals, so they are equal only when both hold a packet with the same
        // bytes.
        if (knownToSocket(entry.id))
            EXPECT_EQ(viaSocket, packet) << "both switches build the same bytes";
        else
            EXPECT_FALSE(viaSocket.has_value());
    }
}

TEST_F(CommandCatalogueTest, EachSwitchKnowsExactlyItsIds)
{
    std::set<int> listed;
    for (const CommandWidths& entry : kCommandWidths)
        listed.insert(entry.id);
    // The set drops repeated ids, so this also fixes the number of distinct commands: 400, 401 and
    // the 230 ids from 498 to 727.
    ASSERT_EQ(listed.size(), 232u);

    int socketCount = 0;
    int httpCount = 0;
    // The range runs past both ends and over the gap from 402 to 497, so an id added by mistake is
    // caught as well as a missing one.
    for (int id = -2; id <= 1100; ++id) {
        const bool http = buildPacket(Path::Http, id, "{}").has_value();
        const bool socket = buildPacket(Path::Socket, id, "{}").has_value();
        EXPECT_EQ(http, id == 400 || id == 401 || (id >= 498 && id <= 727)) << id;
        EXPECT_EQ(http, listed.count(id) == 1) << id;
        EXPECT_EQ(socket, knownToSocket(id)) << id;
        httpCount += http;
        socketCount += socket;
    }
    EXPECT_EQ(httpCount, 232);
    EXPECT_EQ(socketCount, 113);
    // The id is taken whole: one that only its low 16 bits would make 400 is unknown.
    EXPECT_FALSE(buildPacket(Path::Http, 65536 + 400, "{}").has_value());
    // -65536 + 400 is -65136, whose low 16 bits are again 400, so a cast to short before the
    // switch would be caught from the negative side too.
    EXPECT_FALSE(buildPacket(Path::Socket, -65536 + 400, "{}").has_value());
}

} // namespace

// The registry entries a command makes: name, type code and element kind per
// type word, count and element size 0, registration in wire order.
static_assert(std::is_base_of_v<stCmdBase<(short)401>, CCheat> && std::is_base_of_v<CJsonSerialize, CCheat>);
static_assert(std::is_base_of_v<stCmdBase<(short)638>, CVoiceMessage>);

namespace {

struct Registered {
    std::string name;
    int type;
    int kind;
    bool operator==(const Registered& other) const
    {
        return name == other.name && type == other.type && kind == other.kind;
    }
};

// Builds the command with its defaults and copies what its constructor registered. The order of
// fields() is kept, so the comparisons below check order as well as codes.
template <class Command>
std::vector<Registered> registered()
{
    Command command;
    std::vector<Registered> out;
    for (const CJsonSerialize::Field& field : command.fields()) {
        EXPECT_EQ(field.count, 0);
        EXPECT_EQ(field.elementSize, 0);
        out.push_back({field.name, field.type, field.elementKind});
    }
    return out;
}

TEST(CommandRegistry, FieldsRegisterTheirTypeCodesInWireOrder)
{
    using R = std::vector<Registered>;
    // In these rows type 15 marks a list and the third number is then the code of its elements:
    // foodIds has 11, the code eId has as a scalar. Scalars and texts carry 2 there. CHB registers
    // nothing.
    EXPECT_EQ(registered<CHB>(), R{});
    EXPECT_EQ(registered<CCheat>(), (R{{"dataType", 6, 2}, {"target", 2, 2}, {"value", 11, 2}}));
    EXPECT_EQ(registered<CEatEquip>(), (R{{"eId", 11, 2}, {"foodIds", 15, 11}, {"needBack", 6, 2}}));
    EXPECT_EQ(registered<CFamilyEditSet>(), (R{{"applyType", 6, 2}, {"joinPer", 15, 2}, {"notice", 13, 2}}));
    EXPECT_EQ(registered<CHeroQuickSplit>(), (R{{"qualitys", 15, 6}}));
    EXPECT_EQ(registered<CUpdateHead>(), (R{{"type", 6, 2}, {"headOrPandent", 7, 2}}));
}

} // namespace
