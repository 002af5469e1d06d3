/*
 * Builds bitmap font descriptions in memory, as text lines and as binary blocks, and checks what
 * BMFontConfiguration reads from them. The builders stack: le16 makes the small fields, le32 joins
 * two of them, charRecord lays out one glyph record, and block puts a type and size in front of a
 * payload. parse hands the finished bytes over with a path, whose folder is where page names are
 * resolved. The tests do not release the configurations themselves; each one drains the pool at
 * its end.
 */
#include "TextTestSupport.h"

#include "engine/text/FontFNT.h"

namespace ge {
namespace test {

namespace {

// Passes pointer and length, so zero bytes inside a description reach the parser instead of ending
// it.
BMFontConfiguration* parse(const std::string& bytes, const std::string& file = "/fonts/f.fnt")
{
    return BMFontConfiguration::createWithData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                               file);
}

// Low byte first. The masks keep 16 bits, so a negative number cast to unsigned comes out as two's
// complement: -3 becomes FD FF.
std::string le16(unsigned v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// The size counts the payload only, not the five bytes of type and size before it.
std::string block(int type, const std::string& data)
{
    return std::string(1, static_cast<char>(type)) + le32(static_cast<std::uint32_t>(data.size())) + data;
}

// Four bytes of code, seven 16-bit fields and two zero bytes make 20, the stride of a chars block.
std::string charRecord(std::uint32_t code, unsigned x, unsigned y, unsigned w, unsigned h, int xo, int yo, int adv)
{
    return le32(code) + le16(x) + le16(y) + le16(w) + le16(h) + le16(static_cast<unsigned>(xo)) +
           le16(static_cast<unsigned>(yo)) + le16(static_cast<unsigned>(adv)) + std::string(2, '\0');
}

const char* kText = "info face=\"Test\" size=32 bold=0 padding=1,2,3,4 spacing=1,1\n"
                    "common lineHeight=37 base=29 scaleW=256 scaleH=256 pages=1\n"
                    "page id=0 file=\"first.png\"\n"
                    "page id=1 file=\"second.png\"\n"
                    "chars count=3\n"
                    "char id=65 x=10 y=20 width=12 height=14 xoffset=-1 yoffset=3 xadvance=13 page=0 chnl=15\n"
                    "char id=66   extra=9 x=30 y=40 width=5 height=6 xoffset=2 yoffset=4 xadvance=7\n"
                    "char id=65 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=99\n"
                    "charset id=70000 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"
                    "kernings count=1\n"
                    "kerning first=65 second=66 amount=-2\n"
                    "kerning first=66 second=65 amount=5";

} // namespace

TEST(BitmapFontConfiguration, TextDescriptionFieldsAndOrderRules)
{
    keepAsFuzzSeedIn("fnt", "text", kText);
    BMFontConfiguration* c = parse(kText);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fontSize(), 32);
    EXPECT_EQ(c->commonLineHeight(), 37);
    EXPECT_EQ(c->padding().top, 1);
    EXPECT_EQ(c->padding().right, 2);
    EXPECT_EQ(c->padding().bottom, 3);
    EXPECT_EQ(c->padding().left, 4);
    // The last page line wins, resolved beside the description.
    EXPECT_EQ(c->atlasFile(), "/fonts/second.png");
    // Keys are searched in order; unknown keys in between are skipped.
    const BitmapCharDef* b = c->findCharacter(66);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->cell.origin.x, 30);
    EXPECT_EQ(b->cell.size.height, 6);
    EXPECT_EQ(b->advanceX, 7);
    // A code defined twice finds the later record; "charset" reads as a char line.
    EXPECT_EQ(c->findCharacter(65)->advanceX, 99);
    // The repeated 65 keeps both its records, and "chars count=3" does not cap the four that
    // follow.
    EXPECT_EQ(c->characters().size(), 4u);
    EXPECT_EQ(c->characterCodes().count(70000), 1u);
    // The key holds the first code in the high 16 bits and the second in the low 16.
    EXPECT_EQ(c->kerningAmount((65u << 16) | 66u), -2);
    // The last line has no line feed and is not read.
    EXPECT_EQ(c->kerningAmount((66u << 16) | 65u), 0);
    drainPool();
}

TEST(BitmapFontConfiguration, BinaryDescriptionBlocks)
{
    // Font size sits in bytes 0 and 1, top padding in byte 7 and left padding in byte 10.
    std::string info(14, '\0');
    info.replace(0, 2, le16(24));
    info[7] = 5;
    info[10] = 8;
    // The low 16 bits of 0x10041 are 65 as well. Were codes cut to 16 bits, the lookup of 65 below
    // could find this record, whose x offset is 0 and not -1.
    const std::string chars = charRecord(65, 1, 2, 3, 4, -1, 2, 9) + charRecord(0x10041, 0, 0, 1, 1, 0, 0, 1);
    // Two records of ten bytes: first code, second code, amount. The second code 0x10042 is stored
    // under 0x42.
    const std::string kernings =
        le32(65) + le32(0x10042) + le16(static_cast<unsigned>(-3)) + le32(1) + le32(2) + le16(4);
    // The explicit 19 keeps the zeros that end each page name. Here the first name is used, while
    // in text the last page line wins. Type 9 checks that an unknown block is passed over.
    const std::string bytes = std::string("BMF\3") + block(1, info) + block(2, le16(30) + std::string(13, '\0')) +
                              block(3, std::string("page.png\0other.png\0", 19)) + block(4, chars) +
                              block(5, kernings) + block(9, "skipped");
    keepAsFuzzSeedIn("fnt", "binary", bytes);
    BMFontConfiguration* c = parse(bytes);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fontSize(), 24);
    EXPECT_EQ(c->padding().top, 5);
    EXPECT_EQ(c->padding().left, 8);
    EXPECT_EQ(c->commonLineHeight(), 30);
    EXPECT_EQ(c->atlasFile(), "/fonts/page.png");
    EXPECT_EQ(c->characters().size(), 2u);
    EXPECT_EQ(c->findCharacter(65)->drawOffsetX, -1);
    // Binary kerning keys keep only the low 16 bits of the second code.
    EXPECT_EQ(c->kerningCount(), 2u);
    EXPECT_EQ(c->kerningAmount((65u << 16) | 0x42u), -3);
    drainPool();
}

// Each row says whether a configuration comes back and how many records it holds; the count is
// compared only when there is one.
TEST(BitmapFontConfiguration, MalformedDescriptionsFailWithoutCrashing)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool parses;
        std::size_t characters;
    };
    const std::string longLine = "char id=65 x=" + std::string(4000, '9') + " y=1 width=2 height=3\n";
    // The block cut by one byte is 5 + 20 = 25 long and keeps 24, while its size still says 20.
    // The chars block of 23 bytes gives one whole record and leaves three bytes unread.
    const Case cases[] = {
        {"empty", "", false, 0},
        {"starts with a zero byte", std::string("\0char id=1\n", 11), false, 0},
        {"no line feed at all", "char id=65 x=1 y=2", true, 0},
        {"exactly four bytes of binary", "BMF\3", true, 0},
        {"block size past the end", "BMF\3" + std::string(1, '\4') + le32(0x7FFFFFFF) + "abc", false, 0},
        {"block size one past the end", "BMF\3" + block(4, charRecord(65, 0, 0, 1, 1, 0, 0, 1)).substr(0, 24), false,
         0},
        {"header cut short", "BMF\3\1\2", false, 0},
        {"chars block not a multiple of 20", "BMF\3" + block(4, charRecord(66, 0, 0, 1, 1, 0, 0, 1) + "xyz"), true, 1},
        {"pages block without a terminator", "BMF\3" + block(3, "name"), true, 0},
        {"info block shorter than its fields", "BMF\3" + block(1, "\1"), true, 0},
        {"char line without an id", "char x=1 y=2\n", true, 0},
        {"char line without later keys", "char id=7\n", true, 1},
        {"line longer than 511 bytes", longLine, true, 1},
        {"unterminated page quote", "page id=0 file=\"abc\n", true, 0},
    };
    for (const Case& c : cases) {
        BMFontConfiguration* config = parse(c.bytes);
        EXPECT_EQ(config != nullptr, c.parses) << c.what;
        if (config) {
            EXPECT_EQ(config->characters().size(), c.characters) << c.what;
        }
    }
    drainPool();
}

// A refused name does not fail the description: it still parses, with an empty atlas file. The
// third name enters a folder first, but its two steps up end above /fonts.
TEST(BitmapFontConfiguration, PageNamesStayBesideTheDescription)
{
    for (const char* page : {"../../etc/passwd", "/etc/passwd", "a/../../b.png"}) {
        BMFontConfiguration* c = parse(std::string("page id=0 file=\"") + page + "\"\n");
        ASSERT_NE(c, nullptr) << page;
        EXPECT_EQ(c->atlasFile(), "") << page;
    }
    // A subfolder of the description's own folder is still allowed.
    BMFontConfiguration* nested = parse("page id=0 file=\"sub/p.png\"\n");
    EXPECT_EQ(nested->atlasFile(), "/fonts/sub/p.png");
    drainPool();
}

} // namespace test
} // namespace ge
