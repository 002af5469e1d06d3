// Group-war, family, challenge, peak-arena, map, stone and gift messages
// (ids 5130 to 5279) with the records that only they carry.
#include "tests/game/messages/MessageCase.h"

namespace {

// A FamilyBattleLogToClient with empty strings and zero ids: 85 bytes.
FrameBuilder battleLog(int id)
{
    // Seven int64 take 56 bytes, four empty strings 8 (two length bytes each), five int32 20 and
    // the one uint8 1, which makes 85. Apart from id, only logType 1 and rank 2 are non-zero, and
    // they close the record, so a record read from a wrong offset shows in its last members.
    FrameBuilder b;
    b.i64(id)
        .i64(0)
        .i64(0)
        .i64(0)
        .i64(0)
        .str("")
        .str("")
        .i64(0)
        .i64(0)
        .str("")
        .str("")
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .u8(1)
        .i32(2);
    return b;
}

// Gives the text expected for battleLog(id) without a newline, so that it can stand inside a list.
// A field changed in battleLog() has to be changed here too.
std::string logJson(int id)
{
    // Members stand in byte order of their names, not in wire order. Capitals sort before small
    // letters, so leftWinCount comes before leftname. An int64 is written as a quoted string, an
    // int32 or uint8 as a plain number.
    return "{\"battleId\":\"0\",\"createTime\":\"0\",\"id\":\"" + std::to_string(id) +
           "\",\"leftFamily\":\"\",\"leftFamilyId\":\"0\",\"leftId\":\"0\",\"leftPercent\":0,\"leftWinCount\":0,"
           "\"leftname\":\"\",\"logType\":1,\"rank\":2,\"rightFamily\":\"\",\"rightFamilyId\":\"0\",\"rightId\":\"0\","
           "\"rightPercent\":0,\"rightWinCount\":0,\"rightname\":\"\"}";
}

TEST(GroupWarMessages, LogsReadOnlyThePresentEntries)
{
    // Checked before the logs are pasted in as raw bytes: with a wrong record size the comparison
    // below would fail without pointing at the helper.
    ASSERT_EQ(battleLog(1).bytes.size(), 85u);
    FrameBuilder b;
    // Page 3, a count of 3, then a presence byte per element: 1 with 85 bytes, 0 with nothing, 1
    // with 85 bytes, 176 in all. A decoder that read a body for the absent element would swallow
    // the third element's presence byte and most of its record.
    b.u8(3).i16(3).u8(1).raw(battleLog(1).bytes).u8(0).u8(1).raw(battleLog(3).bytes);
    // The page leads the body but ends the text because members are sorted. When the frame is
    // refused or bytes are left over, decodeOne() returns a marker such as <failed>, so this
    // comparison covers the length as well.
    EXPECT_EQ(decodeOne(5163, b), "{\"log\":[" + logJson(1) + ",null," + logJson(3) + "],\"page\":3}\n");
}

// Small ascending values show which wire position feeds which member: SFamilyDonate sends 1, 2, 3
// and gets id 1, level 2, exp 3. The 36 bytes named for MCellVO leave out its presence byte, so
// that body has 37. The skills byte 200 comes out as 200 - 256 = -56. In the last case replace has
// count -1 and becomes null just as a zero count does; the closing bytes 2, 0, 0 are two absent
// links and the absent second event.
GE_MESSAGE_CASES(
    FamilyGroupWarMessages,
    MessageCase{"SFamilyDonate: three int32", 5172, FrameBuilder().i32(1).i32(2).i32(3),
                "{\"exp\":3,\"id\":1,\"level\":2}\n"},
    MessageCase{"SFamilyExit: a uint8 then an int64", 5157, FrameBuilder().u8(1).i64(-9),
                "{\"memberId\":\"-9\",\"type\":1}\n"},
    MessageCase{"SHoldMilitary: an absent reward leaves score next", 5145, FrameBuilder().u8(1).u8(0).i32(5).u8(0),
                "{\"cell\":null,\"rewardData\":null,\"score\":5,\"state\":1}\n"},
    MessageCase{"SHeroQualityUp: deleteIds before items", 5169,
                FrameBuilder().u8(0).i16(2).i64(1).i64(-2).i16(1).u8(1).i32(4).i32(5).i32(6),
                "{\"deleteIds\":[\"1\",\"-2\"],\"hero\":null,\"items\":[{\"count\":5,\"itemId\":4,\"life\":6}]}\n"},
    MessageCase{"SSkillsChange: list bytes are signed", 5152, FrameBuilder().i16(2).u8(5).u8(200),
                "{\"skills\":[5,-56]}\n"},
    MessageCase{"MCellVO with an empty name: 36 bytes", 5253,
                FrameBuilder().u8(1).i16(1).i16(2).str("").i16(3).i64(4).i64(5).i32(6).i64(7),
                "{\"cell\":{\"holdTime\":\"5\",\"level\":3,\"load0\":\"7\",\"name\":\"\",\"ownerTime\":\"4\","
                "\"productBase\":6,\"x\":1,\"y\":2}}\n"},
    MessageCase{
        "FamilyEventData: string lists and an absent link", 5175,
        FrameBuilder().i32(1).i16(1).u8(1).i32(7).str("t").i16(2).str("a").str("b").i16(0).i16(1).u8(0),
        "{\"events\":[{\"eventId\":7,\"links\":[null],\"replace\":null,\"style\":[\"a\",\"b\"],\"time\":\"t\"}],"
        "\"totalPage\":1}\n"},
    MessageCase{
        "a link behind byte 2 is absent; after the last link comes the next event", 5175,
        FrameBuilder().i32(1).i16(2).u8(1).i32(7).str("").i16(0).i16(-1).i16(2).u8(2).u8(0).u8(0),
        "{\"events\":[{\"eventId\":7,\"links\":[null,null],\"replace\":null,\"style\":null,\"time\":\"\"},null],"
        "\"totalPage\":1}\n"});

// A uint8 is signed in a list but not as a scalar: 0xC8 gives -56 in copystates and 200 in state.
// An absent path takes just its zero byte, so the next eight bytes in SGarrisonHit are remPath.
// The 3 that ends the logs case makes that element null, and no body follows it. In
// PeakArenaToClient the first of the three zero counts is groups, inside the record; the other two
// belong to the message, and newlogCount 5 comes after them.
GE_MESSAGE_CASES(
    ChallengeArenaMessages,
    MessageCase{"copystates bytes are signed", 5206, FrameBuilder().i16(1).u8(0xC8), "{\"copystates\":[-56]}\n"},
    MessageCase{"a scalar uint8 is not", 5181, FrameBuilder().u8(0xC8), "{\"state\":200}\n"},
    MessageCase{"SPeakStateChange: 6 bytes", 5215, FrameBuilder().u8(1).u8(2).i32(-3),
                "{\"arenaIndex\":1,\"round\":2,\"time\":-3}\n"},
    MessageCase{"SGarrisonHit: an absent path leaves remPath next", 5198,
                FrameBuilder().u8(0).i64(1).u8(1).u8(0).str("x").i64(2),
                "{\"garr\":{\"data\":null,\"targetName\":\"x\"},\"path\":null,\"remGarr\":\"2\",\"remPath\":\"1\"}\n"},
    MessageCase{"ChallengeGuajiInfo without reward: 10 bytes", 5191,
                FrameBuilder().i16(1).u8(1).i32(1).u8(0).i32(2).u8(3).u8(0),
                "{\"data\":null,\"datas\":[{\"buff\":2,\"end\":3,\"portId\":1,\"reward\":null}]}\n"},
    MessageCase{
        "ChallengePortDataToClient: logs behind 1 and 3", 5192,
        FrameBuilder().u8(1).i64(1).i32(2).i16(2).u8(1).str("n").i32(3).i64(4).i64(5).u8(3),
        "{\"data\":{\"id\":\"1\",\"logs\":[{\"battleId\":\"5\",\"level\":3,\"name\":\"n\",\"time\":\"4\"},null],"
        "\"portId\":2}}\n"},
    MessageCase{
        "ArenaLog: no log, a full report", 5210,
        FrameBuilder()
            .i16(1)
            .u8(1)
            .u8(0)
            .u8(1)
            .u8(0)
            .u8(1)
            .str("r")
            .i16(2)
            .i64(3)
            .str("f")
            .i32(4)
            .i32(5)
            .i16(1)
            .u8(1)
            .i32(6)
            .i32(7)
            .i32(8)
            .i16(0)
            .u8(1)
            .str("")
            .i64(9)
            .i64(-9)
            .i64(10)
            .i64(11)
            .i16(0)
            .u8(1)
            .i16(0),
        "{\"logs\":[{\"log\":null,\"report\":{\"battleId\":\"10\",\"endflag\":1,\"first\":1,\"left\":[{"
        "\"army\":6,\"count\":7,\"hp\":8}],\"leftFighter\":null,\"leftHero\":4,\"leftScoreChange\":\"9\","
        "\"place\":\"\",\"res\":null,\"right\":null,\"rightFighter\":{\"family\":\"f\",\"id\":\"3\",\"level\":2,"
        "\"name\":\"r\"},\"rightHero\":5,\"rightScoreChange\":\"-9\",\"time\":\"11\"}}],\"worldlogs\":null}\n"},
    MessageCase{
        "PeakArenaDataToClient: four int32, a uint8, an int64 in a row", 5216,
        FrameBuilder()
            .i16(1)
            .u8(1)
            .i64(1)
            .str("")
            .i32(2)
            .i32(3)
            .i32(4)
            .i32(5)
            .u8(6)
            .i64(7)
            .i16(0)
            .i16(1)
            .i32(-1)
            .i16(1)
            .i64(8),
        "{\"peakDatas\":[{\"arenaIndex\":4,\"battles\":[\"8\"],\"fs\":[-1],\"head\":2,\"id\":\"1\",\"name\":\"\","
        "\"peakRank\":5,\"power\":\"7\",\"rank\":3,\"rewardState\":6,\"wins\":null}]}\n"},
    MessageCase{"PeakArenaToClient with no groups", 5209,
                FrameBuilder().u8(1).i64(1).i64(2).i32(3).i32(4).i16(0).i16(0).i16(0).i32(5).i32(6),
                "{\"bets\":null,\"newlogCount\":5,\"nextDay\":6,\"peakArena\":{\"arenaIndex\":3,\"groups\":null,"
                "\"id\":\"1\",\"round\":4,\"startTime\":\"2\"},\"peakDatas\":null}\n"});

// Elements of addi are int32 values divided by 10000, so 15000 gives 1.5. The name in
// SFamilyGetAids has length 3 and all three bytes must be consumed although the text stops after
// "a"; otherwise aidType would not be read from the 3 that follows. In SFullGifts the bonus count
// -1 gives null and the next four bytes are endTime 5; taken as unsigned it would be 65535
// elements, far more than the body holds. The 27 bytes of InviteInfo leave out its presence byte.
GE_MESSAGE_CASES(
    MapStoneGiftMessages,
    MessageCase{"SFamilyDonateTip: 12 bytes", 5246, FrameBuilder().i32(1).i32(-2).i32(3),
                "{\"changeExp\":-2,\"changeIpoint\":3,\"sciencdId\":1}\n"},
    MessageCase{"SFamilyInviteApply: 9 bytes", 5268, FrameBuilder().i64(5).u8(6),
                "{\"errorCode\":6,\"familyId\":\"5\"}\n"},
    MessageCase{"SSpeedUpBuild: 14 bytes", 5277, FrameBuilder().i64(1).i32(2).i16(3),
                "{\"pos\":3,\"tId\":\"1\",\"time\":2}\n"},
    MessageCase{"SPickUpAnnexes without reward: 17 bytes", 5227, FrameBuilder().i64(1).i64(2).u8(0),
                "{\"getTime\":\"2\",\"id\":\"1\",\"reward\":null}\n"},
    MessageCase{"SGetMapDataSingle: absent data, then the presence byte of exts", 5236,
                FrameBuilder()
                    .i16(1)
                    .i16(2)
                    .u8(0)
                    .u8(1)
                    .i16(3)
                    .i16(4)
                    .i64(5)
                    .str("")
                    .i64(6)
                    .i64(7)
                    .i64(8)
                    .str("")
                    .i32(9)
                    .str("")
                    .i32(10)
                    .u8(11)
                    .u8(1),
                "{\"data\":null,\"exts\":{\"familyName\":\"\",\"fanrong\":\"6\",\"head\":10,\"junxian\":11,"
                "\"maxFanrong\":\"7\",\"playerId\":\"5\",\"playerName\":\"\",\"power\":\"8\",\"protectTime\":9,"
                "\"relicMaker\":\"\",\"sex\":1,\"x\":3,\"y\":4},\"x\":1,\"y\":2}\n"},
    MessageCase{"a bagCounts element behind byte 2 has no bytes", 5260, FrameBuilder().i16(2).u8(2).u8(1).i32(1).i32(2),
                "{\"bagCounts\":[null,{\"count\":2,\"id\":1}]}\n"},
    MessageCase{"fixed-point addi", 5259, FrameBuilder().u8(1).i16(2).i32(15000).i32(-5000).u8(2).i32(3).i16(0),
                "{\"addi\":[1.5,-0.5],\"bagCounts\":null,\"slotId\":2,\"stoneId\":3,\"teamIndex\":1}\n"},
    MessageCase{"SFamilyGetAids: adds, rems, upds; a name cut at its zero byte", 5273,
                FrameBuilder()
                    .i16(1)
                    .u8(1)
                    .i64(1)
                    .i64(2)
                    .i16(3)
                    .u8('a')
                    .u8(0)
                    .u8('b')
                    .u8(3)
                    .i32(4)
                    .i32(5)
                    .i32(6)
                    .i16(2)
                    .i64(7)
                    .i64(-8)
                    .i16(1)
                    .u8(0),
                "{\"adds\":[{\"aidSign\":4,\"aidType\":3,\"askPlayerId\":\"2\",\"askPlayerName\":\"a\",\"count\":5,"
                "\"head\":6,\"id\":\"1\"}],\"rems\":[\"7\",\"-8\"],\"upds\":[null]}\n"},
    MessageCase{"SFullGifts: a negative bonus count reads no element", 5275,
                FrameBuilder()
                    .u8(1)
                    .i64(2)
                    .i16(2)
                    .u8(1)
                    .i64(3)
                    .u8(4)
                    .i16(-1)
                    .i32(5)
                    .u8(1)
                    .i64(6)
                    .u8(7)
                    .i16(1)
                    .i32(8)
                    .i32(9)
                    .i64(10),
                "{\"addInfo\":[{\"bonus\":null,\"endTime\":5,\"id\":\"3\",\"type\":4},{\"bonus\":[8],\"endTime\":9,"
                "\"id\":\"6\",\"type\":7}],\"exp\":\"2\",\"level\":1,\"rmvGiftId\":\"10\"}\n"},
    MessageCase{
        "InviteInfo with an empty name: 27 bytes", 5267, FrameBuilder().u8(1).i64(1).i64(2).str("").u8(200).i64(3),
        "{\"inviteInfo\":{\"familyId\":\"2\",\"level\":200,\"name\":\"\",\"playerId\":\"1\",\"power\":\"3\"}}\n"});

} // namespace
