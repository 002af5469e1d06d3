// Session messages, the initial data with the player records, and the battle
// result: hand-built bodies and the exact JSON the scripts receive.
#include "game/net/HttpPacketCodec.h"
#include "tests/game/messages/DecodeHelpers.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(SessionMessages, SmallMessagesKeepTheirWidthsAndSigns)
{
    EXPECT_EQ(decodeOne(4996, FrameBuilder().u8(200)), "{\"state\":200}\n");
    EXPECT_EQ(decodeOne(4998, FrameBuilder().i32(-7)), "{\"cmdcode\":-7}\n");
    EXPECT_EQ(decodeOne(4999, FrameBuilder().u8(1).i32(2147483647)), "{\"serverTime\":2147483647,\"state\":1}\n");
    // The error code FF FE keeps its sign.
    EXPECT_EQ(decodeOne(5000, FrameBuilder().u8(0xFF).u8(0xFE).str("bad")), "{\"errorCode\":-2,\"value\":\"bad\"}\n");
}

TEST(SessionMessages, LoginResultHandsTheSessionValueAndKeyToTheCodec)
{
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    // No player (presence 0): "uniqu" and "encode" still follow.
    FrameBuilder login;
    login.str("bob").u8(0).i64(0x0102030405060708).i16(3).u8(9).u8(200).u8(7);
    EXPECT_EQ(decodeOne(5001, login),
              "{\"encode\":[9,-56,7],\"player\":null,\"uniqu\":\"72623859790382856\",\"username\":\"bob\"}\n");
    EXPECT_EQ(codec->sessionValue(), 0x0102030405060708u);
    EXPECT_EQ(codec->keyBytes(), (std::vector<unsigned char>{9, 200, 7}));

    // A second login replaces both; an empty "encode" leaves no key bytes.
    EXPECT_EQ(decodeOne(5001, FrameBuilder().str("").u8(0).i64(77).i16(0)),
              "{\"encode\":null,\"player\":null,\"uniqu\":\"77\",\"username\":\"\"}\n");
    EXPECT_EQ(codec->sessionValue(), 77u);
    EXPECT_TRUE(codec->keyBytes().empty());
}

TEST(SessionMessages, LoginResultTakesEffectEvenWhenALaterPacketFails)
{
    FrameBuilder frame;
    frame.frame(2).packet(5001, body(FrameBuilder().str("a").u8(0).i64(4242).i16(1).u8(3))).packet(4999, {1});
    DecodedFrame decoded = decodeFrame(frame.bytes);
    EXPECT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(HttpPacketCodec::getInstance()->sessionValue(), 4242u);
    EXPECT_EQ(HttpPacketCodec::getInstance()->keyBytes(), (std::vector<unsigned char>{3}));
}

TEST(SessionMessages, ABrokenLoginResultChangesNothing)
{
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    decodeOne(5001, FrameBuilder().str("").u8(0).i64(55).i16(0));
    // The body ends inside "encode": the packet fails and the codec keeps 55.
    EXPECT_EQ(decodeOne(5001, FrameBuilder().str("").u8(0).i64(66).i16(2).u8(1)), "<failed>");
    EXPECT_EQ(codec->sessionValue(), 55u);
}

TEST(InitialData, AbsentRecordsAreNullAndTheNextFieldFollowsTheirPresenceByte)
{
    FrameBuilder b;
    b.u8(1)
        .u8(0)
        .u8(0)
        .u8(0) // vipOpen, activityOpen, no player, no copy
        .i16(-3)
        .i16(4)
        .i32(100)
        .i32(50) // x, y, serverTime, createTime
        .i16(1)
        .i64(9) // resource
        .i16(0)
        .i16(0)
        .i16(0) // equips, teamEquips, parts
        .i16(1)
        .u8(1)
        .i16(2)
        .i32(15000)
        .i32(-2500)
        .i16(0) // armyParts: one, addi 1.5 and -0.25
        .i16(0)
        .i16(0)
        .i16(0)
        .u8(0)
        .i16(0) // extractTimes, extractCounts, tasks, no actives, achieveStates
        .i64(12345678901)
        .i32(5)
        .i32(6)
        .i32(7) // power, maxLeader, recoverTime, maxFanrong
        .i16(1)
        .i16(-1)
        .u8(0)
        .i16(0)
        .i16(0)
        .i16(0) // propertyValues, no taskSetting, armySlots, levels, states
        .i64(0)
        .i64(-1) // jungong, dayJungong
        .u8(0) // no family: the next byte is heroLotteryCount's presence
        .u8(3)
        .i32(1)
        .i32(2) // heroLotteryCount, present for any non-zero byte
        .i16(0)
        .i16(0)
        .u8(0)
        .str("")
        .i16(0)
        .str("s");
    EXPECT_EQ(
        decodeOne(4997, b),
        "{\"achieveStates\":null,\"actives\":null,\"activities\":null,\"activityOpen\":0,\"arenaName\":\"\","
        "\"armyParts\":[{\"addi\":[1.5,-0.25],\"parts\":null}],\"armySlots\":null,\"copy\":null,\"createTime\":50,"
        "\"dayJungong\":\"-1\",\"equips\":null,\"extractCounts\":null,\"extractTimes\":null,\"family\":null,"
        "\"guide\":null,\"heroLotteryCount\":{\"count1\":1,\"count2\":2},\"heros\":null,\"jungong\":\"0\","
        "\"jungongProps\":null,\"jungongScienceLevels\":null,\"jungongScienceStates\":null,\"maxFanrong\":7,"
        "\"maxLeader\":5,\"parts\":null,\"player\":null,\"power\":\"12345678901\",\"propertyValues\":[-1],"
        "\"recoverTime\":6,\"resource\":[\"9\"],\"serverTime\":100,\"shopData\":\"s\",\"taskSetting\":null,"
        "\"tasks\":null,\"teamEquips\":null,\"vipOpen\":1,\"x\":-3,\"y\":4}\n");
}

TEST(InitialData, FamilyMembersKeepAbsentEntriesInPlace)
{
    FrameBuilder member; // MemberDataToClient, its lists empty
    member.i64(5)
        .str("m")
        .i32(1)
        .u8(1)
        .i64(9)
        .i32(2)
        .i64(3)
        .i32(4)
        .i32(5)
        .u8(6)
        .i16(0)
        .i16(0)
        .i16(0)
        .i16(0)
        .i32(7)
        .i16(0)
        .i16(0)
        .i16(0)
        .i64(8)
        .i16(0)
        .i32(10)
        .i64(11)
        .i16(0)
        .i16(0);
    FrameBuilder b; // SFamilyCreate: a FamilyInfo without its data, two members, the first absent
    b.u8(1).u8(0).i32(3).str("L").str("F").i16(2).u8(0).u8(1).u8(1).raw(member.bytes).i32(1).i32(2).i32(1).i32(0);
    EXPECT_EQ(decodeOne(5120, b),
              "{\"family\":{\"data\":null,\"fnumber\":\"F\",\"gemShopTime\":0,\"leaderName\":\"L\",\"members\":[null,"
              "{\"data\":{\"active\":7,\"activeCount\":null,\"aidIds\":null,\"aidTimes\":null,\"buys\":null,"
              "\"contr\":\"3\",\"contrWeek\":4,\"contrWeekDonate\":5,\"copyNumber\":6,\"donates\":null,"
              "\"familyId\":\"9\",\"head\":1,\"hunzhanTeam\":null,\"id\":\"5\",\"joinTime\":10,\"level\":2,"
              "\"loadRealRes\":null,\"loadRes\":null,\"logoutTime\":\"11\",\"name\":\"m\",\"power\":\"8\","
              "\"rewardPorts\":null,\"scienceDonates\":null,\"sex\":1},\"online\":1,\"x\":1,\"y\":2}],\"rank\":3}}\n");
}

TEST(BattleResult, AnAbsentResultLeavesThePortIdNext)
{
    FrameBuilder b;
    b.u8(0).i32(7).i32(3).i16(2).i32(1).i32(2).i32(4).u8(0).i16(0);
    EXPECT_EQ(
        decodeOne(5002, b),
        "{\"bonus\":null,\"brokenArmys\":null,\"hero\":4,\"portId\":7,\"result\":null,\"star\":3,\"team\":[1,2]}\n");
}

TEST(BattleResult, TeamsRoundsAndArmiesFollowTheirOwnPresenceRules)
{
    FrameBuilder b; // SPlayBack with a BattleResult
    b.u8(1)
        .u8(1)
        .str("A")
        .i64(1)
        .i32(2)
        .i16(1)
        .u8(1)
        .i32(3)
        .i32(4)
        .i32(5)
        .i32(6) // left, one army
        .u8(1)
        .str("B")
        .i64(2)
        .i32(3)
        .i16(0)
        .i32(7) // right, no armies
        .u8(0) // no endLeft
        .u8(5)
        .str("C")
        .i64(3)
        .i32(4)
        .i16(1)
        .u8(0)
        .i32(8) // endRight: byte 5 is present
        .i16(1)
        .u8(1)
        .i32(1)
        .i16(0) // one round, no fights
        .u8(1)
        .str("p")
        .i16(0)
        .i16(1)
        .i32(9)
        .i64(-5)
        .i64(5);
    EXPECT_EQ(
        decodeOne(5205, b),
        "{\"result\":{\"endLeft\":null,\"endRight\":{\"armys\":[null],\"hore\":8,\"id\":\"3\",\"level\":4,"
        "\"name\":\"C\"},\"endflag\":1,\"left\":{\"armys\":[{\"army\":3,\"count\":4,\"hp\":5}],\"hore\":6,"
        "\"id\":\"1\",\"level\":2,\"name\":\"A\"},\"leftEndData\":null,\"leftPowerChange\":\"-5\",\"place\":\"p\","
        "\"right\":{\"armys\":null,\"hore\":7,\"id\":\"2\",\"level\":3,\"name\":\"B\"},\"rightEndData\":[9],"
        "\"rightPowerChange\":\"5\",\"rounds\":[{\"fights\":null,\"round\":1}]}}\n");
}

} // namespace
