/*
 * Checks how objects are turned into JSON text and filled from it through a list of registered
 * fields. Each object registers the name, type code and address of its members in
 * registerFields(), called from its constructor, and toJsonText() and fromJson() work from that
 * list alone. The addresses carry no C++ type, so a code has to fit the member it is registered
 * with. Writing is compared with the exact text, including its final newline, and reading with
 * both the returned status and what is left in the members.
 */
#include "game/net/CJsonSerialize.h"
#include "game/net/HttpPacketCodec.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <limits>
#include <list>
#include <memory>

namespace {

using T = CJsonSerialize;

// One field of a chosen code: enough to drive every conversion rule.
template <class M>
struct One : CJsonSerialize {
    // The type, name, kind and count are stored first because registerFields() reads them. The
    // count matters for fixed arrays, and the element kind for containers.
    explicit One(int type, const char* name = "x", int kind = T::kInt32, int count = 0)
        : type(type), name(name), kind(kind), count(count)
    {
        // A virtual call made during construction reaches the version of this class, and the
        // members it uses are already initialised in the constructor's body.
        registerFields();
    }
    void registerFields() override { registerField(name, type, &value, kind, count, 0); }
    int type;
    const char* name;
    int kind;
    int count;
    M value{};
};

// Registers b before a, so sorted output cannot be mistaken for registration order.
struct Pair : CJsonSerialize {
    Pair() { registerFields(); }
    void registerFields() override
    {
        registerField("b", kInt32, &b);
        registerField("a", kInt32, &a);
    }
    int32_t a = 1;
    int32_t b = 2;
};

struct Empty : CJsonSerialize {
    Empty() { registerFields(); }
    void registerFields() override {}
};

// A record list whose elements the serialiser can create.
struct Holder : CJsonSerialize {
    Holder() { registerFields(); }
    void registerFields() override
    {
        registerField("items", kVector, &items, kRecord);
        // The cast picks the CJsonSerialize part of the record before its type is lost in an
        // untyped address. The reader takes that address for a CJsonSerialize, and a plain Pair
        // pointer need not be the same one.
        registerField("inner", kRecord, static_cast<CJsonSerialize*>(&inner));
    }
    // The field list says that items holds records but not of which class, so the object makes
    // them by field name. The caller takes over the new element, which ends up in items and is
    // freed there; an unknown name gives null.
    CJsonSerialize* createElement(const std::string& name) override { return name == "items" ? new Pair : nullptr; }
    std::vector<std::unique_ptr<CJsonSerialize>> items;
    Pair inner;
};

} // namespace

TEST(CJsonSerialize, WritesNullForNothingToWrite)
{
    // Three cases give a null root: no fields at all, a single field whose code is not known, and
    // a set null flag. The unknown field is left out, not written as a member holding null.
    EXPECT_EQ(Empty().toJsonText(), "null\n");
    One<int32_t> unknownCode(42);
    EXPECT_EQ(unknownCode.toJsonText(), "null\n");
    Pair flagged;
    flagged.setNullFlag(1);
    EXPECT_EQ(flagged.toJsonText(), "null\n");
}

TEST(CJsonSerialize, SortsMembersByName)
{
    EXPECT_EQ(Pair().toJsonText(), "{\"a\":1,\"b\":2}\n");
}

TEST(CJsonSerialize, ScalarTextTable)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    auto text = [](auto&& object) { return object.toJsonText(); };
    auto make = [](int type, auto value) {
        // The object is made on the heap and only its pointer is returned, so the address
        // registered in its constructor stays valid.
        auto o = std::make_unique<One<decltype(value)>>(type);
        o->value = value;
        return o;
    };
    // The float 0.1 is widened to a double before printing, which brings out 0.10000000149011612.
    // 64-bit integers go out as quoted text, and an unsigned one with all bits set has the bits of
    // -1 and is printed so. Strings are not converted: bytes of either encoding pass unchanged,
    // while quotes, backslashes and control characters are escaped and the slash is not.
    const Case cases[] = {
        {"uint8 200", text(*make(T::kUInt8, uint8_t(200))), "{\"x\":200}\n"},
        {"int16 -2", text(*make(T::kInt16, int16_t(-2))), "{\"x\":-2}\n"},
        {"code 5 sign-extends", text(*make(T::kInt16Unsigned, int16_t(-3))), "{\"x\":-3}\n"},
        {"bool byte 7", text(*make(T::kBool, uint8_t(7))), "{\"x\":true}\n"},
        {"uint32 max", text(*make(T::kUInt32, uint32_t(4294967295u))), "{\"x\":4294967295}\n"},
        {"float 0.1", text(*make(T::kFloat32, 0.1f)), "{\"x\":0.10000000149011612}\n"},
        {"whole double", text(*make(T::kFloat64, 1.0)), "{\"x\":1}\n"},
        {"double 1.5", text(*make(T::kFloat64, 1.5)), "{\"x\":1.5}\n"},
        {"NaN", text(*make(T::kFloat64, std::nan(""))), "{\"x\":null}\n"},
        {"infinity", text(*make(T::kFloat64, std::numeric_limits<double>::infinity())), "{\"x\":1e+9999}\n"},
        {"-infinity", text(*make(T::kFloat64, -std::numeric_limits<double>::infinity())), "{\"x\":-1e+9999}\n"},
        {"int64 as text", text(*make(T::kInt64, int64_t(-5))), "{\"x\":\"-5\"}\n"},
        {"uint64 printed signed", text(*make(T::kUInt64, ~uint64_t(0))), "{\"x\":\"-1\"}\n"},
        {"GBK bytes kept", text(*make(T::kString, std::string("\xC4\xE3\xBA\xC3"))), "{\"x\":\"\xC4\xE3\xBA\xC3\"}\n"},
        {"UTF-8 kept", text(*make(T::kString, std::string("\xE4\xBD\xA0"))), "{\"x\":\"\xE4\xBD\xA0\"}\n"},
        {"escapes", text(*make(T::kString, std::string("q\"\\\n\t\x01/"))), "{\"x\":\"q\\\"\\\\\\n\\t\\u0001/\"}\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(CJsonSerialize, Int64LogLineMasksTheSessionValue)
{
    LogCapture log;
    One<int64_t> plain(T::kInt64);
    plain.value = -5;
    plain.toJsonText();
    EXPECT_TRUE(log.contains("ConvertValue_convertChar:-5"));

    // The field's name alone is enough to mask the value in the log. The JSON text still carries
    // it in full.
    One<int64_t> session(T::kInt64, "uniqu");
    session.value = 123456789012345;
    EXPECT_EQ(session.toJsonText(), "{\"uniqu\":\"123456789012345\"}\n");
    EXPECT_FALSE(log.contains("123456789012345"));
    EXPECT_TRUE(log.contains("ConvertValue_convertChar:***"));

    // The same value under another name is still the session value.
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    // The codec is shared by the whole process, so its value is put back at the end.
    const uint64_t saved = codec->sessionValue();
    codec->setSessionValue(987654321);
    One<int64_t> echoed(T::kInt64, "sid");
    echoed.value = 987654321;
    echoed.toJsonText();
    EXPECT_FALSE(log.contains("987654321"));
    codec->setSessionValue(saved);
}

TEST(CJsonSerialize, ContainerTextTable)
{
    // An empty list is written as null, not as [].
    One<std::vector<int32_t>> emptyList(T::kVector, "x", T::kInt32);
    EXPECT_EQ(emptyList.toJsonText(), "{\"x\":null}\n");

    // In a vector the byte 200 is written as signed, 200 - 256 = -56, while the fixed array below
    // writes it as 200.
    One<std::vector<uint8_t>> bytes(T::kVector, "x", T::kUInt8);
    bytes.value = {1, 200};
    EXPECT_EQ(bytes.toJsonText(), "{\"x\":[1,-56]}\n");

    One<uint8_t[2]> fixedBytes(T::kFixedArray, "x", T::kUInt8, 2);
    fixedBytes.value[0] = 1;
    fixedBytes.value[1] = 200;
    EXPECT_EQ(fixedBytes.toJsonText(), "{\"x\":[1,200]}\n");

    One<std::vector<float>> floats(T::kVector, "x", T::kFloat32);
    floats.value = {0.1f, 1.5f};
    EXPECT_EQ(floats.toJsonText(), "{\"x\":[0.10000000149011612,1.5]}\n");

    One<std::vector<int64_t>> longs(T::kVector, "x", T::kInt64);
    // This is 2^53 + 1, the first whole number a double cannot hold; quoted text keeps its last
    // digit.
    longs.value = {9007199254740993LL};
    LogCapture log;
    EXPECT_EQ(longs.toJsonText(), "{\"x\":[\"9007199254740993\"]}\n");
    EXPECT_FALSE(log.contains("ConvertValue_convertChar")) << "no log line for list elements";

    One<std::list<uint8_t>> flags(T::kList, "x", T::kBool);
    flags.value = {0, 3};
    EXPECT_EQ(flags.toJsonText(), "{\"x\":[false,true]}\n");

    // Doubles have no element conversion here, so the member becomes an empty string instead of an
    // array.
    One<std::vector<double>> unsupported(T::kVector, "x", T::kFloat64);
    unsupported.value = {1.0};
    EXPECT_EQ(unsupported.toJsonText(), "{\"x\":\"\"}\n");

    Holder holder;
    holder.items.emplace_back(new Pair);
    holder.items.emplace_back(new Pair);
    // A flagged element is written as null in its place, so the list keeps its length of two.
    holder.items[1]->setNullFlag(1);
    holder.inner.setNullFlag(1);
    EXPECT_EQ(holder.toJsonText(), "{\"inner\":null,\"items\":[{\"a\":1,\"b\":2},null]}\n");
}

TEST(CJsonSerialize, ReadsScalarsByTheLibraryConversions)
{
    struct Case {
        int type;
        const char* json;
        int64_t expected;
    };
    // Fractions are cut toward zero, 7.9 to 7 and -7.9 to -7. A missing member, a null member and
    // a null root all count as 0 and still report Ok.
    const Case int32Cases[] = {
        {T::kInt32, "{\"x\":7.9}", 7},  {T::kInt32, "{\"x\":true}", 1}, {T::kInt32, "{}", 0},
        {T::kInt32, "{\"x\":null}", 0}, {T::kInt32, "null", 0},         {T::kInt32, "{\"x\":-7.9}", -7},
    };
    for (const Case& c : int32Cases) {
        One<int32_t> o(c.type);
        // Starts away from 0, so the rows expecting 0 prove that the field was written and not
        // just left alone.
        o.value = 99;
        EXPECT_EQ(o.fromJson(c.json), T::ReadStatus::Ok) << c.json;
        EXPECT_EQ(o.value, c.expected) << c.json;
    }
    // The results are those of reading the value's text up to the first character that does not
    // belong to a whole number: "12ab" gives 12, 1.9 and 1e20 both give 1, and true gives 0,
    // although an int32 field takes true as 1.
    const Case int64Cases[] = {
        {T::kInt64, "{\"x\":9007199254740993}", 9007199254740993LL},
        {T::kInt64, "{\"x\":\"9007199254740993\"}", 9007199254740993LL},
        {T::kInt64, "{\"x\":\"12ab\"}", 12},
        {T::kInt64, "{\"x\":\"  -3\"}", -3},
        {T::kInt64, "{\"x\":true}", 0},
        {T::kInt64, "{\"x\":1.9}", 1},
        {T::kInt64, "{\"x\":1e20}", 1},
        {T::kInt64, "{}", 0},
    };
    for (const Case& c : int64Cases) {
        One<int64_t> o(c.type);
        o.value = 99;
        EXPECT_EQ(o.fromJson(c.json), T::ReadStatus::Ok) << c.json;
        EXPECT_EQ(o.value, c.expected) << c.json;
    }
}

TEST(CJsonSerialize, NarrowFieldsKeepTheirNeighbours)
{
    struct Narrow : CJsonSerialize {
        Narrow() { registerFields(); }
        void registerFields() override
        {
            // The target byte lies between two marker bytes, so a write wider than one byte would
            // change at least one of them.
            registerField("u", kUInt8, &bytes[1]);
            registerField("h", kInt16, &h);
        }
        uint8_t bytes[3] = {0xAA, 0, 0xBB};
        int16_t h = 0;
    } o;
    // Numbers too large for a narrow field keep their low bits and are not reported: 300 - 256 =
    // 44 and 70000 - 65536 = 4464.
    ASSERT_EQ(o.fromJson("{\"u\":300,\"h\":70000}"), T::ReadStatus::Ok);
    EXPECT_EQ(o.bytes[1], 44);
    EXPECT_EQ(o.bytes[0], 0xAA);
    EXPECT_EQ(o.bytes[2], 0xBB);
    EXPECT_EQ(o.h, 4464);
}

TEST(CJsonSerialize, ReadsStrings)
{
    // Numbers and booleans are taken as their text, with 1.0 shortened to 1, and null empties the
    // string. Bytes that are not valid UTF-8 come through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"x\":12}", "12"}, {"{\"x\":false}", "false"},           {"{\"x\":null}", ""},
        {"{\"x\":1.0}", "1"}, {"{\"x\":\"\xC4\xE3\"}", "\xC4\xE3"},
    };
    for (const auto& c : cases) {
        One<std::string> o(T::kString);
        o.value = "old";
        EXPECT_EQ(o.fromJson(c.first), T::ReadStatus::Ok) << c.first;
        EXPECT_EQ(o.value, c.second) << c.first;
    }
}

TEST(CJsonSerialize, ReportsTextThatDoesNotParse)
{
    for (const char* text : {"", "{", "{\"x\":}", static_cast<const char*>(nullptr)}) {
        One<int32_t> o(T::kInt32);
        o.value = 5;
        EXPECT_EQ(o.fromJson(text), T::ReadStatus::NotParsed) << (text ? text : "(null)");
        // Text that does not parse leaves the fields alone, unlike a null root, which parses and
        // resets them.
        EXPECT_EQ(o.value, 5);
    }
    // Nesting deeper than the reader allows is refused, not thrown.
    std::string deep(5000, '[');
    One<int32_t> o(T::kInt32);
    EXPECT_EQ(o.fromJson(deep.c_str()), T::ReadStatus::NotParsed);
}

TEST(CJsonSerialize, ReportsConversionErrorsWithoutThrowing)
{
    // All of these parse, but a value does not suit its field: text for an int32 (an int64 accepts
    // it), an array or an object for a number, a negative number for an unsigned field, a root
    // that is no object, and 3e10, which is beyond the int32 maximum of 2147483647.
    const std::pair<int, const char*> cases[] = {
        {T::kInt32, "{\"x\":\"7\"}"}, {T::kInt32, "{\"x\":[1]}"}, {T::kUInt32, "{\"x\":-1}"},
        {T::kUInt8, "{\"x\":{}}"},    {T::kInt32, "[1,2]"},       {T::kInt32, "{\"x\":3e10}"},
    };
    for (const auto& c : cases) {
        // Four bytes are enough for each type code in the table, so one member type can serve
        // every row.
        One<int32_t> o(c.first);
        EXPECT_EQ(o.fromJson(c.second), T::ReadStatus::ConversionFailed) << c.second;
    }
    One<int64_t> int64FromArray(T::kInt64);
    EXPECT_EQ(int64FromArray.fromJson("{\"x\":[]}"), T::ReadStatus::ConversionFailed);
    One<std::string> strFromObject(T::kString);
    EXPECT_EQ(strFromObject.fromJson("{\"x\":{}}"), T::ReadStatus::ConversionFailed);

    // Elements before the bad one are kept.
    One<std::vector<int32_t>> list(T::kVector, "x", T::kInt32);
    EXPECT_EQ(list.fromJson("{\"x\":[1,\"2\"]}"), T::ReadStatus::ConversionFailed);
    // A failed read is not undone, so after this status an object may be partly filled.
    EXPECT_EQ(list.value, std::vector<int32_t>({1}));

    Holder holder;
    // An error inside a nested record or a list element has to reach the status of the outermost
    // call.
    EXPECT_EQ(holder.fromJson("{\"inner\":5}"), T::ReadStatus::ConversionFailed);
    EXPECT_EQ(holder.fromJson("{\"items\":[{\"a\":\"x\"}]}"), T::ReadStatus::ConversionFailed);
}

TEST(CJsonSerialize, ReadsContainers)
{
    // A value that is no array counts as an empty list and reports Ok; it is a bad element that
    // makes a list fail.
    One<std::vector<int32_t>> notArray(T::kVector, "x", T::kInt32);
    EXPECT_EQ(notArray.fromJson("{\"x\":5}"), T::ReadStatus::Ok);
    EXPECT_TRUE(notArray.value.empty());

    One<std::vector<int32_t>> appended(T::kVector, "x", T::kInt32);
    // Reading adds behind the elements already there, so an object used again needs its lists
    // cleared if only the new elements are wanted.
    appended.value = {9};
    EXPECT_EQ(appended.fromJson("{\"x\":[1,2]}"), T::ReadStatus::Ok);
    EXPECT_EQ(appended.value, std::vector<int32_t>({9, 1, 2}));

    One<std::vector<int64_t>> longs(T::kVector, "x", T::kInt64);
    EXPECT_EQ(longs.fromJson("{\"x\":[\"9007199254740993\",4]}"), T::ReadStatus::Ok);
    EXPECT_EQ(longs.value, std::vector<int64_t>({9007199254740993LL, 4}));

    One<std::vector<uint8_t>> bytes(T::kVector, "x", T::kUInt8);
    // Each element keeps its low byte: -1 becomes 255 and 300 becomes 44.
    EXPECT_EQ(bytes.fromJson("{\"x\":[200,-1,300]}"), T::ReadStatus::Ok);
    EXPECT_EQ(bytes.value, std::vector<uint8_t>({200, 255, 44}));

    // A fixed array takes no more than its slots.
    struct Fixed : CJsonSerialize {
        Fixed() { registerFields(); }
        void registerFields() override { registerField("x", kFixedArray, slots, kInt32, 2); }
        int32_t slots[2] = {0, 0};
        // Lies directly behind the two slots, where a third element would land.
        int32_t guard = 77;
    } fixed;
    EXPECT_EQ(fixed.fromJson("{\"x\":[1,2,3,4]}"), T::ReadStatus::Ok);
    EXPECT_EQ(fixed.slots[0], 1);
    EXPECT_EQ(fixed.slots[1], 2);
    EXPECT_EQ(fixed.guard, 77);

    // A character array is cut to its capacity and terminated.
    struct Chars : CJsonSerialize {
        Chars() { registerFields(); }
        // The capacity of 4 includes the terminator, so three characters of the text remain.
        void registerFields() override { registerField("c", kCharArray, text, kInt32, 4); }
        char text[4] = {};
        char guard = 'g';
    } chars;
    EXPECT_EQ(chars.fromJson("{\"c\":\"abcdef\"}"), T::ReadStatus::Ok);
    EXPECT_STREQ(chars.text, "abc");
    EXPECT_EQ(chars.guard, 'g');
    EXPECT_EQ(chars.toJsonText(), "{\"c\":\"abc\"}\n");

    Holder holder;
    EXPECT_EQ(holder.fromJson("{\"items\":[{\"a\":5},{\"b\":6}],\"inner\":{\"a\":8}}"), T::ReadStatus::Ok);
    ASSERT_EQ(holder.items.size(), 2u);
    // The missing b is set to 0; it does not keep the 2 that a new Pair starts with.
    EXPECT_EQ(holder.items[0]->toJsonText(), "{\"a\":5,\"b\":0}\n");
    EXPECT_EQ(holder.inner.a, 8);
    EXPECT_EQ(holder.inner.b, 0);
}

TEST(CJsonSerialize, NullRootResetsScalarsOnly)
{
    struct Mixed : CJsonSerialize {
        Mixed() { registerFields(); }
        void registerFields() override
        {
            registerField("i", kInt32, &i);
            registerField("s", kString, &s);
            registerField("f", kFloat32, &f);
            registerField("l", kVector, &l, kInt32);
            registerField("r", kRecord, static_cast<CJsonSerialize*>(&r));
        }
        int32_t i = 3;
        std::string s = "x";
        float f = 2.5f;
        std::vector<int32_t> l{4};
        Pair r;
    } m;
    // The integer and the string are reset as if their members were missing, while the float, the
    // list and the nested record keep what they had.
    EXPECT_EQ(m.fromJson("null"), T::ReadStatus::Ok);
    EXPECT_EQ(m.i, 0);
    EXPECT_EQ(m.s, "");
    EXPECT_EQ(m.f, 2.5f);
    EXPECT_EQ(m.l, std::vector<int32_t>({4}));
    EXPECT_EQ(m.r.a, 1);
}

TEST(CJsonSerialize, AcceptsCommentsAndTrailingText)
{
    One<int32_t> o(T::kInt32);
    EXPECT_EQ(o.fromJson("// note\n{\"x\":4 /* four */}"), T::ReadStatus::Ok);
    EXPECT_EQ(o.value, 4);
    // Reading ends with the first complete value, so the text behind it is no error.
    EXPECT_EQ(o.fromJson("{\"x\":1} xyz"), T::ReadStatus::Ok);
    EXPECT_EQ(o.value, 1);
}

TEST(CJsonSerialize, ExposesTheRegistry)
{
    Holder holder;
    const auto& fields = holder.fields();
    ASSERT_EQ(fields.size(), 2u);
    // The list keeps the order of registration, with items before inner, although the written text
    // sorts them the other way round.
    EXPECT_EQ(fields[0].name, "items");
    EXPECT_EQ(fields[0].type, T::kVector);
    EXPECT_EQ(fields[0].elementKind, T::kRecord);
    EXPECT_EQ(fields[0].address, static_cast<void*>(&holder.items));
    EXPECT_EQ(fields[1].type, T::kRecord);
}
