/*
 * Drives PropertyList::parse and the FileUtils calls that read and write maps and vectors. The
 * in-memory tests pass sampleBinary, patched copies of it, BinaryPlist objects or XML text through
 * the parse helper; the file tests write to a temporary directory and read back. Together they pin
 * down which Value kind an encoding yields, which input is refused, and what a failed read or
 * write leaves behind.
 */
#include "engine/foundation/Value.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/PropertyList.h"

#include "PropertyListFixtures.h"
#include "tests/support/Growth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ge::PropertyList;
using ge::Value;
using ge::ValueMap;
using ge::ValueVector;
using Type = ge::Value::Type;

namespace {

// Passes the length along, so zero bytes inside a binary list do not end it.
bool parse(const std::string& bytes, Value* out)
{
    return PropertyList::parse(bytes.data(), bytes.size(), out);
}

TEST(PropertyListTest, ReadsBinaryForm)
{
    Value v;
    ASSERT_TRUE(parse(sampleBinary(), &v));
    ASSERT_EQ(v.getType(), Type::MAP);
    const ValueMap& m = v.asValueMap();
    EXPECT_EQ(m.at("name").asString(), "frame_01.png");
    EXPECT_EQ(m.at("count").getType(), Type::INTEGER);
    // The sample stores 0xFFFFFFFE; read as a signed 32-bit number that is 4294967294 - 4294967296
    // = -2.
    EXPECT_EQ(m.at("count").asInt(), -2);
    EXPECT_EQ(m.at("scale").getType(), Type::FLOAT);
    EXPECT_EQ(m.at("scale").asFloat(), 1.5f);
    EXPECT_EQ(m.at("ratio").getType(), Type::DOUBLE);
    EXPECT_EQ(m.at("ratio").asDouble(), 0.25);
    EXPECT_EQ(m.at("rotated").getType(), Type::BOOLEAN);
    // The UTF-16 text comes back as UTF-8: three bytes for each of the first two characters, four
    // for the surrogate pair.
    EXPECT_EQ(m.at("title").asString(), "\xE7\xB2\xBE\xE7\x81\xB5\xF0\x9F\x98\x80");
    ASSERT_EQ(m.at("list").getType(), Type::VECTOR);
    EXPECT_EQ(m.at("list").asValueVector().at(1).asString(), "two");
    EXPECT_EQ(m.at("long").asString(), std::string(40, 'L'));
}

TEST(PropertyListTest, RefusesTruncatedAndHostileBinaryLists)
{
    const std::string good = sampleBinary();
    Value v;
    // The trailer is located from the end of the data, so a cut at any length makes other bytes
    // stand in its place.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(parse(good.substr(0, n), &v)) << "prefix " << n;
    // The failed parses share one Value, so this also shows that a refusal leaves no partial
    // result in it.
    EXPECT_TRUE(v.isNull());

    const std::size_t trailer = good.size() - 32;
    auto patched = [&](std::size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    const char* names[] = {"offset size 0",    "offset size 9",     "reference size 0",
                           "top beyond count", "table beyond data", "object count too big"};
    // Same order as names. The sample has 19 objects, so top index 100 and object count 255 are
    // too big; 0x7F as the high byte moves the table past 32000 in a list of under 300 bytes.
    const std::string hostile[] = {
        patched(trailer + 6, 0),    patched(trailer + 6, 9),     patched(trailer + 7, 0),
        patched(trailer + 23, 100), patched(trailer + 30, 0x7F), patched(trailer + 15, char(0xFF)),
    };
    for (std::size_t i = 0; i < std::size(hostile); ++i)
        EXPECT_FALSE(parse(hostile[i], &v)) << names[i];

    // An object whose length runs past the data, and a reference past the object count.
    {
        BinaryPlist p;
        // 0x5F 0x13 announces an eight-byte length, here 0x7FFFFFFFFFFFFFFF, with one character
        // behind it. Adding such a length to a position before comparing could overflow.
        p.add(std::string{char(0x5F), char(0x13), char(0x7F), char(-1), char(-1), char(-1), char(-1), char(-1),
                          char(-1), char(-1), 'a'});
        EXPECT_FALSE(parse(p.build(0), &v));
        BinaryPlist q;
        // The list has only objects 0 and 1, so reference 1 is valid and reference 7 is not.
        q.array({1, 7});
        q.ascii("x");
        EXPECT_FALSE(parse(q.build(0), &v));
    }
    // An array holding itself.
    {
        BinaryPlist p;
        // The array is object 0 and refers to object 0, so following references without a check
        // would never end.
        p.array({0});
        EXPECT_FALSE(parse(p.build(0), &v));
    }
    // A dictionary key that is not a string.
    {
        BinaryPlist p;
        const int k = p.integer(1);
        EXPECT_FALSE(parse(p.build(p.dict({{k, k}})), &v));
    }
    // Arrays that each hold the next one twice: tiny file, exponential expansion.
    {
        BinaryPlist p;
        int next = p.ascii("leaf");
        // Makes 61 objects that would expand to 2 to the power of 60 leaves, so the refusal has to
        // come during expansion and not after it.
        for (int i = 0; i < 60; ++i)
            next = p.array({next, next});
        const double start = ge::test::threadSeconds();
        EXPECT_FALSE(parse(p.build(next), &v));
        EXPECT_LT(ge::test::threadSeconds() - start, 5.0);
    }
    // Few objects, but shared references to one long string: what they expand
    // to counts, not only how many objects are read.
    {
        BinaryPlist p;
        // Three objects in all, yet 100 x 100 x 16000 comes to 160 million characters.
        const int text = p.ascii(std::string(16000, 'x'));
        const int inner = p.array(std::vector<int>(100, text));
        EXPECT_FALSE(parse(p.build(p.array(std::vector<int>(100, inner))), &v));
        // The same shape over a short string is an ordinary list.
        BinaryPlist q;
        // Again 10000 leaves, but at six characters each they come to 60000. This guards against a
        // limit so tight that it refuses ordinary sharing.
        const int word = q.ascii("shared");
        const int row = q.array(std::vector<int>(100, word));
        ASSERT_TRUE(parse(q.build(q.array(std::vector<int>(100, row))), &v));
        EXPECT_EQ(v.asValueVector().at(99).asValueVector().at(99).asString(), "shared");
    }
}

// Every byte of a good list replaced by a few telling values: each result is
// either a clean refusal or a value, never a crash or an over-read (run under
// the sanitizers to see the latter).
TEST(PropertyListTest, SurvivesEveryOneByteCorruption)
{
    const std::string good = sampleBinary();
    int refused = 0;
    for (std::size_t i = 0; i < good.size(); ++i) {
        // 0x5F, 0xAF and 0xDF are string, array and dictionary markers whose count follows
        // separately, so they make neighbouring bytes be read as a length.
        for (unsigned char b : {0x00, 0x0F, 0x5F, 0x7F, 0xAF, 0xDF, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(b);
            Value v;
            refused += parse(bad, &v) ? 0 : 1;
        }
    }
    // The exact number is left open, since a changed letter inside a string still gives a valid
    // list.
    EXPECT_GT(refused, 0);
}

TEST(PropertyListTest, ReadsXMLForm)
{
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>a.png</key>
        <dict><key>frame</key><string>{{0,0},{8,8}}</string><key>rotated</key><false/></dict>
    </dict>
    <key>n</key><integer>-7</integer>
    <key>r</key><real>2.5</real>
    <key>t</key><true/>
    <key>when</key><date>2020-01-01T00:00:00Z</date>
    <key>blob</key><data>AAEC</data>
    <key>text</key><string>a &lt;b&gt; &amp; c</string>
    <key>empty</key><string/>
    <key>list</key><array><integer>1</integer><string>x</string></array>
</dict>
</plist>)";
    Value v;
    ASSERT_TRUE(parse(xml, &v));
    const ValueMap& m = v.asValueMap();
    EXPECT_EQ(m.at("frames").asValueMap().at("a.png").asValueMap().at("frame").asString(), "{{0,0},{8,8}}");
    EXPECT_EQ(m.at("n").getType(), Type::INTEGER);
    EXPECT_EQ(m.at("n").asInt(), -7);
    EXPECT_EQ(m.at("r").getType(), Type::DOUBLE);
    EXPECT_EQ(m.at("t").getType(), Type::BOOLEAN);
    // Date and data elements are accepted but yield NONE; their keys stay in the map, or at()
    // would throw.
    EXPECT_EQ(m.at("when").getType(), Type::NONE);
    EXPECT_EQ(m.at("blob").getType(), Type::NONE);
    EXPECT_EQ(m.at("text").asString(), "a <b> & c");
    EXPECT_EQ(m.at("empty").asString(), "");
    EXPECT_EQ(m.at("list").asValueVector().size(), 2u);

    // In turn: a key without a value, a string where a key belongs, an unknown element, an integer
    // without digits, text that is not XML, and no input.
    for (const char* bad : {"<plist><dict><key>a</key></dict></plist>", "<plist><dict><string>x</string></dict>",
                            "<plist><widget/></plist>", "<plist><integer/></plist>", "not xml", ""})
        EXPECT_FALSE(parse(bad, &v)) << bad;
}

// The directory name carries the process id, so test processes running side by side do not share
// files.
class PropertyListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("ge-plist-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fu = ge::FileUtils::getInstance();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    ge::FileUtils* fu = nullptr;
};

TEST_F(PropertyListFileTest, MapRoundTripKeepsValueKinds)
{
    ValueMap nested;
    // The NONE in the middle shows on reading back that "x" moves from index 2 to index 1.
    nested["deep"] = Value(ValueVector{Value(1), Value(), Value("x")});
    ValueMap m;
    m["bool"] = Value(true);
    // 0.1f and 0.1 are different numbers; the exact comparisons below need both kind and full
    // precision to survive the file.
    m["float"] = Value(0.1f);
    m["double"] = Value(0.1);
    m["int"] = Value(-42);
    m["byte"] = Value(static_cast<unsigned char>(200));
    m["string"] = Value("<tag> & \"quotes\" \xE4\xB8\xAD");
    m["none"] = Value();
    m["nested"] = Value(nested);
    // Writing removes the NONE entries from the map passed in, so a caller that still needs them
    // must keep a copy.
    ASSERT_TRUE(fu->writeToFile(m, path("m.plist")));
    EXPECT_EQ(m.count("none"), 0u) << "the caller's map is compacted";

    const ValueMap back = fu->getValueMapFromFile(path("m.plist"));
    EXPECT_EQ(back.at("bool").getType(), Type::BOOLEAN);
    EXPECT_TRUE(back.at("bool").asBool());
    EXPECT_EQ(back.at("float").getType(), Type::FLOAT);
    EXPECT_EQ(back.at("float").asFloat(), 0.1f);
    EXPECT_EQ(back.at("double").getType(), Type::DOUBLE);
    EXPECT_EQ(back.at("double").asDouble(), 0.1);
    EXPECT_EQ(back.at("int").getType(), Type::INTEGER);
    EXPECT_EQ(back.at("int").asInt(), -42);
    // The byte kind is not kept: 200 returns as an INTEGER of the same value.
    EXPECT_EQ(back.at("byte").getType(), Type::INTEGER);
    EXPECT_EQ(back.at("byte").asInt(), 200);
    EXPECT_EQ(back.at("string").asString(), m["string"].asString());
    EXPECT_EQ(back.count("none"), 0u);
    const ValueVector& deep = back.at("nested").asValueMap().at("deep").asValueVector();
    ASSERT_EQ(deep.size(), 2u) << "the NONE element of a nested vector is dropped";
    EXPECT_EQ(deep[1].asString(), "x");
}

TEST_F(PropertyListFileTest, VectorsAndTopLevelKinds)
{
    ValueVector v{Value("a"), Value(2), Value(ValueMap{{"k", Value(false)}})};
    ASSERT_TRUE(fu->writeValueVectorToFile(v, path("v.plist")));
    EXPECT_TRUE(fu->getValueMapFromFile(path("v.plist")).empty()) << "an array is not a map";
    const ValueVector back = fu->getValueVectorFromFile(path("v.plist"));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].asString(), "a");
    EXPECT_FALSE(back[2].asValueMap().at("k").asBool());

    // NONE cannot be written and a failed write leaves the old file alone.
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector{Value()}, path("v.plist")));
    // The three elements of the first write are still there. A NONE directly in the written vector
    // fails the write, unlike one in a nested vector, which is dropped.
    EXPECT_EQ(fu->getValueVectorFromFile(path("v.plist")).size(), 3u);
    // A nested map with integer keys is refused as well, and the refusal must not leave a new file
    // behind.
    ValueMap withIntKeys{{"k", Value(ge::ValueMapIntKey{{1, Value(1)}})}};
    EXPECT_FALSE(fu->writeToFile(withIntKeys, path("ik.plist")));
    EXPECT_FALSE(fs::exists(path("ik.plist")));
    EXPECT_FALSE(fu->writeToFile(withIntKeys, path("no/dir/x.plist")));

    // These readers report failure as an empty container, so a caller cannot tell a failed read
    // from an empty list.
    EXPECT_TRUE(fu->getValueVectorFromFile(path("missing.plist")).empty());
    EXPECT_TRUE(fu->getValueMapFromData("garbage", 7).empty());
    const std::string binary = sampleBinary();
    EXPECT_EQ(fu->getValueMapFromData(binary.data(), static_cast<int>(binary.size())).size(), 8u);
}

} // namespace
