// Packets built by hand from the commands' tables, byte for byte, with the
// conversions and failures that matter on the way from script JSON to wire.

#include "CommandBuild.h"

#include "game/net/HttpPacketCodec.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The GBK line logged for JSON that gives no command.
const std::string kJsonErrorLine = "json\xB7\xB4\xD0\xF2\xC1\xD0\xBB\xAF\xB4\xED\xCE\xF3...";

// One row gives the switch, the id, the script's JSON and the expected packet as hex text, which
// hexBytes turns into bytes.
struct PacketCase {
    Path path;
    int id;
    const char* json;
    const char* bytes; // the whole packet, session value 1
};

// Header of session value 1: length, 00 00 00 00 00 00 00 01, id.
#define S1 "00 00 00 00 00 00 00 01"

// S1 is pasted between string literals, so each row reads as one hex string. The first four bytes
// are the full length: command 502 with a team of two has 14 for the header, 4 for copyId, 2 + 8
// for team and 4 for hero, which is 32 or 0x20. Numbers too wide for their field keep their low
// bytes: height 70000 is 0x11170 and is sent as 11 70, and page 513 in one byte becomes 01.
const PacketCase kPackets[] = {
    // Shared shape: header, lists, texts.
    {Path::Http, 400, "{}", "00 00 00 0E," S1 ", 01 90"},
    {Path::Socket, 400, "{}", "00 00 00 0E," S1 ", 01 90"},
    {Path::Socket, 502, R"({"copyId":7,"team":[1,2],"hero":3})",
     "00 00 00 20," S1 ", 01 F6, 00 00 00 07, 00 02, 00 00 00 01, 00 00 00 02, 00 00 00 03"},
    {Path::Socket, 543, R"({"tname":"abc"})", "00 00 00 13," S1 ", 02 1F, 00 03 61 62 63"},

    // 400, 401, 500 to 522.
    {Path::Socket, 500, R"({"user":"u","pwd":"p"})", "00 00 00 18," S1 ", 01 F4, 00 00, 00 01 75, 00 01 70, 00 00"},
    {Path::Http, 502, R"({"copyId":1,"hero":2})", "00 00 00 18," S1 ", 01 F6, 00 00 00 01, 00 00, 00 00 00 02"},
    {Path::Socket, 522, R"({"x":1,"y":-1,"width":300,"height":70000})",
     "00 00 00 16," S1 ", 02 0A, 00 01, FF FF, 01 2C, 11 70"},
    {Path::Socket, 401, R"({"dataType":300,"target":-2,"value":"-1"})",
     "00 00 00 1B," S1 ", 01 91, 2C, FF FF FF FE, FF FF FF FF FF FF FF FF"},
    {Path::Socket, 509, R"({"channel":2,"msg":"hi","target":"9223372036854775807"})",
     "00 00 00 1B," S1 ", 01 FD, 02, 00 02 68 69, 7F FF FF FF FF FF FF FF"},
    {Path::Socket, 512, R"({"build":-32768,"pos":32767,"useGold":255})", "00 00 00 13," S1 ", 02 00, 80 00, 7F FF, FF"},

    // 523 to 544.
    {Path::Socket, 529, R"({"eId":"9007199254740993","foodIds":[1,"2"],"needBack":1})",
     "00 00 00 29," S1 ", 02 11, 00 20 00 00 00 00 00 01, 00 02, 00 00 00 00 00 00 00 01, 00 00 00 00 00 00 00 02, 01"},
    {Path::Socket, 532, R"({"type":1,"x":2,"y":3,"garrisonId":4})",
     "00 00 00 1B," S1 ", 02 14, 01, 00 02, 00 03, 00 00 00 00 00 00 00 04"},
    {Path::Socket, 525, "{}", "00 00 00 0E," S1 ", 02 0D"},
    {Path::Http, 534, R"({"portId":65535,"team":[-1],"hero":9})",
     "00 00 00 1A," S1 ", 02 16, FF FF, 00 01, FF FF FF FF, 00 00 00 09"},

    // 545 to 578.
    {Path::Socket, 548, "{}", "00 00 00 0E," S1 ", 02 24"},
    {Path::Socket, 547, R"({"teamIndex1":1,"teamIndex2":2})", "00 00 00 10," S1 ", 02 23, 01, 02"},
    {Path::Socket, 556, R"({"partId":4294967298,"stoneCount":3})",
     "00 00 00 18," S1 ", 02 2C, 00 00 00 01 00 00 00 02, 00 03"},
    {Path::Socket, 545, R"({"ids":[5,6],"types":[]})",
     "00 00 00 22," S1 ", 02 21, 00 02, 00 00 00 00 00 00 00 05, 00 00 00 00 00 00 00 06, 00 00"},
    {Path::Socket, 559, R"({"id":1,"count":2,"isPart":3})",
     "00 00 00 1B," S1 ", 02 2F, 00 00 00 00 00 00 00 01, 00 00 00 02, 03"},
    {Path::Socket, 563, R"({"goodsIndex":1,"count":2})", "00 00 00 12," S1 ", 02 33, 00 01, 00 02"},
    {Path::Socket, 570, R"({"id":5})", "00 00 00 12," S1 ", 02 3A, 00 00 00 05"},

    // 579 to 611.
    {Path::Socket, 600, "{}", "00 00 00 0E," S1 ", 02 58"},
    {Path::Socket, 609, R"({"x":10,"y":-2,"width":3,"height":4})",
     "00 00 00 16," S1 ", 02 61, 00 0A, FF FE, 00 03, 00 04"},
    {Path::Socket, 593, R"({"name":"abc","notice":"","costType":1,"applyType":0})",
     "00 00 00 17," S1 ", 02 51, 00 03 61 62 63, 00 00, 01, 00"},
    {Path::Socket, 593, R"({"name":"\u540d\u5b57\u4eec","costType":1})",
     "00 00 00 1D," S1 ", 02 51, 00 09 E5 90 8D E5 AD 97 E4 BB AC, 00 00, 01, 00"},
    {Path::Socket, 579, R"({"formIndex":2,"team":[7,8,9],"hero":5})",
     "00 00 00 21," S1 ", 02 43, 02, 00 03, 00 00 00 07, 00 00 00 08, 00 00 00 09, 00 00 00 05"},
    {Path::Socket, 589, R"({"type":1,"page":2})", "00 00 00 16," S1 ", 02 4D, 00 00 00 01, 00 00 00 02"},
    {Path::Socket, 611, R"({"type":1})", "00 00 00 0F," S1 ", 02 63, 01"},

    // 498, 499, 504, 612 to 635.
    {Path::Http, 498, "{}", "00 00 00 0E," S1 ", 01 F2"},
    {Path::Http, 499, "{}", "00 00 00 0E," S1 ", 01 F3"},
    {Path::Http, 504, R"({"pushAppKey":"k","registration":"r"})", "00 00 00 14," S1 ", 01 F8, 00 01 6B, 00 01 72"},
    {Path::Http, 613, R"({"armyId":1,"index":2,"sId":3})", "00 00 00 17," S1 ", 02 65, 00 00 00 01, 02, 00 00 00 03"},
    {Path::Http, 621, R"({"applyType":1,"joinPer":[10,20],"notice":""})",
     "00 00 00 1B," S1 ", 02 6D, 01, 00 02, 00 00 00 0A, 00 00 00 14, 00 00"},
    {Path::Http, 626, "{}", "00 00 00 16," S1 ", 02 72, 00 00, 00 00, 00 00, 00 00"},
    {Path::Http, 627, R"({"page":513})", "00 00 00 0F," S1 ", 02 73, 01"},
    {Path::Http, 632, R"({"page":1,"type":2})", "00 00 00 13," S1 ", 02 78, 00 00 00 01, 02"},

    // 636 to 666.
    {Path::Http, 644, "{}", "00 00 00 0E," S1 ", 02 84"},
    {Path::Http, 636, R"({"itemId":7,"count":2})", "00 00 00 18," S1 ", 02 7C, 00 00 00 07, 00 00 00 02, 00 00"},
    {Path::Http, 642, R"({"heroId":4294967297,"useGold":1})", "00 00 00 17," S1 ", 02 82, 00 00 00 01 00 00 00 01, 01"},
    {Path::Http, 660, R"({"type":1,"headOrPandent":-2})", "00 00 00 11," S1 ", 02 94, 01, FF FE"},
    {Path::Http, 646, R"({"portId":1,"hard":2,"team":[5,6],"hero":3})",
     "00 00 00 21," S1 ", 02 86, 00 00 00 01, 02, 00 02 00 00 00 05 00 00 00 06, 00 00 00 03"},
    {Path::Http, 653, R"({"qualitys":[3,4]})", "00 00 00 12," S1 ", 02 8D, 00 02 03 04"},
    {Path::Http, 653, R"({"qualitys":[]})", "00 00 00 10," S1 ", 02 8D, 00 00"},
    {Path::Http, 640, R"({"declar":""})", "00 00 00 10," S1 ", 02 80, 00 00"},
    {Path::Http, 638, R"({"data":[1,255,256,-1]})", "00 00 00 14," S1 ", 02 7E, 00 04 01 FF 00 FF"},

    // 667 to 690.
    {Path::Http, 680, R"({"x":10,"y":-3})", "00 00 00 12," S1 ", 02 A8, 00 0A FF FD"},
    {Path::Http, 681, R"({"type":1,"x":2,"y":3,"page":4,"minLevel":5,"maxLevel":6})",
     "00 00 00 1B," S1 ", 02 A9, 01, 00 02, 00 03, 00 00 00 04, 00 05, 00 06"},
    {Path::Http, 685, R"({"id":1,"ids":[2]})",
     "00 00 00 20," S1 ", 02 AD, 00 00 00 00 00 00 00 01, 00 01, 00 00 00 00 00 00 00 02"},
    {Path::Http, 686, R"({"name":"AB","id":1,"count":2})",
     "00 00 00 1A," S1 ", 02 AE, 00 02 41 42, 00 00 00 01, 00 00 00 02"},
    {Path::Http, 673, "{}", "00 00 00 0E," S1 ", 02 A1"},
    {Path::Http, 684, R"({"activityId":70000,"level":1})", "00 00 00 12," S1 ", 02 AC, 11 70, 00 01"},
    {Path::Http, 690, R"({"activityId":70000})", "00 00 00 12," S1 ", 02 B2, 00 01 11 70"},

    // 691 to 727.
    {Path::Http, 712, "{}", "00 00 00 0E," S1 ", 02 C8"},
    {Path::Http, 727, R"({"code":1,"value":""})", "00 00 00 14," S1 ", 02 D7, 00 00 00 01, 00 00"},
    {Path::Http, 707, R"({"teamIndex":3,"slotId":2,"sId":1})",
     "00 00 00 1A," S1 ", 02 C3, 00 00 00 03, 00 00 00 02, 00 00 00 01"},
    {Path::Http, 711, R"({"teamIndex":3,"slotId":2,"sId":1})",
     "00 00 00 1A," S1 ", 02 C7, 00 00 00 01, 00 00 00 02, 00 00 00 03"},
    {Path::Http, 704, R"({"x":-1,"y":0})", "00 00 00 12," S1 ", 02 C0, FF FF, 00 00"},
    {Path::Http, 718, R"({"familyId":5,"apply":1})", "00 00 00 17," S1 ", 02 CE, 00 00 00 00 00 00 00 05, 01"},
    {Path::Http, 719, R"({"type":1,"autoBuilds":2})", "00 00 00 13," S1 ", 02 CF, 01, 00 00 00 02"},

    // What the JSON values turn into on the way.
    {Path::Http, 506, R"({"id":"12ab"})", "00 00 00 16," S1 ", 01 FA, 00 00 00 00 00 00 00 0C"},
    {Path::Http, 506, R"({"id":"  -7"})", "00 00 00 16," S1 ", 01 FA, FF FF FF FF FF FF FF F9"},
    {Path::Http, 506, R"({"id":1.9})", "00 00 00 16," S1 ", 01 FA, 00 00 00 00 00 00 00 01"},
    {Path::Http, 506, R"({"id":true})", "00 00 00 16," S1 ", 01 FA, 00 00 00 00 00 00 00 00"},
    {Path::Http, 549, R"({"index":7.9})", "00 00 00 12," S1 ", 02 25, 00 00 00 07"},
    {Path::Http, 549, R"({"index":true})", "00 00 00 12," S1 ", 02 25, 00 00 00 01"},
    {Path::Http, 549, R"({"index":null})", "00 00 00 12," S1 ", 02 25, 00 00 00 00"},
    {Path::Http, 549, R"(/* a comment */ {"index":2})", "00 00 00 12," S1 ", 02 25, 00 00 00 02"},
    {Path::Http, 543, R"({"tname":12})", "00 00 00 12," S1 ", 02 1F, 00 02 31 32"},
    {Path::Http, 543, R"({"tname":false})", "00 00 00 15," S1 ", 02 1F, 00 05 66 61 6C 73 65"},
    {Path::Http, 401, "null", "00 00 00 1B," S1 ", 01 91, 00, 00 00 00 00, 00 00 00 00 00 00 00 00"},
    {Path::Http, 502, R"({"team":5,"copyId":1})", "00 00 00 18," S1 ", 01 F6, 00 00 00 01, 00 00, 00 00 00 00"},
    {Path::Http, 400, "[1,2]", "00 00 00 0E," S1 ", 01 90"}, // nothing to read from it
};

#undef S1

// The session value lives in the shared codec and goes into every packet header. It is set before
// each test to match the S1 header, and again afterwards because one test changes it.
class CommandPacketTest : public ::testing::Test {
protected:
    void SetUp() override { HttpPacketCodec::getInstance()->setSessionValue(1); }
    void TearDown() override { HttpPacketCodec::getInstance()->setSessionValue(1); }
};

// Besides layout, the rows pin how loose the conversions are. An eight-byte field takes text up to
// the first character that is no digit, so "12ab" gives 12, and it turns true into 0, while the
// four-byte index turns true into 1. Fractions are cut, so 7.9 gives 7. A number where a list
// belongs gives an empty list, and a null root gives all defaults.
TEST_F(CommandPacketTest, PacketsMatchTheirHandBuiltBytes)
{
    for (const PacketCase& c : kPackets) {
        SCOPED_TRACE(std::string(pathName(c.path)) + " " + std::to_string(c.id) + " " + c.json);
        // The capture is made anew for each row, so a line logged by one row can't be blamed on
        // the next.
        LogCapture log;
        const auto packet = buildPacket(c.path, c.id, c.json);
        // The packet is dereferenced on the next line, so a missing one must end the test here.
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(*packet, hexBytes(c.bytes));
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(CommandPacketTest, PacketCarriesTheSessionValueCurrentWhenBuilt)
{
    // Eight different bytes show the order on the wire, high byte first. The all-ones value
    // further down shows that the top bit survives and that nothing treats the value as signed.
    HttpPacketCodec::getInstance()->setSessionValue(0x0102030405060708u);
    EXPECT_EQ(buildPacket(Path::Socket, 400, "{}"), hexBytes("00 00 00 0E, 01 02 03 04 05 06 07 08, 01 90"));
    HttpPacketCodec::getInstance()->setSessionValue(0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(buildPacket(Path::Http, 400, "{}"), hexBytes("00 00 00 0E, FF FF FF FF FF FF FF FF, 01 90"));
}

// A command that must not be built, and whether the failure is reported. The table is run over
// both switches, so its valid ids have to be ones that both know.
struct FailureCase {
    int id;
    const char* json;
    bool logged; // the JSON error line, once
};

// The rows also fix the order of the checks. Id 1000 with broken JSON is silent, so an unknown id
// is turned away before its text matters, while 400 with the same text is logged although it has
// no fields to read. Four-byte fields refuse text, so copyId "7" fails where an eight-byte field
// would accept it. The root [1,2] fails for 401, which has fields, but builds a packet for 400.
const FailureCase kFailures[] = {
    // Nothing to build, nothing said.
    {400, nullptr, false},
    {502, "", false},
    {399, "{}", false},
    {402, "{}", false},
    {497, "{}", false},
    {728, "{}", false},
    {-1, "{}", false},
    {1000, "{", false},
    // JSON that does not parse, also for a command without fields.
    {400, "{", true},
    {502, "{", true},
    {502, "not json", true},
    // Values the fields cannot take: the command is dropped whole.
    {502, R"({"copyId":"7"})", true},
    {502, R"({"copyId":7,"team":[1,"2"],"hero":3})", true},
    {502, R"({"copyId":[7]})", true},
    {506, R"({"id":[1]})", true},
    {506, R"({"id":{}})", true},
    {543, R"({"tname":{"a":1}})", true},
    {543, R"({"tname":[]})", true},
    {522, R"({"x":"1"})", true},
    {401, "[1,2]", true}, // a root that is neither an object nor null
    {401, "7", true},
};

TEST_F(CommandPacketTest, FailuresBuildNoPacketOnEitherPath)
{
    for (const FailureCase& c : kFailures) {
        for (Path path : {Path::Socket, Path::Http}) {
            SCOPED_TRACE(std::string(pathName(path)) + " " + std::to_string(c.id) + " " + (c.json ? c.json : "(null)"));
            LogCapture log;
            // buildPacket returns marker bytes when a switch changes the length without giving a
            // packet, so this check fails in that case as well.
            EXPECT_FALSE(buildPacket(path, c.id, c.json).has_value());
            // The whole list is compared, so a second line, or the right line with another beside
            // it, fails too.
            if (c.logged)
                EXPECT_EQ(log.lines(), std::vector<std::string>{kJsonErrorLine});
            else
                EXPECT_TRUE(log.lines().empty());
        }
    }
}

// The broken text makes the silence meaningful: had the socket switch known the id, the text would
// have been parsed and an error logged. The same ids must still build over HTTP, which shows that
// they are real commands.
TEST_F(CommandPacketTest, HttpOnlyIdsAreSilentOverTheSocket)
{
    // These are the edges of the HTTP-only ids: the pair below 500, the gap at 504, the first id
    // after the socket's last one at 611, and 727, the highest.
    for (int id : {498, 499, 504, 612, 638, 727}) {
        LogCapture log;
        EXPECT_FALSE(buildPacket(Path::Socket, id, "{").has_value()) << id;
        EXPECT_TRUE(log.lines().empty()) << id;
        EXPECT_TRUE(buildPacket(Path::Http, id, "{}").has_value()) << id;
    }
}

// A JSON text that fills one field with n copies of an element.
std::string repeated(const char* name, const char* element, int n, const char* before = "")
{
    // Text given in before goes in ahead of the repeated field and needs its own trailing comma.
    // For name team, element 3 and n = 2 the result is {"team":[3,3]}.
    std::string json = std::string("{") + before + "\"" + name + "\":";
    // An empty element chooses a text of n letters x instead of a list, so n is then the length in
    // bytes.
    const bool text = element[0] == '\0';
    json += text ? "\"" : "[";
    for (int i = 0; i < n; ++i)
        json += text ? "x" : (i ? std::string(",") + element : std::string(element));
    return json + (text ? "\"}" : "]}");
}

// A field and the largest number of elements it can hold while its command, with the other fields
// at their defaults, still fits the block.
struct LimitCase {
    int id;
    const char* name;
    const char* element; // "" for a text of n bytes
    int most; // the most that fits the 1024-byte packet
    // Usually 1024, but smaller when an element doesn't fill the rest exactly. For 646 the sum is
    // 14 + 4 + 1 + 2 + 249 * 4 + 4 = 1021, and one more team member would need 1025.
    size_t size; // the packet's size then
};

// The limits the commands' tables give for the 1024-byte packet block.
const LimitCase kLimits[] = {
    {640, "declar", "", 1008, 1024},    {700, "name", "", 1008, 1024},  {543, "tname", "", 1008, 1024},
    {653, "qualitys", "1", 1008, 1024}, {638, "data", "7", 1008, 1024}, {636, "memberIds", "3", 125, 1024},
    {580, "tIds", "3", 126, 1024},      {517, "team", "3", 251, 1024},  {646, "team", "3", 249, 1021},
};

// Tries each field at its limit and one step beyond. The limit is what is left after the header,
// the other fields and the two-byte count: declar has 1024 - 14 - 2 = 1008 bytes, and memberIds
// has 1024 - 14 - 4 - 4 - 2 = 1000, room for 125 elements of eight bytes.
TEST_F(CommandPacketTest, FieldsBeyondThePacketBlockBuildNoPacket)
{
    for (const LimitCase& c : kLimits) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.name);
        LogCapture log;
        // The string from repeated is a temporary that lives to the end of this statement, so the
        // pointer from c_str() stays valid while the packet is built.
        const auto full = buildPacket(Path::Http, c.id, repeated(c.name, c.element, c.most).c_str());
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(full->size(), c.size);
        EXPECT_TRUE(log.lines().empty());

        // One element more must drop the whole command; a packet with the list cut short would be
        // a failure.
        EXPECT_FALSE(buildPacket(Path::Http, c.id, repeated(c.name, c.element, c.most + 1).c_str()).has_value());
        EXPECT_EQ(log.lines().size(), 1u) << "one line for the dropped command";
    }
    // Counts past 16 bits neither wrap into a short packet nor take long.
    LogCapture log;
    // 65538 has 2 as its low 16 bits. A count cut to 16 bits before the size check would pass as a
    // list of two and give a packet of 14 + 2 + 2 = 18 bytes.
    EXPECT_FALSE(buildPacket(Path::Http, 653, repeated("qualitys", "1", 65536 + 2).c_str()).has_value());
    EXPECT_FALSE(buildPacket(Path::Http, 543, repeated("tname", "", 65536 + 2).c_str()).has_value());
    // One line for each of the two dropped commands, so neither the list nor the text fails
    // without a word.
    EXPECT_EQ(log.lines().size(), 2u);
}

// The limit applies to the packet as a whole and not to each text: 507 bytes would be fine for
// either one alone.
TEST_F(CommandPacketTest, TwoTextsShareTheBlock)
{
    // CSendPush fits while its two texts come to at most 1006 bytes.
    const std::string a(500, 'a');
    // The sum is 14 + 2 + 500 + 2 + 506 = 1024, exactly full. The next text has one byte more and
    // would need 1025.
    const std::string fits = R"({"pushAppKey":")" + a + R"(","registration":")" + std::string(506, 'b') + "\"}";
    const std::string over = R"({"pushAppKey":")" + a + R"(","registration":")" + std::string(507, 'b') + "\"}";
    const auto packet = buildPacket(Path::Http, 504, fits.c_str());
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->size(), 1024u);
    EXPECT_FALSE(buildPacket(Path::Http, 504, over.c_str()).has_value());
}

} // namespace
