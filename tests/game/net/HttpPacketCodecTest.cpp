/*
 * Checks how the codec turns a packet into a post body: its first four bytes, a checksum, a start
 * index, then the payload, XORed with the key from that index on or left plain under index 0. The
 * codec is one shared instance, so the fixture saves its key and puts it back. Tests fix the drawn
 * number to make the start index predictable, then run both coding steps through one helper and
 * compare bytes.
 */
#include "game/net/HttpPacketCodec.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Sets the codec's key and drawn number for one test and restores it after.
class CodecFixture : public ::testing::Test {
protected:
    void SetUp() override { _savedKey = codec()->keyBytes(); }
    void TearDown() override
    {
        codec()->setKeyBytes(_savedKey);
        codec()->setNumberSource(nullptr);
    }
    static HttpPacketCodec* codec() { return HttpPacketCodec::getInstance(); }
    // Runs the two steps in the order they depend on: the first adds one byte, and its result is
    // the input of the second, which adds another. A 16-byte packet comes out as 18.
    static Bytes body(const Bytes& packet, bool scramble)
    {
        Bytes coded(packet.size() + 1), out(packet.size() + 2);
        int n = httpPostDataCode(coded.data(), packet.data(), static_cast<int>(packet.size()), scramble);
        // A fatal ASSERT cannot be used here, since it returns no value from a function that must
        // return one.
        EXPECT_EQ(n, static_cast<int>(packet.size()) + 1);
        n = HttpPostFrontPacket(out.data(), coded.data(), n);
        EXPECT_EQ(n, static_cast<int>(packet.size()) + 2);
        return out;
    }

private:
    Bytes _savedKey;
};

// A packet of 14 header bytes plus two payload bytes.
const Bytes kPacket = {0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x1F, 0xAB, 0xCD};

} // namespace

TEST_F(CodecFixture, ScramblesFromTheDrawnStartIndex)
{
    codec()->setKeyBytes({0x10, 0x20, 0x30, 0x40, 0x50});
    codec()->setNumberSource([] { return 7u; });
    LogCapture log;
    // i0 = 7 mod 3 + 1 = 2: key bytes 2,3,4,0,1,2,... over the 12 payload bytes.
    const Bytes payload = {0x30 ^ 0, 0x40 ^ 0,    0x50 ^ 0,    0x10 ^ 0,    0x20 ^ 0,    0x30 ^ 0,
                           0x40 ^ 0, 0x50 ^ 0x01, 0x10 ^ 0x02, 0x20 ^ 0x1F, 0x30 ^ 0xAB, 0x40 ^ 0xCD};
    // The checksum starts from the start index, not zero, and runs over the payload after
    // scrambling.
    unsigned char checksum = 2;
    for (unsigned char b : payload)
        checksum ^= b;
    Bytes expected = {0x00, 0x00, 0x00, 0x10, checksum, 0x02};
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(body(kPacket, true), expected);
    // The whole log is compared, so the index line must appear exactly twice for one packet.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>({"httpPostDataCode encodeIndex 2", "httpPostDataCode encodeIndex 2"}));
}

TEST_F(CodecFixture, LeavesUnscrambledPacketsPlain)
{
    codec()->setKeyBytes({0x10, 0x20, 0x30});
    const Bytes out = body(kPacket, false);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(Bytes(out.begin() + 6, out.end()), Bytes(kPacket.begin() + 4, kPacket.end()));
    unsigned char checksum = 0;
    for (size_t k = 4; k < kPacket.size(); ++k)
        checksum ^= kPacket[k];
    EXPECT_EQ(out[4], checksum);

    // The smallest packet, with no payload after its 14 header bytes: the length field stays 0x0E
    // although the body grows to 16.
    const Bytes headerOnly(kPacket.begin(), kPacket.begin() + 14);
    Bytes headerPacket = headerOnly;
    headerPacket[3] = 0x0E;
    const Bytes small = body(headerPacket, false);
    ASSERT_EQ(small.size(), 16u);
    EXPECT_EQ(Bytes(small.begin(), small.begin() + 4), Bytes({0, 0, 0, 0x0E}));
}

TEST_F(CodecFixture, ShortKeysSendThePacketPlain)
{
    // The start is drawn from key length minus two values, so two bytes or fewer leave nothing to
    // draw from. The empty key logs a line of its own besides.
    for (const Bytes& key : {Bytes{}, Bytes{0x01}, Bytes{0x01, 0x02}}) {
        codec()->setKeyBytes(key);
        codec()->setNumberSource([] { return 7u; });
        LogCapture log;
        const Bytes out = body(kPacket, true);
        EXPECT_EQ(out[5], 0) << key.size();
        EXPECT_EQ(Bytes(out.begin() + 6, out.end()), Bytes(kPacket.begin() + 4, kPacket.end())) << key.size();
        EXPECT_TRUE(log.contains("too short")) << key.size();
        EXPECT_EQ(log.contains("encode key is null!!"), key.empty());
    }
}

TEST_F(CodecFixture, StartIndexFitsItsByteForLongKeys)
{
    // Key bytes that differ along the key, so the payload shows which start was used.
    Bytes key(400);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i * 13 + 1);
    codec()->setKeyBytes(key);
    // The drawn number is reduced modulo 255 here, not 398, so the index fits one byte: 254 gives
    // 255, 255 gives 1, 397 gives 143, and 0xFFFFFFFF gives 1.
    for (uint32_t drawn : {0u, 254u, 255u, 397u, 0xFFFFFFFFu}) {
        codec()->setNumberSource([drawn] { return drawn; });
        const Bytes out = body(kPacket, true);
        EXPECT_EQ(out[5], drawn % 255 + 1) << drawn;
        // The index the server reads is the one the payload was scrambled from.
        Bytes unscrambled;
        for (size_t j = 6; j < out.size(); ++j)
            unscrambled.push_back(out[j] ^ key[(out[5] + j - 6) % key.size()]);
        EXPECT_EQ(unscrambled, Bytes(kPacket.begin() + 4, kPacket.end())) << drawn;
    }
}

TEST_F(CodecFixture, DefaultGeneratorStaysInRange)
{
    // No number source is set, so the codec draws for itself. Four key bytes leave 4 - 2 = 2
    // possible starts, 1 and 2.
    codec()->setKeyBytes({1, 2, 3, 4});
    for (int i = 0; i < 50; ++i) {
        const Bytes out = body(kPacket, true);
        EXPECT_TRUE(out[5] == 1 || out[5] == 2) << int(out[5]);
    }
}

TEST(HttpPacketCodec, OnlyTheSessionValueCountsAsSecret)
{
    // This test does without the fixture, so it has to put the shared session value back itself.
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    const uint64_t saved = codec->sessionValue();
    codec->setSessionValue(42);
    EXPECT_TRUE(codec->isSessionValue(42));
    EXPECT_FALSE(codec->isSessionValue(41));
    codec->setSessionValue(saved);
}
