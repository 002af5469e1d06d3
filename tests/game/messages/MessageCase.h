#pragma once

#include "tests/game/messages/DecodeHelpers.h"

#include <ostream>

// One hand-built message body and the JSON text it must give; the body must
// be read to its last byte and no further.
struct MessageCase {
    const char* what;
    int id;
    FrameBuilder body;
    const char* json;
};

inline std::ostream& operator<<(std::ostream& out, const MessageCase& c)
{
    return out << c.what;
}

class MessageCaseTest : public ::testing::TestWithParam<MessageCase> {};

#define GE_MESSAGE_CASES(Suite, ...)                                                                                   \
    class Suite : public MessageCaseTest {};                                                                           \
    TEST_P(Suite, GivesItsJsonText)                                                                                    \
    {                                                                                                                  \
        EXPECT_EQ(decodeOne(GetParam().id, GetParam().body), GetParam().json);                                         \
    }                                                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Catalogue, Suite, ::testing::Values(__VA_ARGS__))
