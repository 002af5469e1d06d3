// Mail, chat, social, city, army, world-map, arena, task and daily-task
// messages (ids 5005 to 5129).
#include "tests/game/messages/MessageCase.h"

namespace {

// Checks the size of a record built by hand, then decodes a chat message that carries it in a
// list. The nesting is three deep: the message holds msg, msg holds links, and the one link holds
// ten absent records.
TEST(MessageBodies, SizesOfSmallAndEmptyBodies)
{
    // LinkData with its ten records absent: four int32 and ten presence bytes.
    FrameBuilder link;
    // The absent records stand between the numbers, not after them: one before portId 2, three
    // before itemId 3 and six after itemCount 4. Each costs one zero byte, so a decoder that
    // skipped or added one would read the following int32 shifted by a byte, and 2 or 3 would come
    // out as another value.
    link.i32(1).u8(0).i32(2).u8(0).u8(0).u8(0).i32(3).i32(4).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    // Four int32 make 16 bytes and the ten presence bytes bring it to 26. The link's own presence
    // byte is not part of this; the body below adds it before raw().
    EXPECT_EQ(link.bytes.size(), 26u);
    // The first 1 is the presence byte of msg, followed by serial 1, time 2, channel 3 and sender
    // "s". The two int16 are sendervip -1 and senderjunxian 2, then come the text "hi" and
    // sendhead 4. After the count of one link, its presence byte and its 26 bytes, the last two
    // bytes are isVoice 0, still inside msg, and type 9, which belongs to the message. In the text
    // the names are sorted, so type lands after the whole of msg.
    EXPECT_EQ(
        decodeOne(5007, FrameBuilder()
                            .u8(1)
                            .i32(1)
                            .i32(2)
                            .u8(3)
                            .str("s")
                            .i16(-1)
                            .i16(2)
                            .str("hi")
                            .i32(4)
                            .i16(1)
                            .u8(1)
                            .raw(link.bytes)
                            .u8(0)
                            .u8(9)),
        "{\"msg\":{\"channel\":3,\"isVoice\":0,\"links\":[{\"army\":null,\"equip\":null,\"hero\":null,"
        "\"itemCount\":4,\"itemId\":3,\"linkType\":1,\"pInfo\":null,\"part\":null,\"portId\":2,\"xy\":null,"
        "\"zhanbao\":null,\"zhanbaoarena\":null,\"zhanbaopeakarena\":null,\"zhencha\":null}],\"msg\":\"hi\","
        "\"sender\":\"s\",\"senderjunxian\":2,\"sendervip\":-1,\"sendhead\":4,\"serial\":1,\"time\":2},\"type\":9}\n");
}

// Bodies of zeros show how little an empty field takes: two bytes for a list, one for a record, so
// five empty lists are 10 bytes and SMarch with four absent records is 4 + 4 * 8 = 36. MailData's
// 6 bytes include its own presence byte: 1, then three absent records, the two-byte gift count and
// a fourth absent record. The value 70000 needs the full int32; cut to 16 bits it would come out
// as 70000 - 65536 = 4464. The extreme values in SSpeedUp and SupgradeComplete check sign and
// width at both ends of the range.
GE_MESSAGE_CASES(
    MailSocialCityMessages,
    MessageCase{"MailData with four absent records and no gift: 6 bytes", 5006,
                FrameBuilder().u8(1).u8(0).u8(0).u8(0).i16(0).u8(0),
                "{\"mail\":{\"combatReport\":null,\"fightPoint\":null,\"gift\":null,\"mail\":null,\"report\":null}}\n"},
    MessageCase{"SGetRelations with five empty lists: 10 bytes", 5044, FrameBuilder().zeros(10),
                "{\"blacks\":null,\"contacts\":null,\"enemys\":null,\"favorite\":null,\"friends\":null}\n"},
    MessageCase{"SBuySchedlue: 1 byte", 5027, FrameBuilder().u8(255), "{\"maxSchedule\":255}\n"},
    MessageCase{"SupgradeComplete: two int16", 5013, FrameBuilder().i16(-32768).i16(32767),
                "{\"level\":32767,\"pos\":-32768}\n"},
    MessageCase{"SBuild: three int16", 5012, FrameBuilder().i16(1).i16(2).i16(3),
                "{\"build\":1,\"level\":3,\"pos\":2}\n"},
    MessageCase{"SSpeedUp: the int64 before the int32", 5011, FrameBuilder().i64(INT64_MAX).i32(INT32_MIN),
                "{\"tId\":\"9223372036854775807\",\"time\":-2147483648}\n"},
    MessageCase{"SScheduleResult with five empty lists", 5018, FrameBuilder().zeros(10),
                "{\"armyScheduleTasks\":null,\"buildScheduleTasks\":null,\"itemMakeScheduleTasks\":null,"
                "\"scienceScheduleTasks\":null,\"transformScheduleTasks\":null}\n"},
    MessageCase{"SExtract without bonusDatas: lotteryId follows the zero byte", 5025,
                FrameBuilder().u8(0).i32(5).i16(0).i16(0).u8(1).i32(2).i16(0),
                "{\"bonusDatas\":null,\"count\":2,\"currency\":null,\"free\":1,\"items\":null,\"lotteryId\":5,"
                "\"showBonus\":null}\n"},
    MessageCase{"SMarch with four absent records: 36 bytes", 5029,
                FrameBuilder().u8(0).i64(1).u8(0).i64(2).u8(0).i64(3).u8(0).i64(-4),
                "{\"coll\":null,\"garr\":null,\"mcoll\":null,\"path0\":null,\"remColl\":\"2\",\"remGarr\":\"-4\","
                "\"remMcoll\":\"3\",\"remPath\":\"1\"}\n"},
    MessageCase{"MilitaryCellToClient carries x = 70000 in four bytes", 5029,
                FrameBuilder()
                    .u8(0)
                    .i64(0)
                    .u8(0)
                    .i64(0)
                    .u8(1)
                    .i64(1)
                    .i32(70000)
                    .i32(-1)
                    .u8(2)
                    .i16(3)
                    .i64(4)
                    .str("o")
                    .i16(5)
                    .i16(0)
                    .i16(0)
                    .i32(6)
                    .i64(7)
                    .i64(8)
                    .i32(9)
                    .i32(10)
                    .i64(11)
                    .i64(0)
                    .u8(0)
                    .i64(0),
                "{\"coll\":null,\"garr\":null,\"mcoll\":{\"armys\":null,\"counts\":null,\"hero\":6,\"holdTime\":\"8\","
                "\"id\":\"1\",\"level\":3,\"load0\":\"11\",\"nextJobTime\":9,\"owner\":\"4\",\"ownerLevel\":5,"
                "\"ownerName\":\"o\",\"ownerTime\":\"7\",\"productBase\":10,\"type\":2,\"x\":70000,\"y\":-1},"
                "\"path0\":null,\"remColl\":\"0\",\"remGarr\":\"0\",\"remMcoll\":\"0\",\"remPath\":\"0\"}\n"},
    MessageCase{"GarrisonInfo without data still carries targetName", 5035,
                FrameBuilder().i16(0).i16(0).i16(0).i16(1).u8(1).u8(0).str("t"),
                "{\"colls\":null,\"garrs\":[{\"data\":null,\"targetName\":\"t\"}],\"mcolls\":null,\"paths\":null}\n"});

// Presence byte 2 means different things by place: before an embedded record it reads the record,
// before a list element it marks the element null with no bytes behind it. SRankList shows both in
// one body: the leading 2 reads mydata with id 1, while the 2 after the count of datas gives null,
// and the 1 behind it starts the element with id 2. Treating the two alike would shift the fields
// that follow. In SGroupWarSignUp the first zero count is the message's own armys; the member has
// its own armys, and hero 5 lies between its empty team and that list.
GE_MESSAGE_CASES(
    ArenaTaskDailyMessages,
    MessageCase{"presence 2 reads the arena data; a props element with 2 is absent", 5051,
                FrameBuilder()
                    .u8(2)
                    .i64(1)
                    .str("n")
                    .i16(1)
                    .i32(2)
                    .i16(1)
                    .u8(2)
                    .i32(3)
                    .i32(4)
                    .i32(5)
                    .i32(6)
                    .i32(7)
                    .i64(8)
                    .u8(9)
                    .i32(10)
                    .u8(11)
                    .i32(12)
                    .i32(13)
                    .i32(14)
                    .i32(15)
                    .i64(16)
                    .i16(0)
                    .i32(17)
                    .i32(18),
                "{\"arenaData\":{\"challengeCountBuy\":9,\"dailyWin\":13,\"dailyWinPull\":14,\"head\":5,\"hero\":3,"
                "\"id\":\"1\",\"name\":\"n\",\"power\":\"16\",\"props\":[null],\"rank\":4,\"rankLast\":6,\"rankMax\":7,"
                "\"rankReward\":10,\"rankRewardState\":11,\"team\":[2],\"time\":\"8\",\"winCount\":15,"
                "\"winningStreak\":12},\"cd\":17,\"newlogCount\":18,\"rankInfos\":null}\n"},
    MessageCase{
        "SEnhancePart: no addi, items present then absent", 5058,
        FrameBuilder().u8(1).u8(2).i64(3).i16(4).i16(0).i16(2).u8(1).i32(1).i32(2).i32(3).u8(0),
        "{\"addi\":null,\"armyType\":2,\"enhanceLevel\":4,\"items\":[{\"count\":2,\"itemId\":1,\"life\":3},null],"
        "\"partId\":\"3\",\"suc\":1}\n"},
    MessageCase{"SRankList: byte 2 reads mydata but marks a datas element absent", 5097,
                FrameBuilder()
                    .u8(2)
                    .i64(1)
                    .u8(2)
                    .str("a")
                    .str("")
                    .str("c")
                    .i16(2)
                    .u8(2)
                    .u8(1)
                    .i64(2)
                    .u8(3)
                    .str("")
                    .str("")
                    .str("")
                    .u8(250),
                "{\"datas\":[null,{\"id\":\"2\",\"pro1\":\"\",\"pro2\":\"\",\"pro3\":\"\",\"type\":3}],\"mydata\":{"
                "\"id\":\"1\",\"pro1\":\"a\",\"pro2\":\"\",\"pro3\":\"c\",\"type\":2},\"totalPage\":250}\n"},
    MessageCase{"SSubmitDailyTask: byte 2 before dailyTask reads it", 5127,
                FrameBuilder().u8(0).u8(1).u8(2).u8(2).i32(3).u8(4).u8(5).i16(-6).u8(7),
                "{\"dailyTask\":{\"star\":4,\"state\":-6,\"tIndex\":7,\"takeState\":5,\"templateId\":3},\"data\":null,"
                "\"finishCount\":2,\"index\":1}\n"},
    MessageCase{"SFlushDailyTask: an element behind byte 2 is null and takes no bytes", 5126,
                FrameBuilder().i16(2).u8(2).u8(1).i32(1).u8(2).u8(3).i16(4).u8(5),
                "{\"dailyTasks\":[null,{\"star\":2,\"state\":4,\"tIndex\":5,\"takeState\":3,\"templateId\":1}]}\n"},
    MessageCase{"SGroupWarSignUp: empty team, armys and counts keep their counts, hero between", 5129,
                FrameBuilder()
                    .i16(0)
                    .u8(1)
                    .i64(1)
                    .i64(2)
                    .str("n")
                    .i32(3)
                    .i64(4)
                    .i16(0)
                    .i32(5)
                    .i16(0)
                    .i16(0)
                    .i32(6)
                    .i64(7)
                    .i32(8)
                    .i32(9)
                    .u8(1)
                    .i16(0),
                "{\"armys\":null,\"member\":{\"applyTime\":\"4\",\"armys\":null,\"counts\":null,\"familyId\":\"2\","
                "\"hero\":5,\"id\":\"1\",\"level\":3,\"maxHp\":8,\"name\":\"n\",\"power\":\"7\",\"props\":null,"
                "\"pulled\":1,\"rank\":9,\"team\":null,\"winCount\":6}}\n"});

} // namespace
