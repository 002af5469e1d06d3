/*
 * Decodes four small hand-built bodies and compares the whole JSON text, so a wrong width or sign
 * shows as a mismatch.
 */
#include "game/net/HttpPacketCodec.h"
#include "tests/game/messages/DecodeHelpers.h"

namespace {

TEST(SessionMessages, SmallMessagesKeepTheirWidthsAndSigns)
{
    // Read as a signed byte, 200 would show as -56.
    EXPECT_EQ(decodeOne(4996, FrameBuilder().u8(200)), "{\"state\":200}\n");
    EXPECT_EQ(decodeOne(4998, FrameBuilder().i32(-7)), "{\"cmdcode\":-7}\n");
    EXPECT_EQ(decodeOne(4999, FrameBuilder().u8(1).i32(2147483647)), "{\"serverTime\":2147483647,\"state\":1}\n");
    // The error code FF FE keeps its sign.
    EXPECT_EQ(decodeOne(5000, FrameBuilder().u8(0xFF).u8(0xFE).str("bad")), "{\"errorCode\":-2,\"value\":\"bad\"}\n");
}

} // namespace
