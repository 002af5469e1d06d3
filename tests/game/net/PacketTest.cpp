/*
 * Checks packets byte by byte: what PacketBuffer writes, the header stCmdBase builds on top of it,
 * and what PacketReader takes apart. Small helpers copy a finished buffer into Bytes, so that
 * expectations can be written as literal bytes. The failure tests pin down that a refused write or
 * a short read leaves the length or position alone and that the failed state persists.
 */
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketBuffer.h"
#include "game/net/PacketReader.h"
#include "game/net/stCmdBase.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// finish() must come first, as it patches the length into the first four bytes; a buffer therefore
// starts with a writeU32 placeholder. The bytes are copied because after() returns them when its
// buffer is gone.
Bytes written(PacketBuffer& buffer)
{
    const unsigned char* block = buffer.finish();
    return Bytes(block, block + buffer.length());
}

// Writes into a fresh buffer and returns the bytes after the 4-byte prefix
// that finish() patches.
template <class F>
Bytes after(F&& write)
{
    PacketBuffer buffer;
    buffer.writeU32(0);
    write(buffer);
    Bytes bytes = written(buffer);
    return Bytes(bytes.begin() + 4, bytes.end());
}

// Sets the codec's session value for one scope and restores the old one, since the codec is shared
// by all tests in the process. It has to be declared before the command whose header should carry
// the value.
struct SessionValue {
    explicit SessionValue(uint64_t value) : saved(HttpPacketCodec::getInstance()->sessionValue())
    {
        HttpPacketCodec::getInstance()->setSessionValue(value);
    }
    ~SessionValue() { HttpPacketCodec::getInstance()->setSessionValue(saved); }
    uint64_t saved;
};

} // namespace

TEST(PacketBuffer, WritesBigEndian)
{
    // Values too wide keep their low bytes: 70000 is 0x11170, which leaves 0x1170, and 300 is
    // 0x12C, which leaves 0x2C.
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeU16(70000); }), Bytes({0x11, 0x70}));
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeU8(300); }), Bytes({0x2C}));
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeU32(-2); }), Bytes({0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeU64(0x0102030405060708ULL); }), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    // A string is a two-byte length and its characters, with no terminator.
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeString("abc"); }), Bytes({0x00, 0x03, 'a', 'b', 'c'}));
    EXPECT_EQ(after([](PacketBuffer& b) { b.writeString(""); }), Bytes({0x00, 0x00}));
}

TEST(PacketBuffer, FinishPatchesTheLengthEachTime)
{
    PacketBuffer buffer;
    buffer.writeU32(0);
    buffer.writeU16(1);
    // The length counts its own four bytes: 4 + 2 = 6, and 7 after the next byte. Finishing does
    // not close the buffer to further writes.
    EXPECT_EQ(written(buffer), Bytes({0, 0, 0, 6, 0, 1}));
    buffer.writeU8(9);
    EXPECT_EQ(written(buffer), Bytes({0, 0, 0, 7, 0, 1, 9}));
}

TEST(PacketBuffer, RefusesWritesPastTheBlock)
{
    PacketBuffer buffer;
    // Two bytes are left for the string's length, so this fills the block exactly; a full block is
    // not yet an overflow.
    const std::string fits(PacketBuffer::kCapacity - 2, 'a');
    buffer.writeString(fits);
    EXPECT_FALSE(buffer.overflowed());
    EXPECT_EQ(buffer.length(), PacketBuffer::kCapacity);
    buffer.writeU8(1);
    EXPECT_TRUE(buffer.overflowed());
    EXPECT_EQ(buffer.length(), PacketBuffer::kCapacity);

    // A string longer than the block, and a half-fitting value, write nothing.
    PacketBuffer big;
    big.writeString(std::string(70000, 'b'));
    EXPECT_TRUE(big.overflowed());
    EXPECT_EQ(big.length(), 0);
    PacketBuffer edge;
    // writeBytes puts a two-byte count before the data, so the length becomes kCapacity - 4 + 2 =
    // kCapacity - 2. The four-byte value then finds room for only two and is refused whole.
    edge.writeBytes(std::string(PacketBuffer::kCapacity - 4, 'c').data(), PacketBuffer::kCapacity - 4);
    edge.writeU32(5);
    EXPECT_TRUE(edge.overflowed());
    EXPECT_EQ(edge.length(), PacketBuffer::kCapacity - 2);
    // Once overflowed, later small writes are refused too.
    edge.writeU8(1);
    EXPECT_EQ(edge.length(), PacketBuffer::kCapacity - 2);

    PacketBuffer negative;
    // A negative count is refused in the same way as one that is too large.
    negative.writeBytes("x", -1);
    EXPECT_TRUE(negative.overflowed());
}

TEST(stCmdBase, WritesTheHeader)
{
    SessionValue session(1);
    stCmdBase<(short)400> header;
    EXPECT_EQ(header.id(), 400);
    // 4 bytes of length, 8 of session and 2 of command.
    EXPECT_EQ(header.buffer()->length(), 14);
    unsigned char* packet = nullptr;
    int length = 0;
    ASSERT_TRUE(header.takePacket(&packet, &length));
    // takePacket hands the array over to the caller, who frees it with delete[].
    std::unique_ptr<unsigned char[]> owned(packet);
    // Reads one byte beyond the reported length: the packet is followed by a zero byte that length
    // does not count. 0x0190 is command 400.
    EXPECT_EQ(Bytes(packet, packet + length + 1), Bytes({0, 0, 0, 0x0E, 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0x90, 0}));
}

TEST(stCmdBase, TakesTheSessionValueWhenBuilt)
{
    // Eight different bytes show any mistake in their order; 638 is 0x027E.
    SessionValue session(0x1122334455667788ULL);
    stCmdBase<(short)638> header;
    EXPECT_EQ(header.sessionValue(), 0x1122334455667788ULL);
    unsigned char* packet = nullptr;
    int length = 0;
    ASSERT_TRUE(header.takePacket(&packet, &length));
    std::unique_ptr<unsigned char[]> owned(packet);
    EXPECT_EQ(Bytes(packet, packet + length),
              Bytes({0, 0, 0, 0x0E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x02, 0x7E}));
}

TEST(stCmdBase, RefusesAnOverflowedPacket)
{
    LogCapture log;
    stCmdBase<(short)509> header;
    // With the header already in the block, a string of the full capacity cannot fit.
    header.buffer()->writeString(std::string(PacketBuffer::kCapacity, 'x'));
    unsigned char* packet = nullptr;
    // An unlikely start value shows that a refused packet leaves the output arguments untouched.
    int length = -7;
    EXPECT_FALSE(header.takePacket(&packet, &length));
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(length, -7);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("509"), std::string::npos);
}

TEST(PacketReader, ReadsBigEndianValues)
{
    // Fixed floats are signed 32-bit integers divided by 10000: 0x3A98 is 15000, giving 1.5, and
    // 0xFFFFF63C is -2500, giving -0.25.
    const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x3A, 0x98, 0xFF, 0xFF, 0xF6, 0x3C, 0x80, 0, 0, 0, 0, 0, 0, 1};
    PacketReader reader(bytes);
    EXPECT_EQ(reader.readInt16(), -2);
    EXPECT_EQ(reader.readUInt8(), 255);
    EXPECT_EQ(reader.readFixedFloat(), 1.5f);
    EXPECT_EQ(reader.readFixedFloat(), -0.25f);
    EXPECT_EQ(reader.readInt64(), static_cast<int64_t>(0x8000000000000001ULL));
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(PacketReader, ReadsStrings)
{
    // The first string has length 5 but a zero byte after "ab". The text ends there, yet all five
    // bytes are consumed, so the position is 2 + 5 = 7.
    const Bytes bytes = {0x00, 0x05, 'a', 'b', 0x00, 'c', 'd', 0x00, 0x00, 0x00, 0x01, 'z'};
    PacketReader reader(bytes);
    EXPECT_EQ(reader.readString(), "ab");
    EXPECT_EQ(reader.position(), 7u);
    EXPECT_EQ(reader.readString(), "");
    EXPECT_EQ(reader.readString(), "z");
    EXPECT_TRUE(reader.ok());

    // 0x3039 is 12345. Unlike 1.5, 1.2345 has no exact binary form, hence the tolerant comparison.
    const Bytes nearest = {0x00, 0x00, 0x30, 0x39};
    PacketReader fixed(nearest);
    EXPECT_FLOAT_EQ(fixed.readFixedFloat(), 1.2345f);
}

TEST(PacketReader, FailsWhenBytesRunShort)
{
    struct Case {
        const char* what;
        Bytes bytes;
        void (*read)(PacketReader&);
    };
    // The string length is signed: 0x8000 reads as -32768 and must fail rather than count as
    // 32768.
    const Case cases[] = {
        {"int16 from one byte", {0x01}, [](PacketReader& r) { r.readInt16(); }},
        {"int32 from three", {1, 2, 3}, [](PacketReader& r) { r.readInt32(); }},
        {"int64 from seven", {1, 2, 3, 4, 5, 6, 7}, [](PacketReader& r) { r.readInt64(); }},
        {"uint8 from none", {}, [](PacketReader& r) { r.readUInt8(); }},
        {"string longer than the frame", {0x00, 0x09, 'a'}, [](PacketReader& r) { r.readString(); }},
        {"negative string length", {0x80, 0x00, 'a'}, [](PacketReader& r) { r.readString(); }},
        {"skip past the end", {1, 2}, [](PacketReader& r) { r.skip(3); }},
        {"negative skip", {1, 2}, [](PacketReader& r) { r.skip(-1); }},
    };
    for (const Case& c : cases) {
        PacketReader reader(c.bytes);
        c.read(reader);
        EXPECT_FALSE(reader.ok()) << c.what;
        // Sticky: a read that would fit now yields zero and consumes nothing.
        const size_t position = reader.position();
        // A skip that asks for nothing must not clear the failure. In the skip cases two bytes
        // remain, so a zero from the next read can only come from the failed state.
        reader.skip(0);
        EXPECT_EQ(reader.readUInt8(), 0) << c.what;
        EXPECT_EQ(reader.position(), position) << c.what;
    }
    const Bytes two = {1, 2};
    PacketReader untouched(two);
    // On a reader that has not failed, the same empty skip is valid and moves nothing.
    untouched.skip(0);
    EXPECT_TRUE(untouched.ok());
    EXPECT_EQ(untouched.remaining(), 2u);
}
