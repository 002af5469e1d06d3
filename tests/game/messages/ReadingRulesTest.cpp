// How single values come off the wire and show in the JSON text.
#include "tests/game/messages/MessageCase.h"

#include <algorithm>

namespace {

// The expected text lists keys alphabetically, not in wire order: 5091 sends power first, yet
// changePower leads. In the fixed-point case each int32 is divided by 10000 and held as a 32-bit
// float, so 12345 gives 1.2345 with the float's rounding error visible once widened, while 15000
// gives exactly 1.5.
GE_MESSAGE_CASES(
    ValueForms,
    MessageCase{"a string ends at its first zero byte, all its bytes consumed", 5232,
                FrameBuilder().i16(3).u8(0x61).u8(0).u8(0x62).u8(7).str("h"),
                "{\"header\":\"h\",\"notice\":\"a\",\"noticeType\":7}\n"},
    MessageCase{"string bytes pass as they are, quotes escaped", 5248, FrameBuilder().str("\xC4\xE3\"x"),
                "{\"name\":\"\xC4\xE3\\\"x\"}\n"},
    MessageCase{"int16 ff ff", 5096, FrameBuilder().u8(0xFF).u8(0xFF), "{\"pos\":-1}\n"},
    MessageCase{"int64 extremes as decimal strings", 5091, FrameBuilder().i64(INT64_MIN).i64(INT64_MAX),
                "{\"changePower\":\"9223372036854775807\",\"power\":\"-9223372036854775808\"}\n"},
    MessageCase{"fixed-point elements as 32-bit floats widened", 5057,
                FrameBuilder().u8(0).i64(0).i64(0).i16(4).i32(12345).i32(1).i32(-2500).i32(15000),
                "{\"addi\":[1.2345000505447388,9.9999997473787516e-05,-0.25,1.5],\"armyType\":0,\"changeId\":\"0\","
                "\"partId\":\"0\"}\n"},
    MessageCase{"list counts of 0 and -1 take only their two bytes", 5100, FrameBuilder().i16(0).i16(-1),
                "{\"form\":null,\"heros\":null}\n"},
    MessageCase{"int16 list elements keep their sign", 5112, FrameBuilder().i16(2).i16(-32768).i16(7),
                "{\"propertyValues\":[-32768,7]}\n"});

TEST(ValueForms, EveryInt64FieldLogsItsTextButListElementsDoNot)
{
    LogCapture log;
    EXPECT_EQ(decodeOne(5065, FrameBuilder().i64(-1)), "{\"id\":\"-1\"}\n");
    // One named copy supplies both iterators, and the count compares whole lines, so the logged
    // text must match exactly and appear once.
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ConvertValue_convertChar:-1"), 1);

    // Without this the line logged for 5065 would remain and fail the loop below. The value -1 is
    // sent again, so only its place in a list differs.
    log.clear();
    EXPECT_EQ(decodeOne(5053, FrameBuilder().i16(2).i64(-1).i64(3)), "{\"allRes\":[\"-1\",\"3\"]}\n");
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("ConvertValue_convertChar"), std::string::npos) << line;
}

} // namespace
