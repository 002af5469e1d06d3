/*
 * Tests unpacking of zlib and gzip streams and GEZ containers, base64 decoding and the XXTEA
 * cipher. Input is built in memory by small packers and then damaged, shortened or given false
 * lengths, so success and failure start from the same known data. The unpacking calls hand back a
 * block through an output pointer, and the helpers take ownership of it at once and turn it into a
 * byte vector or a string. The inflate limit and the GEZ key are settings that outlive a call: the
 * limit is restored by a guard, while tests that scramble data set the key first.
 */
#include "engine/foundation/ZipUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ge::ZipUtils;
using Bytes = std::vector<unsigned char>;

// The blocks handed back by the library are released with free, so the default delete of
// unique_ptr would be wrong for them. A null pointer is fine, as unique_ptr then skips the
// deleter.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Block = std::unique_ptr<unsigned char, FreeDeleter>;

// windowBits 15 gives a zlib stream, 15 + 16 a gzip one.
Bytes deflateBytes(const Bytes& input, int windowBits = 15)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound covers the worst case for this stream, so a single deflate call with Z_FINISH
    // can complete without a loop for more output.
    Bytes out(deflateBound(&s, input.size()) + 32);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // total_out has to be read before deflateEnd, and the vector is cut to it so that no unused
    // tail is taken for packed data.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Compressible but not trivially repetitive.
Bytes sampleBytes(std::size_t size)
{
    Bytes bytes(size);
    // The fixed seed gives the same bytes on every run. Sixteen letters carry about four bits
    // each, so the packed form stays near half the size and its length remains large enough to cut
    // or damage.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<unsigned char>((x >> 16) % 16 + 'a');
    }
    return bytes;
}

Bytes inflated(const Bytes& packed, std::size_t hint = 256 * 1024)
{
    // The output pointer starts as a bad non-null value, so a failing call must set it to null
    // itself to pass the check below. A length of 0 means failure here, and callers see it as an
    // empty vector.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    std::int64_t length = ZipUtils::inflateMemoryWithHint(packed.data(), packed.size(), &out, hint);
    // Ownership is taken before any check or copy, so the block is freed on both ways out.
    Block owner(out);
    if (length == 0) {
        EXPECT_EQ(out, nullptr);
        return {};
    }
    return Bytes(out, out + length);
}

// Sets the inflate limit for one scope and puts the previous value back at its end, also when a
// failed ASSERT returns early. The old limit is read in the initialiser, before the body
// overwrites it.
class MaxInflatedSize {
public:
    explicit MaxInflatedSize(std::size_t bytes) : _saved(ZipUtils::getMaxInflatedSize())
    {
        ZipUtils::setMaxInflatedSize(bytes);
    }
    ~MaxInflatedSize() { ZipUtils::setMaxInflatedSize(_saved); }

private:
    std::size_t _saved;
};

TEST(Inflate, ZlibAndGzipThroughTheSameCall)
{
    Bytes original = sampleBytes(5000);
    EXPECT_EQ(inflated(deflateBytes(original, 15)), original);
    Bytes gzip = deflateBytes(original, 15 + 16);
    EXPECT_TRUE(ZipUtils::isGZipBuffer(gzip.data(), gzip.size()));
    EXPECT_EQ(inflated(gzip), original);
}

TEST(Inflate, GrowsPastTheHintToTheExactLength)
{
    Bytes original = sampleBytes(1024 * 1024);
    // The default hint of 256 KiB is a quarter of the data, so the output block has to grow. A
    // hint of 0 must still get started, and one equal to the length must not add spare bytes to
    // the result.
    EXPECT_EQ(inflated(deflateBytes(original)), original);
    EXPECT_EQ(inflated(deflateBytes(original), 0), original);
    EXPECT_EQ(inflated(deflateBytes(original), 1024 * 1024), original);
}

TEST(Inflate, TruncatedInputFails)
{
    // The cuts fall inside the two-byte header, early in the data, in its middle, and in the
    // four-byte checksum at the end. Without the last four bytes the data itself is complete, yet
    // the call must fail because the stream has not ended.
    Bytes packed = deflateBytes(sampleBytes(300000));
    for (std::size_t keep :
         {std::size_t{1}, std::size_t{2}, std::size_t{10}, packed.size() / 2, packed.size() - 4, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        EXPECT_TRUE(inflated(Bytes(packed.begin(), packed.begin() + keep)).empty());
    }
}

TEST(Inflate, CorruptInputFails)
{
    Bytes original = sampleBytes(20000);
    Bytes packed = deflateBytes(original);
    // Each row flips bits in one byte. The two zlib header bytes, read as one number, must be a
    // multiple of 31, so a single changed bit in the second is noticed. The last byte belongs to
    // the checksum, which is compared after the data has been unpacked.
    struct Case {
        const char* name;
        std::size_t offset;
        unsigned char xorMask;
    } cases[] = {
        {"header", 0, 0xFF},
        {"header check", 1, 0x01},
        {"stream body", packed.size() / 2, 0x5A},
        {"checksum", packed.size() - 1, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = packed;
        bad[c.offset] ^= c.xorMask;
        EXPECT_TRUE(inflated(bad).empty());
    }
    EXPECT_TRUE(inflated(Bytes{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}).empty());

    // Null data with a length and real data with length 0 are both refused with a result of 0, and
    // no block is handed out.
    unsigned char* out = nullptr;
    EXPECT_EQ(ZipUtils::inflateMemory(nullptr, 10, &out), 0);
    EXPECT_EQ(ZipUtils::inflateMemory(packed.data(), 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(Inflate, OutputBeyondTheLimitFailsAndHugeHintsAreCapped)
{
    Bytes bomb = deflateBytes(Bytes(8 * 1024 * 1024, 0)); // about 8 KiB packed
    {
        // The guard lives in this inner block, so the former limit is back for the last check,
        // where the same input unpacks to its full 8 MiB.
        MaxInflatedSize limit(1024 * 1024);
        EXPECT_TRUE(inflated(bomb).empty());
        // Exactly the limit still fits.
        Bytes atLimit = sampleBytes(1024 * 1024);
        EXPECT_EQ(inflated(deflateBytes(atLimit)), atLimit);
        // windowBits 31 is 15 + 16, a gzip stream. Starting from a hint of 1000, growth has to end
        // exactly at the limit and not overshoot it.
        EXPECT_EQ(inflated(deflateBytes(atLimit, 31), 1000), atLimit);
        // A hostile hint does not make the first block exceed the limit.
        Bytes small = sampleBytes(1000);
        EXPECT_EQ(inflated(deflateBytes(small), SIZE_MAX), small);
    }
    EXPECT_EQ(inflated(bomb).size(), 8u * 1024 * 1024);
}

// GEZ container: signature, compression type, version, reserved, length, zlib stream.
Bytes makeGEZ(const Bytes& payload, char kind = '!', unsigned version = 0, unsigned compression = 0,
              std::int64_t statedLength = -1)
{
    // A negative argument means the true payload size; any other value is written as it stands, so
    // that tests can state a false length.
    std::uint32_t stated =
        statedLength < 0 ? static_cast<std::uint32_t>(payload.size()) : static_cast<std::uint32_t>(statedLength);
    // The header takes 16 bytes, with numbers stored high byte first: signature at 0, compression
    // at 4, version at 6, reserved at 8 and length at 12. The zlib stream starts at 16.
    Bytes gez = {'G',
                 'E',
                 'Z',
                 static_cast<unsigned char>(kind),
                 static_cast<unsigned char>(compression >> 8),
                 static_cast<unsigned char>(compression),
                 static_cast<unsigned char>(version >> 8),
                 static_cast<unsigned char>(version),
                 0,
                 0,
                 0,
                 0,
                 static_cast<unsigned char>(stated >> 24),
                 static_cast<unsigned char>(stated >> 16),
                 static_cast<unsigned char>(stated >> 8),
                 static_cast<unsigned char>(stated)};
    Bytes stream = deflateBytes(payload);
    gez.insert(gez.end(), stream.begin(), stream.end());
    // Scrambling comes last because it works in place on the finished container, including the
    // length field at offset 12. It uses the key set at that moment, so the key must be set before
    // this helper is called.
    if (kind == 'p')
        ZipUtils::toggleGEZScramble(gez.data(), gez.size());
    return gez;
}

std::int64_t unpackGEZ(const Bytes& gez, Bytes* result = nullptr)
{
    // As in inflated, the bad start value makes the callee responsible for the null on failure.
    // Here failure is a negative length, and result is then left unchanged.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    std::int64_t length = ZipUtils::inflateGEZBuffer(gez.data(), gez.size(), &out);
    Block owner(out);
    if (length < 0)
        EXPECT_EQ(out, nullptr);
    else if (result)
        result->assign(out, out + length);
    return length;
}

TEST(GEZ, Recognition)
{
    Bytes gez = makeGEZ(sampleBytes(10));
    EXPECT_TRUE(ZipUtils::isGEZBuffer(gez.data(), gez.size()));
    // Fifteen bytes are one short of the full header, so even a correct signature is not enough.
    EXPECT_FALSE(ZipUtils::isGEZBuffer(gez.data(), 15));
    gez[3] = '?';
    EXPECT_FALSE(ZipUtils::isGEZBuffer(gez.data(), gez.size()));
    EXPECT_EQ(unpackGEZ(gez), -1);
}

TEST(GEZ, PlainAndEncryptedUnpack)
{
    // The key stays set between calls, and packing and unpacking must both run under the same one.
    ZipUtils::setGEZKey(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
    // The small payload ends within the first 512 four-byte units, where each unit is scrambled.
    // The large one packs to far more than that and also covers the sparse part.
    for (std::size_t size : {std::size_t{100}, std::size_t{200000}}) {
        Bytes payload = sampleBytes(size);
        for (unsigned version : {0u, 1u, 2u}) {
            Bytes result;
            ASSERT_EQ(unpackGEZ(makeGEZ(payload, '!', version), &result), static_cast<std::int64_t>(size));
            EXPECT_EQ(result, payload);
        }
        Bytes encrypted = makeGEZ(payload, 'p');
        const Bytes before = encrypted;
        Bytes result;
        ASSERT_EQ(unpackGEZ(encrypted, &result), static_cast<std::int64_t>(size));
        EXPECT_EQ(result, payload);
        // The caller's buffer is left alone, so it decodes again.
        EXPECT_EQ(encrypted, before);
        EXPECT_EQ(unpackGEZ(encrypted), static_cast<std::int64_t>(size));
    }
}

// The peak virtual size of this process, in KiB.
long peakVirtualKiB()
{
    // VmPeak is the highest virtual size so far and does not go down. The number starts after the
    // seven characters of the label; stol skips the blanks before it and stops at the unit. Where
    // the file cannot be read the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stol(line.substr(7));
    return 0;
}

// The stated length is a claim: nothing is set aside for it before the data
// arrives (here a few bytes that claim 120 MiB, under the inflate cap).
TEST(GEZ, StatedLengthIsNotAllocatedUpFront)
{
    const Bytes gez = makeGEZ(sampleBytes(100), '!', 0, 0, 120 << 20);
    // Taken after the container is built, so that the difference covers the unpacking alone. The
    // bound of 32 MiB leaves room for ordinary allocations but is far below the claimed 120 MiB.
    const long before = peakVirtualKiB();
    EXPECT_EQ(unpackGEZ(gez), -1);
    EXPECT_LT(peakVirtualKiB() - before, 32L * 1024) << "KiB more at the peak";
}

TEST(GEZ, ScrambleCoversTheFirst512UnitsThenEvery64th)
{
    ZipUtils::setGEZKey(1, 2, 3, 4);
    // The buffer holds 12 header bytes and 700 units of four bytes, all zero, so a unit that is no
    // longer zero has been changed by the scramble.
    Bytes buffer(12 + 4 * 700, 0);
    ZipUtils::toggleGEZScramble(buffer.data(), buffer.size());
    auto unitTouched = [&](std::size_t unit) { return std::memcmp(buffer.data() + 12 + unit * 4, "\0\0\0\0", 4) != 0; };
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 12, [](unsigned char b) { return b == 0; }));
    // Units 0 to 511 are covered without gaps; after that come 512, 576 and 640, in steps of 64.
    // The neighbours 513, 575 and 577 must stay as they were.
    for (std::size_t unit : {0u, 1u, 511u, 512u, 576u, 640u})
        EXPECT_TRUE(unitTouched(unit)) << unit;
    for (std::size_t unit : {513u, 575u, 577u, 699u})
        EXPECT_FALSE(unitTouched(unit)) << unit;
}

TEST(GEZ, BadHeadersAndLengthsFail)
{
    ZipUtils::setGEZKey(5, 6, 7, 8);
    // The payload has 4000 bytes, so the stated lengths 4001 and 3999 miss it by one on either
    // side; neither a short nor a cut result may be returned.
    Bytes payload = sampleBytes(4000);
    struct Case {
        const char* name;
        Bytes gez;
    } cases[] = {
        {"plain version 3", makeGEZ(payload, '!', 3)},
        {"plain compression 1", makeGEZ(payload, '!', 0, 1)},
        {"encrypted version 1", makeGEZ(payload, 'p', 1)},
        {"encrypted compression 1", makeGEZ(payload, 'p', 0, 1)},
        {"stream shorter than stated", makeGEZ(payload, '!', 0, 0, 4001)},
        {"stream longer than stated", makeGEZ(payload, '!', 0, 0, 3999)},
        {"stated length zero", makeGEZ(payload, '!', 0, 0, 0)},
        {"hostile stated length", makeGEZ(payload, '!', 0, 0, 0xFFFFFFFF)},
        {"encrypted with another key",
         [&] {
             Bytes gez = makeGEZ(payload, 'p');
             ZipUtils::setGEZKey(9, 9, 9, 9);
             return gez;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unpackGEZ(c.gez), -1);
    }
    Bytes truncated = makeGEZ(payload);
    // Ten bytes take away the four-byte checksum and the end of the packed data, while the header
    // still states the full length.
    truncated.resize(truncated.size() - 10);
    EXPECT_EQ(unpackGEZ(truncated), -1);
}

std::string decode64(const std::string& text, std::size_t* length = nullptr)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    // The size is passed along with the data, so text with a zero byte inside reaches the decoder
    // whole.
    std::size_t n = ge::base64Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &out);
    Block owner(out);
    if (length)
        *length = n;
    if (n == 0) {
        EXPECT_EQ(out, nullptr);
    }
    return n ? std::string(reinterpret_cast<char*>(out), n) : std::string();
}

TEST(Base64, DecodingCases)
{
    // Four digits of 6 bits make three bytes. "QUI=" has three digits, 18 bits, which give the two
    // bytes "AB" and two bits left over. A single digit as in "Q===" has 6 bits, 2 short of a
    // byte, and is the row that reports an error.
    struct Case {
        std::string text;
        std::string expected; // empty: failure
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA", "ABC"}, // a partial group without "=" is dropped
        {"QU\r\nJD", "ABC"}, // line breaks skipped
        {std::string("QU\0JD", 5), "ABC"}, // a zero byte is skipped too
        {" Q U J D ", "ABC"},
        {"QUJD=QUJD", "ABC"}, // decoding stops at "="
        {"////", "\xFF\xFF\xFF"},
        {"+++/", "\xFB\xEF\xBF"},
        {"", ""},
        {"====", ""},
        {"!!!!", ""},
        {"Q===", ""}, // incomplete: at least 2 bits missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        std::string decoded = decode64(c.text);
        // Both captures end before the checks below, because failure messages printed during a
        // capture would be swallowed with it.
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decoded, c.expected);
        if (c.text == "Q===") {
            EXPECT_EQ(err, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            EXPECT_EQ(out, "Base64Utils: error decoding");
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST(Xxtea, KnownCiphertextDecrypts)
{
    // A fixed ciphertext pins the data format itself: a round trip would still pass if encryption
    // and decryption changed in the same way.
    std::size_t cipherLength = 0;
    std::string cipher = decode64("D4t0rVXUDl3bnWdERhqJmFIanfn/6zAxAY9jD6n9MSMQNoD8TOS4rHHcGuE=", &cipherLength);
    std::size_t length = 0;
    Block plain(ge::xxteaDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
                                 reinterpret_cast<const unsigned char*>("1234567890"), 10, &length));
    ASSERT_NE(plain, nullptr);
    // A zero byte follows the plaintext and is not counted in length, so the block can also be
    // read as a C string.
    EXPECT_EQ(plain.get()[length], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.get()), length),
              "Hello World! \xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\xAD\xE5\x9B\xBD"
              "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xEF\xBC\x81");
}

TEST(Xxtea, RoundTripsAndShortKeysArePadded)
{
    const unsigned char shortKey[] = {'s', 'e', 'c', 'r', 'e', 't'};
    // The ten elements without an initialiser are zero. Encrypting with this key and decrypting
    // with the six-byte one shows that short keys are filled up with zeros.
    unsigned char paddedKey[16] = {'s', 'e', 'c', 'r', 'e', 't'};
    // The cipher works on four-byte words, so the sizes lie on and beside word borders. Five bytes
    // fill two words with three bytes over, and the exact size must still come back.
    for (std::size_t size : {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{8}, std::size_t{1001}}) {
        SCOPED_TRACE(size);
        Bytes data = sampleBytes(size);
        std::size_t cipherLength = 0;
        Block cipher(ge::xxteaEncrypt(data.data(), data.size(), paddedKey, 16, &cipherLength));
        ASSERT_NE(cipher, nullptr);
        std::size_t length = 0;
        Block plain(ge::xxteaDecrypt(cipher.get(), cipherLength, shortKey, 6, &length));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(Bytes(plain.get(), plain.get() + length), data);
    }
}

TEST(Xxtea, BadInputGivesNullAndZeroLength)
{
    const unsigned char key[] = "0123456789abcdef";
    Bytes data = sampleBytes(40);
    std::size_t cipherLength = 0;
    Block cipher(ge::xxteaEncrypt(data.data(), data.size(), key, 16, &cipherLength));
    ASSERT_NE(cipher, nullptr);

    // The rows hold plain pointers into the cipher block, which therefore has to outlive the loop.
    // XXTEA needs at least two words, so four bytes are too few. The cut row loses one whole word
    // and still has a valid word count, so it must be recognised from the decrypted contents.
    struct Case {
        const char* name;
        const unsigned char* data;
        std::size_t length;
        const unsigned char* key;
    } cases[] = {
        {"no data", nullptr, 0, key},
        {"four bytes", cipher.get(), 4, key},
        {"three bytes", cipher.get(), 3, key},
        {"wrong key: stored length outside the window", cipher.get(), cipherLength,
         reinterpret_cast<const unsigned char*>("another key 1234")},
        {"cut ciphertext", cipher.get(), cipherLength - 4, key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start value of 99 shows that a failing call writes 0 to the length and does not
        // leave it alone.
        std::size_t length = 99;
        EXPECT_EQ(ge::xxteaDecrypt(c.data, c.length, c.key, 16, &length), nullptr);
        EXPECT_EQ(length, 0u);
    }
}

} // namespace
