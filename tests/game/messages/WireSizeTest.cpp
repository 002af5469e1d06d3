// Fixed wire sizes stated for messages and records, checked independently of
// the catalogue tables: a body of exactly that many bytes (zeros: empty
// strings and lists, absent nested records) is read to its end, and one byte
// less does not suffice. A wrong width or a missing field in a table entry
// shows here.
#include "tests/game/messages/DecodeHelpers.h"

#include <ostream>

namespace {

using Bytes = std::vector<unsigned char>;

struct SizeCase {
    const char* what;
    int id;
    Bytes prefix; // what leads to the record: list counts, presence bytes, earlier fields
    size_t zeros; // the record's fixed size plus whatever zero fields follow it
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c)
{
    return out << c.what;
}

class WireSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WireSize, IsReadExactly)
{
    const SizeCase& c = GetParam();
    FrameBuilder exact;
    exact.raw(c.prefix).zeros(c.zeros);
    EXPECT_NE(decodeOne(c.id, exact).front(), '<') << decodeOne(c.id, exact);
    FrameBuilder shorter;
    shorter.raw(c.prefix).zeros(c.zeros - 1);
    EXPECT_EQ(decodeOne(c.id, shorter), "<failed>");
}

const Bytes kOnePresent = {0, 1, 1}; // a list of one element, present

INSTANTIATE_TEST_SUITE_P(
    Messages, WireSize,
    ::testing::Values(SizeCase{"SBuySchedlue 1", 5027, {}, 1}, SizeCase{"SupgradeComplete 4", 5013, {}, 4},
                      SizeCase{"SBuild 6", 5012, {}, 6}, SizeCase{"SSpeedUp 12", 5011, {}, 12},
                      SizeCase{"SScheduleResult 10", 5018, {}, 10}, SizeCase{"SGetRelations 10", 5044, {}, 10},
                      SizeCase{"SMarch 36", 5029, {}, 36}, SizeCase{"SFamilyExit 9", 5157, {}, 9},
                      SizeCase{"SFamilyDonate 12", 5172, {}, 12}, SizeCase{"SPeakStateChange 6", 5215, {}, 6},
                      SizeCase{"SPickUpAnnexes 17", 5227, {}, 17}, SizeCase{"SFlushCell 5", 5235, {}, 5},
                      SizeCase{"SBuyEquipMaxCount 4", 5237, {}, 4}, SizeCase{"SDayJungongChange 8", 5242, {}, 8},
                      SizeCase{"SWeiwangChange 16", 5245, {}, 16}, SizeCase{"SFamilyDonateTip 12", 5246, {}, 12},
                      SizeCase{"SKuangZhen 4", 5251, {}, 4}, SizeCase{"SShareSuc 1", 5254, {}, 1},
                      SizeCase{"SGetOnlineState 1", 5255, {}, 1}, SizeCase{"SFamilyInviteApply 9", 5268, {}, 9},
                      SizeCase{"SSpeedUpBuild 14", 5277, {}, 14}, SizeCase{"SInitMapCell 4", 5278, {}, 4}));

INSTANTIATE_TEST_SUITE_P(
    Records, WireSize,
    ::testing::Values(
        SizeCase{"MailData 6", 5006, {1}, 6},
        // SChatMessage: ChatData's 21 fixed bytes, one link, then isVoice and type.
        SizeCase{
            "LinkData 26", 5007, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 26 + 2},
        SizeCase{"FBMemData 34", 5132, kOnePresent, 34}, SizeCase{"FBFamilyData 30", 5133, kOnePresent, 30},
        SizeCase{"FamilyBattleLogToClient 85", 5137, {1}, 85}, SizeCase{"MCellVO 36", 5253, {1}, 36},
        SizeCase{"ApplyData 18", 5154, kOnePresent, 18},
        SizeCase{"FamilyEventData 12", 5175, {0, 0, 0, 0, 0, 1, 1}, 12},
        SizeCase{"ChallengeDataToClient 50", 5186, {1}, 50},
        SizeCase{"ChallengeGuajiInfo 10, then data's presence", 5191, kOnePresent, 10 + 1},
        SizeCase{"ChallengePortDataToClient 14", 5192, {1}, 14},
        SizeCase{"ChallengeLogToClient 22", 5192, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 22},
        SizeCase{"PeakArenaToClient 26, then SGetPeakArena's 12", 5209, {1}, 26 + 12},
        SizeCase{"PeakArenaDataToClient 41", 5216, kOnePresent, 41},
        SizeCase{"BetDataToClient 29", 5212, kOnePresent, 29},
        SizeCase{"ArenaLog 2, then worldlogs", 5210, kOnePresent, 2 + 2},
        SizeCase{"ArenaRecordToClient 28, then report and worldlogs", 5210, {0, 1, 1, 1}, 28 + 1 + 2},
        SizeCase{"PeakArenaLog 2, then worldlogs", 5217, kOnePresent, 2 + 2},
        SizeCase{"PeakArenaRecordToClient 28, then report and worldlogs", 5217, {0, 1, 1, 1}, 28 + 1 + 2},
        SizeCase{"StoneToClientData 8", 5260, kOnePresent, 8}, SizeCase{"InviteInfo 27", 5267, {1}, 27},
        SizeCase{"FamilyAidInfo 31, then rems and upds", 5273, kOnePresent, 31 + 4},
        SizeCase{"FullGiftInfo 15, then rmvGiftId", 5275, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 15 + 8}));

} // namespace
