/*
 * Exercises the variant type through its public calls: conversions between kinds, changes of kind,
 * copying, moving, assignment and the text dump. A table drives the conversions, with one row per
 * stored value and one column per accessor. The ownership tests then change a copy or overwrite a
 * value from its own contents, and check that the other side or the result is still whole. The
 * payload tests read the kind before or together with the contents, because the container
 * accessors belong to a matching kind.
 */
#include "engine/foundation/Utils.h"
#include "engine/foundation/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using ge::Value;
using Type = ge::Value::Type;

// One table row: a stored value and the result expected from each accessor. There is no float
// column, because that result is derived from asDouble.
struct Conversion {
    const char* name;
    Value value;
    unsigned char asByte;
    int asInt;
    unsigned int asUnsigned;
    double asDouble;
    bool asBool;
    std::string asString;
};

ge::ValueMap oneEntryMap()
{
    ge::ValueMap map;
    map["k"] = Value(1);
    return map;
}

TEST(Value, ConversionTable)
{
    // In these rows asByte is the low eight bits of asInt: 300 gives 300 - 256 = 44, -5 gives 251,
    // and the saturated INT_MAX and INT_MIN give 255 and 0. Unsigned results depend on the stored
    // kind: the int -5 wraps to 2^32 - 5, while the float -1.7 clamps to 0. The text 99999999999
    // saturates as int but keeps its low 32 bits as unsigned. As bool, the texts "0" and "false"
    // are false by exact spelling, so "0.0", "FALSE" and even empty text are true.
    const Conversion cases[] = {
        {"none", Value(), 0, 0, 0, 0.0, false, ""},
        {"byte 65", Value(static_cast<unsigned char>(65)), 65, 65, 65, 65.0, true, "A"},
        {"byte 0", Value(static_cast<unsigned char>(0)), 0, 0, 0, 0.0, false, std::string(1, '\0')},
        {"int 300", Value(300), 44, 300, 300, 300.0, true, "300"},
        {"int -5", Value(-5), 251, -5, 4294967291u, -5.0, true, "-5"},
        {"unsigned max", Value(4294967295u), 255, -1, 4294967295u, 4294967295.0, true, "4294967295"},
        {"float 1.5", Value(1.5f), 1, 1, 1, 1.5, true, "1.5000000"},
        {"float -1.7", Value(-1.7f), 255, -1, 0, static_cast<double>(-1.7f), true, "-1.7000000"},
        {"float -1.0", Value(-1.0f), 255, -1, 0, -1.0, true, "-1.0000000"},
        {"float huge", Value(1e20f), 255, INT_MAX, UINT_MAX, static_cast<double>(1e20f), true,
         "100000002004087734272.0000000"},
        {"float -huge", Value(-1e20f), 0, INT_MIN, 0, static_cast<double>(-1e20f), true,
         "-100000002004087734272.0000000"},
        {"double 1.5", Value(1.5), 1, 1, 1, 1.5, true, "1.5000000000000000"},
        {"double 0", Value(0.0), 0, 0, 0, 0.0, false, "0.0000000000000000"},
        {"bool true", Value(true), 1, 1, 1, 1.0, true, "true"},
        {"bool false", Value(false), 0, 0, 0, 0.0, false, "false"},
        {"string 12abc", Value("12abc"), 12, 12, 12, 12.0, true, "12abc"},
        {"string abc", Value("abc"), 0, 0, 0, 0.0, true, "abc"},
        {"string 0", Value("0"), 0, 0, 0, 0.0, false, "0"},
        {"string false", Value("false"), 0, 0, 0, 0.0, false, "false"},
        {"string empty", Value(""), 0, 0, 0, 0.0, true, ""},
        {"string FALSE", Value("FALSE"), 0, 0, 0, 0.0, true, "FALSE"},
        {"string 0.0", Value("0.0"), 0, 0, 0, 0.0, true, "0.0"},
        {"string no", Value("no"), 0, 0, 0, 0.0, true, "no"},
        {"string -1", Value("-1"), 255, -1, 4294967295u, -1.0, true, "-1"},
        {"string overflow", Value("99999999999"), 255, INT_MAX, static_cast<unsigned int>(99999999999ul), 99999999999.0,
         true, "99999999999"},
        {"null text", Value(static_cast<const char*>(nullptr)), 0, 0, 0, 0.0, true, ""},
        {"vector", Value(ge::ValueVector{Value(1)}), 0, 0, 0, 0.0, false, ""},
        {"map", Value(oneEntryMap()), 0, 0, 0, 0.0, false, ""},
        {"int key map", Value(ge::ValueMapIntKey{{1, Value(2)}}), 0, 0, 0, 0.0, false, ""},
    };
    for (const Conversion& c : cases) {
        // Names the row in the failure message, since seven checks share this loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asByte(), c.asByte);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
}

TEST(Value, TextToNumberKeepsSevenDecimals)
{
    EXPECT_FLOAT_EQ(Value("3.14159265").asFloat(), 3.1415926f);
    EXPECT_DOUBLE_EQ(ge::utils::atof("3.14159265358"), 3.1415926);
    EXPECT_DOUBLE_EQ(ge::utils::atof(nullptr), 0.0);
    // Digits past the seventh decimal go; an exponent after them does not.
    EXPECT_DOUBLE_EQ(ge::utils::atof("1.00000000e5"), 100000.0);
    EXPECT_DOUBLE_EQ(ge::utils::atof("2.5e3"), 2500.0);
    // Both inputs are in the range of a double and differ by 45 digits, so equal results show that
    // digits beyond the first 255 are ignored.
    EXPECT_DOUBLE_EQ(ge::utils::atof(std::string(300, '1').c_str()), ge::utils::atof(std::string(255, '1').c_str()));
}

TEST(Value, KindChangesFreeTheOldPayload)
{
    Value v("text");
    v = 5;
    EXPECT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), 5);
    v = ge::ValueVector{Value(1), Value(2)};
    EXPECT_EQ(v.getType(), Type::VECTOR);
    // The value goes from a vector straight to an empty map, so asValueMap must be usable at once
    // without an assignment.
    v.reset(Type::MAP);
    EXPECT_TRUE(v.asValueMap().empty());
    EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 1.0f);
    v.clear();
    EXPECT_TRUE(v.isNull());
}

TEST(Value, CopiesAreDeepAndMovesLeaveNone)
{
    Value source(oneEntryMap());
    Value copy(source);
    // Changing an entry and adding another covers both ways in which a shared map would show
    // through in the source.
    copy.asValueMap()["k"] = Value(9);
    copy.asValueMap()["other"] = Value(true);
    EXPECT_EQ(source.asValueMap().size(), 1u);
    EXPECT_EQ(source.asValueMap().at("k").asInt(), 1);

    Value moved(std::move(copy));
    // A moved-from value has a defined state here: it is of the none kind, not an emptied map.
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(moved.asValueMap().size(), 2u);

    ge::ValueMap temporary = oneEntryMap();
    Value adopted(std::move(temporary));
    EXPECT_TRUE(temporary.empty());
    EXPECT_EQ(adopted.asValueMap().size(), 1u);
}

TEST(Value, SelfAndNestedAssignmentsAreSafe)
{
    Value v(ge::ValueVector{Value("first"), Value(ge::ValueVector{Value(7)})});
    // The alias puts the same object on both sides, so freeing the old payload before reading the
    // source would lose the two elements.
    Value& alias = v;
    v = alias;
    v = std::move(alias);
    ASSERT_EQ(v.getType(), Type::VECTOR);
    ASSERT_EQ(v.asValueVector().size(), 2u);

    // The source lives inside the value being replaced.
    v = v.asValueVector()[1];
    ASSERT_EQ(v.getType(), Type::VECTOR);
    EXPECT_EQ(v.asValueVector()[0].asInt(), 7);

    // The moved element lives in the vector that this assignment frees. It has to be taken out
    // first, and the kind then changes from vector to integer.
    v = std::move(v.asValueVector()[0]);
    EXPECT_EQ(v.getType(), Type::INTEGER);
    EXPECT_EQ(v.asInt(), 7);

    Value m(oneEntryMap());
    m = m.asValueMap();
    EXPECT_EQ(m.asValueMap().size(), 1u);

    Value holder(ge::ValueVector{Value(oneEntryMap())});
    // The source map sits two levels inside the holder, so it must survive the release of the
    // vector around it.
    holder = holder.asValueVector()[0].asValueMap();
    ASSERT_EQ(holder.getType(), Type::MAP);
    EXPECT_EQ(holder.asValueMap().at("k").asInt(), 1);
}

TEST(Value, DescriptionDump)
{
    EXPECT_EQ(Value(7).getDescription(), "\n7\n");
    EXPECT_EQ(Value(ge::ValueVector{}).getDescription(), "\n[\n]\n");

    ge::ValueMap map;
    map["b"] = Value(ge::ValueVector{Value(true)});
    // Each level of nesting adds one tab. A container starts on its own line after its key, while
    // a scalar follows the key directly; vector elements use their index as key.
    EXPECT_EQ(Value(map).getDescription(), "\n{\n\tb: \n\t[\n\t\t0: true\n\t]\n}\n");

    ge::ValueMapIntKey intMap;
    intMap[3] = Value("x");
    EXPECT_EQ(Value(intMap).getDescription(), "\n{\n\t3: x\n}\n");
}

TEST(Value, SharedEmptyInstances)
{
    EXPECT_TRUE(Value::Null.isNull());
    EXPECT_TRUE(ge::ValueMapNull.empty());
}

} // namespace
