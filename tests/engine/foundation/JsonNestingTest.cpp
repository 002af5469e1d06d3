#include "engine/foundation/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonNesting, CountsBracketsOutsideStringsOnly)
{
    struct Case {
        std::string text;
        int limit;
        bool within;
    };
    const Case cases[] = {
        {"", 0, true},
        {"{}", 0, false},
        {"{}", 1, true},
        {"[[[1]]]", 2, false},
        {"[[[1]]]", 3, true},
        {"{\"a\":[{\"b\":[]}]}", 4, true},
        {"{\"a\":[{\"b\":[]}]}", 3, false},
        // Brackets inside strings, and escaped quotes, do not count.
        {"[\"[[[[\"]", 1, true},
        {"[\"\\\"[[[\"]", 1, true},
        // Siblings do not add up; closing brackets give the depth back.
        {"[[],[],[],[]]", 2, true},
        {std::string(100000, '['), 64, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ge::jsonNestsWithin(c.text, c.limit), c.within) << c.text.substr(0, 40) << " limit " << c.limit;
}

} // namespace
