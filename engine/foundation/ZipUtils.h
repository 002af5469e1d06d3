#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ge {

// In-memory codecs. Every result block comes from malloc: free it with free
// or adopt it into a ge::Data.
class ZipUtils {
public:
    // Asked for the bytes a copy is about to take, before it takes them (the
    // first block and each growth): a caller charges them to its load. False
    // stops the copy, which then fails with nothing kept.
    using Growth = std::function<bool(std::size_t bytes)>;

    // Inflates a zlib or gzip stream (the header is detected) into a block
    // that starts at the hint and doubles when full, never beyond
    // getMaxInflatedSize(). Returns the inflated length, or 0 with *out null
    // on corrupt, truncated or oversized input, or input the growth refused.
    static std::int64_t inflateMemoryWithHint(const unsigned char* in, std::size_t inLength, unsigned char** out,
                                              std::size_t outLengthHint, const Growth& grow = nullptr);
    static std::int64_t inflateMemoryWithSize(const unsigned char* in, std::size_t inLength, unsigned char** out,
                                              std::size_t outLengthHint)
    {
        return inflateMemoryWithHint(in, inLength, out, outLengthHint);
    }
    // The same with a 256 KiB hint.
    static std::int64_t inflateMemory(const unsigned char* in, std::size_t inLength, unsigned char** out,
                                      const Growth& grow = nullptr);

    static bool isGZipBuffer(const unsigned char* buffer, std::size_t length);
    static bool isGEZBuffer(const unsigned char* buffer, std::size_t length);
    // Unpacks a plain or encrypted GEZ container. Returns the unpacked length,
    // or -1 with *out null when the header is unsupported, the stated length
    // exceeds getMaxInflatedSize() or the stream does not unpack to exactly
    // that length. The input is left as it is (an encrypted one is
    // unscrambled in a copy, which asks `grow` too).
    static std::int64_t inflateGEZBuffer(const unsigned char* buffer, std::size_t length, unsigned char** out,
                                         const Growth& grow = nullptr);

    // Scrambles or unscrambles (the same XOR) the body of an encrypted GEZ
    // buffer in place, from offset 12 on.
    static void toggleGEZScramble(unsigned char* buffer, std::size_t length);
    // The four key words of encrypted GEZ data (all zero until set).
    static void setGEZKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3);

    // Upper bound on any unpacked size, so that a hostile size field or a
    // decompression bomb cannot exhaust memory. 128 MiB by default.
    static void setMaxInflatedSize(std::size_t bytes);
    static std::size_t getMaxInflatedSize();
};

// Decodes standard base64, skipping characters outside the alphabet and
// stopping at the first "=". Returns the decoded length, or 0 with *out null.
std::size_t base64Decode(const unsigned char* in, std::size_t inLength, unsigned char** out);

// XXTEA with the usual byte framing: the last word holds the plaintext
// length. A key shorter than 16 bytes is padded with zero bytes. The result
// is followed by one zero byte that *outLength does not count; null with
// *outLength 0 on failure.
unsigned char* xxteaDecrypt(const unsigned char* data, std::size_t dataLength, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength);
// The inverse, for the tools that prepare encrypted files.
unsigned char* xxteaEncrypt(const unsigned char* data, std::size_t dataLength, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength);

} // namespace ge
