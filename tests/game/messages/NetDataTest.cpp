#include "tests/game/messages/DecodeHelpers.h"
#include "tests/game/messages/MailFrames.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kKick5 = {5}; // SKick, "state" 5
const Bytes kHB = {1, 0, 0, 0, 9}; // SHB, "state" 1, "serverTime" 9

TEST(NetDataFrame, CountBelowTwoDecodesExactlyOnePacket)
{
    for (int count : {1, 0, -1, -32768}) {
        SCOPED_TRACE(count);
        FrameBuilder frame;
        frame.frame(count).packet(4996, kKick5).packet(4999, kHB);
        DecodedFrame decoded = decodeFrame(frame.bytes);
        EXPECT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.entries.size(), 1u);
        EXPECT_EQ(decoded.entries[0].at(4996), "{\"state\":5}\n");
        // The second packet is not part of the frame: its 11 bytes stay unread.
        EXPECT_EQ(decoded.rest, FrameBuilder().packet(4999, kHB).bytes);
    }
}

TEST(NetDataFrame, SeveralPacketsComeBackInFrameOrderWithRepeatsKept)
{
    FrameBuilder frame;
    frame.frame(3, 0xDEADBEEF).packet(4999, kHB).packet(4996, kKick5).packet(4999, kHB).u8(0xAB).u8(0xCD);
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.entries.size(), 3u);
    EXPECT_EQ(decoded.entries[0].at(4999), "{\"serverTime\":9,\"state\":1}\n");
    EXPECT_EQ(decoded.entries[1].at(4996), "{\"state\":5}\n");
    EXPECT_EQ(decoded.entries[2].at(4999), "{\"serverTime\":9,\"state\":1}\n");
    // Bytes after the last counted packet are left where they are.
    EXPECT_EQ(decoded.rest, (Bytes{0xAB, 0xCD}));
}

TEST(NetDataFrame, OnePacketWithoutClassFailsTheFrameWithTheLogLines)
{
    LogCapture log;
    FrameBuilder frame;
    frame.frame(1).packet(5003, {1, 2, 3});
    std::vector<NetData::Entry> result(1); // what the caller already holds stays
    Bytes bytes = frame.bytes;
    EXPECT_FALSE(NetData::getInstance()->initData(bytes, result));
    EXPECT_EQ(result.size(), 1u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "bufferSize: 9",
                               "NetData::initStruct----> parse single packet = 138b, cmd_value:5003",
                               "NetData::initData -- 5003 -- initStruct failed",
                           }));
}

TEST(NetDataFrame, IdsWithoutClassAreSkippedByTheirBodyLength)
{
    for (int id : {5003, 5004, 5021, 5070, 5078, 4995, 5280, 400, -1}) {
        SCOPED_TRACE(id);
        FrameBuilder frame;
        frame.frame(2).packet(id, {0xFF, 0xFF, 0xFF}).packet(4996, kKick5);
        DecodedFrame decoded = decodeFrame(frame.bytes);
        EXPECT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.entries.size(), 1u);
        EXPECT_EQ(decoded.entries[0].count(4996), 1u);
        EXPECT_TRUE(decoded.rest.empty());
    }
}

TEST(NetDataFrame, ZeroOrNegativeLengthOfAnUnlistedIdSkipsNothing)
{
    for (int64_t length : {0, -5}) {
        SCOPED_TRACE(length);
        FrameBuilder frame;
        frame.frame(2).packet(5070, length, {}).packet(4996, kKick5);
        DecodedFrame decoded = decodeFrame(frame.bytes);
        EXPECT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.entries.size(), 1u);
        EXPECT_EQ(decoded.entries[0].at(4996), "{\"state\":5}\n");
    }
}

TEST(NetDataFrame, AKnownMessageIsReadByItsFieldsNotByItsLengthField)
{
    FrameBuilder frame;
    frame.frame(2).packet(4996, 100, kKick5).packet(4999, -1, kHB);
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.entries.size(), 2u);
    EXPECT_EQ(decoded.entries[1].at(4999), "{\"serverTime\":9,\"state\":1}\n");
}

TEST(NetDataFrame, SeveralPacketsThatAllFailStillReturnTrueWithNothing)
{
    FrameBuilder frame;
    frame.frame(2).packet(5003, {}).packet(5004, {});
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.entries.empty());
}

TEST(NetDataFrame, MessagesWithoutFieldsReadNothingAndGiveNull)
{
    for (int id : {5009, 5090, 5098, 5134, 5153, 5155, 5208, 5231, 5240, 5241, 5249, 5256}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(decodeOne(id, FrameBuilder()), "null\n");
    }
}

TEST(NetDataFrame, InitStructDecodesOnePacketAndReportsItsId)
{
    Bytes bytes = FrameBuilder().packet(4996, kKick5).packet(5003, {7}).bytes;
    std::string text;
    int id = 0;
    EXPECT_TRUE(NetData::getInstance()->initStruct(bytes, &text, &id));
    EXPECT_EQ(id, 4996);
    EXPECT_EQ(text, "{\"state\":5}\n");
    // Without a text the packet is still read whole; an unlisted id reports itself.
    EXPECT_FALSE(NetData::getInstance()->initStruct(bytes, nullptr, &id));
    EXPECT_EQ(id, 5003);
    EXPECT_TRUE(bytes.empty());
}

// Frames that end early or lie about their sizes fail the packet without
// reading outside the frame.
TEST(NetDataBounds, ShortFramesFailWithTheLogLine)
{
    struct Case {
        const char* what;
        Bytes frame;
        int loggedId;
    };
    const Case cases[] = {
        {"empty frame", {}, 0},
        {"frame ends in its count", FrameBuilder().i32(0).u8(0).bytes, 0},
        {"packet ends in its id", FrameBuilder().frame(1).u8(0x13).bytes, 0},
        {"packet ends in its length", FrameBuilder().frame(1).i16(4999).i16(0).bytes, 4999},
        {"body ends early", FrameBuilder().frame(1).packet(4999, {1, 0, 0}).bytes, 4999},
        {"unlisted body longer than the frame", FrameBuilder().frame(1).packet(5003, 10, {1, 2}).bytes, 5003},
        {"negative string length", FrameBuilder().frame(1).packet(5000, {0, 1, 0xFF, 0xFF, 'a'}).bytes, 5000},
        {"string longer than the frame", FrameBuilder().frame(1).packet(5000, {0, 1, 0x7F, 0xFF, 'a'}).bytes, 5000},
        {"list count beyond the bytes",
         FrameBuilder().frame(1).packet(5008, body(FrameBuilder().i16(32767).i64(1))).bytes, 5008},
        {"record list count beyond the bytes",
         FrameBuilder().frame(1).packet(5019, body(FrameBuilder().i16(0).i16(100).u8(0))).bytes, 5019},
        {"string list count beyond the bytes",
         FrameBuilder()
             .frame(1)
             .packet(5175, body(FrameBuilder().i32(1).i16(1).u8(1).i32(7).str("t").i16(3).str("a")))
             .bytes,
         5175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        DecodedFrame decoded = decodeFrame(c.frame);
        EXPECT_FALSE(decoded.ok);
        EXPECT_TRUE(decoded.entries.empty());
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), "NetData::initData -- " + std::to_string(c.loggedId) + " -- initStruct failed");
    }
}

TEST(NetDataBounds, ABrokenPacketEndsAFrameOfSeveralKeepingWhatCameBefore)
{
    LogCapture log;
    FrameBuilder frame;
    // The string length FFFF of the SError makes the rest of the frame unreadable.
    frame.frame(3).packet(4996, kKick5).packet(5000, {0, 1, 0xFF, 0xFF}).packet(4996, kKick5);
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(decoded.entries[0].count(4996), 1u);
    EXPECT_EQ(log.lines().back(), "NetData::initData -- 5000 -- initStruct failed");
}

// SFamilyEvents with one event whose "links" holds `links` absent LinkData:
// one byte each on the wire.
Bytes familyEventsWithAbsentLinks(int links)
{
    FrameBuilder events;
    events.i32(1).i16(1).u8(1).i32(7).str("t").i16(0).i16(0).i16(links).zeros(links);
    return events.bytes;
}

// Absent records cost a byte each on the wire and little more in memory:
// every well-formed frame is decoded, however many of them it holds.
TEST(NetDataBounds, ListsOfAbsentRecordsDecodeWhole)
{
    DecodedFrame few = decodeFrame(FrameBuilder().frame(1).packet(5175, familyEventsWithAbsentLinks(50)).bytes);
    ASSERT_TRUE(few.ok);
    EXPECT_NE(few.entries[0].at(5175).find("\"links\":[null,null,"), std::string::npos);

    // 16,913 absent links: a 17 KB frame of one message.
    for (int links : {16913, 32767}) {
        SCOPED_TRACE(links);
        DecodedFrame many = decodeFrame(FrameBuilder().frame(1).packet(5175, familyEventsWithAbsentLinks(links)).bytes);
        ASSERT_TRUE(many.ok);
        ASSERT_EQ(many.entries.size(), 1u);
        std::string expected = "\"links\":[";
        for (int i = 0; i < links; ++i)
            expected += i ? ",null" : "null";
        EXPECT_NE(many.entries[0].at(5175).find(expected + "]"), std::string::npos);
    }
}

TEST(NetDataBounds, AFrameOfManyPacketsNearTheFrameLimitDecodesWhole)
{
    // About 393 KB: twelve packets of 32,767 absent links each.
    FrameBuilder frame;
    frame.frame(12);
    for (int i = 0; i < 12; ++i)
        frame.packet(5175, familyEventsWithAbsentLinks(32767));
    ASSERT_GT(frame.bytes.size(), 393000u);
    ASSERT_LT(frame.bytes.size(), 409600u);
    auto peakResidentKiB = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6));
        return 0L;
    };
    const long before = peakResidentKiB();
    DecodedFrame decoded = decodeFrame(frame.bytes);
    // A few bytes of memory per byte read: the texts (five bytes per absent
    // record) and the decoder's notes, not a record object per absent record.
    EXPECT_LT(peakResidentKiB() - before, 64L * 1024) << "KiB more at the peak";
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.entries.size(), 12u);
    EXPECT_TRUE(decoded.rest.empty());
}

} // namespace

// An answer whose JSON would pass the limit is refused whole, with one line
// naming it and the size, counted before any text is written; beside it the
// largest answer a game gets (about 20 MB of mails) comes through whole.
TEST(NetDataBounds, JsonAboveTheLimitIsRefusedAndALargeHonestAnswerIsWhole)
{
    LogCapture log;
    Bytes hostile = mailframes::hostileMailFrame();
    EXPECT_GT(hostile.size(), 59000000u);
    std::vector<NetData::Entry> entries;
    EXPECT_FALSE(NetData::getInstance()->initData(hostile, entries, "the answer to command 402"));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(log.contains("the answer to command 402 would be 664"));
    EXPECT_TRUE(log.contains("above the limit of " + std::to_string(NetData::kMaxJsonBytes) + " bytes; refused"));

    Bytes honest = mailframes::honestMailFrame();
    EXPECT_GT(honest.size(), 20000000u);
    EXPECT_TRUE(NetData::getInstance()->initData(honest, entries));
    ASSERT_EQ(entries.size(), 2u);
    const std::string& text = entries[0].at(mailframes::kMailList);
    EXPECT_EQ(text.compare(0, 30, "{\"mails\":[{\"combatReport\":null"), 0) << text.substr(0, 80);
    EXPECT_GT(text.size() + entries[1].at(mailframes::kMailList).size(), honest.size());
}
