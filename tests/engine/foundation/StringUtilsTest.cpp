/*
 * Pins down the string helpers: formatting, field splitting, conversion between UTF-8, UTF-16 and
 * UTF-32, and character classes. The string-level converters are all or nothing: they replace the
 * output on success and leave it as it was on failure. The range converters work on caller-owned
 * buffers and report through their moved pointers how far they got. StringUTF8 builds on the same
 * decoding rules and edits by character index, not by byte.
 */
#include "engine/foundation/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace SU = ge::StringUtils;

// Outputs start from these values, so a converter that clears or partly fills its output before
// failing is caught.
const std::u16string kUntouched16 = u"untouched";
const std::u32string kUntouched32 = U"untouched";

TEST(StringUtils, FormatCutsAtTheScratchSize)
{
    EXPECT_EQ(SU::format("%d-%s", 7, "x"), "7-x");
    std::string longText(200000, 'z');
    std::string result = SU::format("%s", longText.c_str());
    // Overlong output is cut, not refused: of 200000 characters the first 102399 come back.
    EXPECT_EQ(result, std::string(102399, 'z'));
}

TEST(StringUtils, SplitFieldsKeepsEmptyFields)
{
    using Fields = std::vector<std::string>;
    EXPECT_EQ(SU::splitFields("a\tb\tc", '\t'), (Fields{"a", "b", "c"}));
    // The field count is the separator count plus one: three tabs give four fields, and an empty
    // text gives one empty field, not none.
    EXPECT_EQ(SU::splitFields("\ta\t\t", '\t'), (Fields{"", "a", "", ""}));
    EXPECT_EQ(SU::splitFields("", '\t'), (Fields{""}));
    EXPECT_EQ(SU::splitFields("no separator", '\t'), (Fields{"no separator"}));
}

TEST(StringUtils, ValidUtf8Converts)
{
    std::u16string u16;
    std::u32string u32;
    ASSERT_TRUE(SU::UTF8ToUTF16("\xC3\xA9", u16));
    EXPECT_EQ(u16, std::u16string(1, 0x00E9));
    ASSERT_TRUE(SU::UTF8ToUTF16("\xF0\x9F\x98\x80", u16));
    // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, go onto 0xD800 and its lower ten,
    // 0x200, onto 0xDC00. The earlier 0x00E9 must be gone, since output is replaced, not appended
    // to.
    EXPECT_EQ(u16, (std::u16string{0xD83D, 0xDE00}));
    ASSERT_TRUE(SU::UTF8ToUTF32("a\xF0\x9F\x98\x80", u32));
    EXPECT_EQ(u32, (std::u32string{U'a', 0x1F600}));

    std::string back;
    ASSERT_TRUE(SU::UTF32ToUTF8(u32, back));
    EXPECT_EQ(back, "a\xF0\x9F\x98\x80");
    // These are the edges of the one-, two-, three- and four-byte forms, so an off-by-one in a
    // length choice breaks the round trip.
    ASSERT_TRUE(SU::UTF32ToUTF8(std::u32string{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}, back));
    ASSERT_TRUE(SU::UTF8ToUTF32(back, u32));
    EXPECT_EQ(u32, (std::u32string{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}));

    // Refilled so that a converter returning early on empty input, without clearing the output,
    // would fail here.
    u16 = kUntouched16;
    ASSERT_TRUE(SU::UTF8ToUTF16("", u16));
    EXPECT_TRUE(u16.empty());
}

TEST(StringUtils, IllFormedUtf8FailsAndLeavesOutputAlone)
{
    const char* cases[] = {
        "\xC0\x80", // overlong
        "\xC1\xBF", // overlong
        "\xE0\x80\x80", // overlong three-byte
        "\xED\xA0\x80", // surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80", // lead above F4
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\x80", // stray continuation
        "a\xC3", // ends inside a sequence
        "\xE4\xB8", // ends inside a sequence
        "\xC3\x28", // continuation missing
        "\xE2\x82\x28", // third byte not a continuation
    };
    for (const char* text : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::u16string u16 = kUntouched16;
        std::u32string u32 = kUntouched32;
        EXPECT_FALSE(SU::UTF8ToUTF16(text, u16));
        EXPECT_FALSE(SU::UTF8ToUTF32(text, u32));
        EXPECT_EQ(u16, kUntouched16);
        EXPECT_EQ(u32, kUntouched32);
        // Zero also stands for ill-formed text: "a\xC3" counts 0, not 1, so a caller cannot tell
        // it from an empty string by the count.
        EXPECT_EQ(SU::getUTF8CharCount(text), 0u);
        EXPECT_EQ(ge::StringUTF8(text).length(), 0u);
    }
}

TEST(StringUtils, InvalidUtf32Fails)
{
    for (char32_t unit : {char32_t(0x110000), char32_t(0xD800), char32_t(0xDFFF), char32_t(0xFFFFFFFF)}) {
        std::string out = "untouched";
        // The valid 'a' comes first, so writing straight into the output would show.
        EXPECT_FALSE(SU::UTF32ToUTF8(std::u32string{U'a', unit}, out)) << std::hex << unit;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(StringUtils, RangeConvertersStopAtTheOffendingCharacter)
{
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    char16_t out[2];
    const char* source = text.data();
    char16_t* target = out;
    // Room for a and e-acute, not for the surrogate pair.
    EXPECT_EQ(SU::convertUtf8ToUtf16Range(source, text.data() + text.size(), target, out + 2), SU::targetExhausted);
    // Three bytes are consumed, one for a and two for e-acute; source rests on the start of the
    // next character, where a caller can go on with a new buffer.
    EXPECT_EQ(source, text.data() + 3);
    EXPECT_EQ(target, out + 2);

    const std::string bad = "ab\xC0\x80";
    char32_t out32[8];
    source = bad.data();
    char32_t* target32 = out32;
    EXPECT_EQ(SU::convertUtf8ToUtf32Range(source, bad.data() + bad.size(), target32, out32 + 8), SU::sourceIllegal);
    EXPECT_EQ(source, bad.data() + 2);
    EXPECT_EQ(target32, out32 + 2);

    const std::string cut = "ab\xE4\xB8";
    source = cut.data();
    target32 = out32;
    // A sequence cut off by the end of input is told apart from an illegal one, as more bytes
    // could still complete it; source stays on its lead byte.
    EXPECT_EQ(SU::convertUtf8ToUtf32Range(source, cut.data() + cut.size(), target32, out32 + 8), SU::sourceExhausted);
    EXPECT_EQ(source, cut.data() + 2);
}

TEST(StringUtils, CharacterCount)
{
    EXPECT_EQ(SU::getUTF8CharCount("a\xC3\xA9\xE4\xB8\xAD"), 3u);
    EXPECT_EQ(SU::getUTF8CharCount(""), 0u);
    // The explicit length keeps the zero byte in the string; counting stops there.
    EXPECT_EQ(SU::getUTF8CharCount(std::string("ab\0cd", 5)), 2u);
}

TEST(StringUTF8, EditsByCharacter)
{
    ge::StringUTF8 s("a\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(s.length(), 3u);
    EXPECT_FALSE(s.deleteChar(3));
    EXPECT_TRUE(s.deleteChar(1));
    EXPECT_EQ(s.getAsCharSequence(), "a\xE4\xB8\xAD");
    EXPECT_TRUE(s.insert(2, "\xC3\xA9"));
    EXPECT_EQ(s.getAsCharSequence(), "a\xE4\xB8\xAD\xC3\xA9");
    // Insertion accepts positions 0 to length, the last one appending, while deletion needs an
    // index below length. With three characters, 4 is out of range.
    EXPECT_FALSE(s.insert(4, "x"));
    EXPECT_TRUE(s.insert(0, "\xC3")); // invalid text inserts nothing
    EXPECT_EQ(s.length(), 3u);
    s.replace("");
    EXPECT_EQ(s.length(), 0u);
}

TEST(StringUtils, SpaceAndCjkTests)
{
    for (char16_t ch :
         {0x0009, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(SU::isUnicodeSpace(ch)) << std::hex << ch;
    // 0x0008 and 0x000E lie just outside the 0x0009 to 0x000D controls; the zero-width 0x200B and
    // 0xFEFF do not count as spaces.
    for (char16_t ch : {0x0008, 0x000E, 0x0041, 0x200B, 0xFEFF})
        EXPECT_FALSE(SU::isUnicodeSpace(ch)) << std::hex << ch;
    for (char16_t ch : {0x2E80, 0x2FDF, 0x2FF0, 0x3042, 0x4E2D, 0x9FBF, 0xAC00, 0xD7AF, 0xF900, 0xFE4F})
        EXPECT_TRUE(SU::isCJKUnicode(ch)) << std::hex << ch;
    // 0x2FE0 to 0x2FEF is a gap between two accepted ranges, so they cannot be merged into one
    // comparison.
    for (char16_t ch : {0x0041, 0x2E7F, 0x2FE0, 0x2FEF, 0x9FC0, 0xABFF, 0xFE50})
        EXPECT_FALSE(SU::isCJKUnicode(ch)) << std::hex << ch;
}

} // namespace
