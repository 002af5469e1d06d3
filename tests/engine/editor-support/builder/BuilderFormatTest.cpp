// The bit layout of builder documents and what the reader does with data that
// is short, damaged or not a document at all.

#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

#include <cmath>
#include <limits>

using namespace ge;
using namespace ge::builder;
using namespace ge::test::builder;
using ge::test::ScratchFolder;

namespace {

// Writes two upper-case digits for each byte with a space between bytes, so an empty string stays
// empty.
std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that a byte of 0x80 or more shifts down to an index from 8
    // to 15; a signed char could give a negative index.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The starting point for the tests that change or damage a document. With its children cleared,
// its encoding ends in the root's child count, which the test of oversized counts relies on.
Document minimal()
{
    Document d;
    d.root.properties = {position(10, 20), integer(kInteger, "tag", 7)};
    d.root.children = {node("GESprite", {flag("visible", false)})};
    d.sequences = {sequence("intro", 0, 1.5f)};
    return d;
}

} // namespace

class BuilderFormat : public BuilderFixture {};

// The code stores the value plus one: first a zero bit for each bit after its leading one, then
// its bits from the highest down, filling each byte from the low end. For 4 that is 5, binary 101,
// so the bits are 0 0 1 0 1 and the byte is 14.
TEST_F(BuilderFormat, VarintsAreGammaCodedLeastSignificantBitFirst)
{
    struct Case {
        long long value;
        bool isSigned;
        std::string bytes;
    };
    // Signed values are first folded into unsigned ones: n becomes 2n and -n becomes 2n - 1, so -2
    // is stored as 3 and gives the same byte, 04. Rows with empty bytes are checked only by
    // reading them back.
    const Case cases[] = {
        {0, false, "01"},          {1, false, "02"},       {2, false, "06"},
        {3, false, "04"},          {4, false, "14"},       {5, false, "0C"},
        {100, false, "C0 14"},     {0, true, "01"},        {1, true, "06"},
        {-1, true, "02"},          {2, true, "14"},        {-2, true, "04"},
        {4294967295LL, false, ""}, {2147483647, true, ""}, {-2147483647LL - 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.isSigned ? " signed" : " unsigned"));
        BitWriter w;
        if (c.isSigned)
            w.svarint(static_cast<std::int32_t>(c.value));
        else
            w.varint(static_cast<std::uint32_t>(c.value));
        if (!c.bytes.empty()) {
            EXPECT_EQ(hex(w.bytes()), c.bytes);
        }
        // Followed by a marker byte that must come next: every varint ends
        // on a byte boundary.
        BuilderReader* reader = newReader();
        std::string bytes = w.bytes() + "\x7F";
        auto data = dataOf(bytes);
        // The decoding operations start where a load leaves the position: a
        // load of the bare value fails at the magic and leaves position 0.
        reader->loadFromData(data, nullptr, Size::ZERO);
        const int decoded = reader->readVarInt(c.isSigned);
        EXPECT_FALSE(reader->hasFailed());
        // The reader returns an int for both forms, so the unsigned 4294967295 is expected back as
        // -1.
        EXPECT_EQ(decoded, static_cast<int>(static_cast<std::int64_t>(c.value)));
        EXPECT_EQ(reader->readUInt8(), 0x7F);
    }
}

// The first byte is the kind. Kinds 0 to 3 stand for 0, 1, -1 and 0.5 with no more data, and kind
// 4 is followed by a signed varint. For the other kinds used here, 5, 9 and 255, four bytes of
// float follow. For -37 the varint codes 73 in 13 bits, so the size is 1 + 2 = 3 bytes.
TEST_F(BuilderFormat, PackedFloatsByKind)
{
    struct Case {
        float value;
        int kind;
        std::size_t size;
    };
    const Case cases[] = {
        {0.0f, 0, 1},   {1.0f, 1, 1},   {-1.0f, 2, 1},    {0.5f, 3, 1},  {-3.0f, 4, 2},
        {-37.0f, 4, 3}, {12.25f, 9, 5}, {1e-30f, 255, 5}, {-0.0f, 5, 5}, {100000.0f, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        BitWriter w;
        w.packedFloat(c.value, c.kind);
        EXPECT_EQ(w.bytes().size(), c.size);
        BuilderReader* reader = newReader();
        reader->loadFromData(dataOf(w.bytes() + "\x7F"), nullptr, Size::ZERO);
        const float decoded = reader->readPackedFloat();
        EXPECT_EQ(decoded, c.value);
        // Negative zero compares equal to zero, so only the sign bit shows that it survived.
        EXPECT_EQ(std::signbit(decoded), std::signbit(c.value));
        EXPECT_EQ(reader->readUInt8(), 0x7F);
    }
}

// The text ends at the first zero, but the position still moves past the whole stored length. The
// marker byte checks this: after "ab" the reader must also have passed the zero and "cd".
TEST_F(BuilderFormat, StoredStringsStopAtTheirLengthOrFirstZero)
{
    struct Case {
        std::string stored;
        std::string read;
    };
    // The explicit length 5 keeps the zero and what follows it in the string. The 300 characters
    // need a length that does not fit in one byte.
    const Case cases[] = {
        {"", ""}, {"hero", "hero"}, {std::string("ab\0cd", 5), "ab"}, {std::string(300, 'x'), std::string(300, 'x')}};
    for (const Case& c : cases) {
        BitWriter w;
        w.utf8(c.stored);
        BuilderReader* reader = newReader();
        reader->loadFromData(dataOf(w.bytes() + "\x7F"), nullptr, Size::ZERO);
        EXPECT_EQ(reader->readUTF8(), c.read);
        EXPECT_EQ(reader->readUInt8(), 0x7F);
    }
}

// Once a read has failed, later reads give zero or empty values and log nothing more, so a caller
// may finish a group of reads and check hasFailed() once.
TEST_F(BuilderFormat, ReadsPastTheEndFailOnceAndGiveZeros)
{
    BuilderReader* reader = newReader();
    reader->loadFromData(dataOf(std::string("\x00\x00", 2)), nullptr, Size::ZERO);
    // Capturing starts after the load, so the count below covers only the four reads.
    LogCapture log;
    EXPECT_EQ(reader->readVarInt(false), 0); // sixteen zero bits, then the end
    EXPECT_TRUE(reader->hasFailed());
    EXPECT_EQ(reader->readUInt8(), 0);
    EXPECT_EQ(reader->readPackedFloat(), 0.0f);
    EXPECT_EQ(reader->readUTF8(), "");
    EXPECT_EQ(log.lines().size(), 1u);

    // More than 32 leading zeros is no 32-bit value.
    BuilderReader* longer = newReader();
    // Five zero bytes make 40 zero bits before the first one bit. The largest value, 4294967295,
    // is stored as 2^32 and needs exactly 32.
    longer->loadFromData(dataOf(std::string(5, '\0') + "\xFF"), nullptr, Size::ZERO);
    longer->readVarInt(false);
    EXPECT_TRUE(longer->hasFailed());

    // A length that passes the end, a table index outside the table.
    BuilderReader* text = newReader();
    text->loadFromData(dataOf("\x00\x09"
                              "abc"),
                       nullptr, Size::ZERO);
    EXPECT_EQ(text->readUTF8(), "");
    EXPECT_TRUE(text->hasFailed());
    // The load stopped at the magic, so this reader has no string table and the index has nothing
    // to refer to.
    BuilderReader* index = newReader();
    index->loadFromData(dataOf("\x04"), nullptr, Size::ZERO);
    EXPECT_EQ(index->readTableString(), "");
    EXPECT_TRUE(index->hasFailed());
}

TEST_F(BuilderFormat, HeaderIsMagicVersionAndFlag)
{
    const std::string bytes = encode(minimal());
    // The first four bytes spell "ibge", 0C is version 5 as a varint (5 + 1 = 6, bits 0 0 1 1 0),
    // and the last byte is the flag.
    EXPECT_EQ(hex(bytes.substr(0, 6)), "69 62 67 65 0C 00");
    EXPECT_NE(read(minimal()), nullptr);

    LogCapture log;
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'x';
    EXPECT_EQ(readBytes(wrongMagic), nullptr);
    // Data without the magic is turned down silently, while a document of another version gets a
    // warning. This check has to come before the version test, which logs into the same capture.
    EXPECT_TRUE(log.lines().empty());

    Document old = minimal();
    old.version = 4;
    EXPECT_EQ(read(old), nullptr);
    EXPECT_TRUE(log.contains("WARNING! Incompatible gebi file version (file: 4 reader: 5)"));
    EXPECT_EQ(readBytes(""), nullptr);
}

// Adds an animated property, a callback key and a sound key, so that the cuts also fall inside the
// records of the timeline.
TEST_F(BuilderFormat, EveryCutOfADocumentFailsCleanly)
{
    Document d = minimal();
    d.root.animations[0] = {AnimatedProperty{"rotation", kDegrees, {{0, floatValue(0)}, {1, floatValue(90), 2, 2}}}};
    d.sequences[0].callbacks = {CallbackKey{0.5f, "hit", 1}};
    d.sequences[0].sounds = {SoundKey{0.25f, "boom.wav"}};
    const std::string bytes = encode(d);
    // The whole document has to load first, otherwise the nulls in the loop would prove nothing
    // about the cuts.
    ASSERT_NE(readBytes(bytes), nullptr);
    LogCapture log;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(readBytes(bytes.substr(0, cut)), nullptr);
        // Releases what the failed load left in the autorelease pool, so partly built nodes are
        // destroyed after each cut and do not pile up.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// A count is compared with the bytes that are left before memory is set aside for it, so a few
// bytes cannot ask for a huge table.
TEST_F(BuilderFormat, CountsLargerThanTheDataAreRefusedBeforeAllocating)
{
    // A string table that claims four billion entries in a few bytes.
    BitWriter w;
    for (char ch : std::string("ibge"))
        w.byte(static_cast<std::uint8_t>(ch));
    w.varint(5);
    w.byte(0);
    w.varint(0xFFFFFFFFu);
    LogCapture log;
    // Sixteen filler bytes follow the count, far fewer than 4294967295 entries could take up.
    EXPECT_EQ(readBytes(w.bytes() + std::string(16, '\x01')), nullptr);
    EXPECT_TRUE(log.contains("count larger than the data"));

    // A node claiming a million children.
    Document many = minimal();
    // Without children the child count is the last byte of the encoding, where it can be cut off
    // and replaced.
    many.root.children.clear();
    std::string head = encode(many);
    head.pop_back(); // the child count 0 (one byte: 01)
    BitWriter count;
    count.varint(1000000);
    EXPECT_EQ(readBytes(head + count.bytes() + "\x01\x01"), nullptr);
}

// Both cases give up the whole document and return null. This differs from a known type under an
// unexpected name, whose value can be read and dropped.
TEST_F(BuilderFormat, UnknownClassesAndPropertyTypesEndTheLoad)
{
    LogCapture log;
    Document unknown = minimal();
    unknown.root.children[0].className = "GEWidgetThatIsNot";
    EXPECT_EQ(read(unknown), nullptr);
    EXPECT_TRUE(log.contains("no corresponding node loader for GEWidgetThatIsNot"));

    Document badType = minimal();
    // The lambda writes the value, a single byte. The reader cannot know the size of a type it
    // does not recognise, so it has no way to find the next record.
    badType.root.properties.push_back(Property{40, "mystery", [](Encoder& e) { e.byte(1); }});
    EXPECT_EQ(read(badType), nullptr);
    EXPECT_TRUE(log.contains("Unexpected property type: '40'!"));
}

TEST_F(BuilderFormat, TheMinimalDocumentReadsThrough)
{
    Node* root = read(minimal());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getPosition(), Vec2(10, 20));
    EXPECT_EQ(root->getTag(), 7);
    ASSERT_EQ(root->getChildrenCount(), 1);
    EXPECT_FALSE(root->getChildren().at(0)->isVisible());
    BuilderAnimationManager* manager = managerOf(root);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getSequenceId("intro"), 0);
    EXPECT_FLOAT_EQ(manager->getSequenceDuration("intro"), 1.5f);
    // An unknown name gives -1 as its id and 0 as its duration, so the id 0 of "intro" stays
    // distinct from "not found".
    EXPECT_EQ(manager->getSequenceId("outro"), -1);
    EXPECT_EQ(manager->getSequenceDuration("outro"), 0.0f);
}

TEST_F(BuilderFormat, LoadAppendsTheExtensionButNotTheRootPath)
{
    ScratchFolder folder("builder");
    const std::string path = folder.write("screen.gebi", encode(minimal()));
    BuilderReader* reader = newReader();
    // If this path were put in front of the file name, the load below would find nothing.
    reader->setBuilderRootPath("/nowhere/");
    EXPECT_NE(reader->load(folder.file("screen")), nullptr);
    // A name that already has the extension loads as it is.
    EXPECT_NE(newReader()->load(path), nullptr);
    EXPECT_EQ(newReader()->load(folder.file("missing")), nullptr);
    EXPECT_EQ(newReader()->load(""), nullptr);
}

TEST_F(BuilderFormat, PathHelpers)
{
    EXPECT_EQ(BuilderReader::stripDirectory("a/b/c.png"), "c.png");
    EXPECT_EQ(BuilderReader::stripDirectory("c.png"), "c.png");
    // Only the last extension goes; the dot in the directory name stays.
    EXPECT_EQ(BuilderReader::stripExtension("dir.v2/file.gebi"), "dir.v2/file");
    EXPECT_EQ(BuilderReader::stripExtension("file"), "file");
    EXPECT_TRUE(BuilderReader::hasSuffix("a.gebi", ".gebi"));
    // The text is shorter than the suffix here, which must give false and not a comparison before
    // the start of the string.
    EXPECT_FALSE(BuilderReader::hasSuffix("gebi", ".gebi"));
}
