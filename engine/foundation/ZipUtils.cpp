/*
 * Unpacks zlib, gzip and GEZ data, decodes base64 and runs XXTEA over byte buffers. A GEZ buffer
 * has its header checked, is unscrambled in a copy when its fourth byte is 'p', and then goes
 * through inflateMemoryWithHint, which enforces the size limit. The scramble uses a key stream
 * that is itself XXTEA output, built on first use and kept until setGEZKey changes the key; both
 * are guarded by s_gezMutex. The key must therefore be set before encrypted data is unpacked.
 * Calls that fail free their blocks.
 */
#include "engine/foundation/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace ge {

namespace {

constexpr std::size_t kDefaultInflateHint = 256 * 1024;
// Floor for the first block, so that a tiny or zero hint does not cause a long run of doublings.
constexpr std::size_t kMinInflateHint = 1024;
std::atomic<std::size_t> s_maxInflatedSize{128u * 1024 * 1024};

// ---- XXTEA over 32-bit words (standard delta and round count) ----

constexpr std::uint32_t kXxteaDelta = 0x9E3779B9u;

// Mixes a word's two neighbours, y after it and z before it, with the running sum and one key
// word. The key index (p & 3) ^ e stays within 0..3 and changes with both position and round.
inline std::uint32_t xxteaMix(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                              const std::uint32_t* key)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

void xxteaEncryptWords(std::uint32_t* v, std::size_t n, const std::uint32_t* key)
{
    if (n < 2)
        return;
    // Short inputs get more rounds: 32 for 2 words, 6 for 1024. Decryption must derive the same
    // number from the same n.
    std::size_t rounds = 6 + 52 / n;
    std::uint32_t sum = 0;
    std::uint32_t z = v[n - 1];
    std::uint32_t y;
    do {
        sum += kXxteaDelta;
        std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            // z becomes the freshly encrypted word and feeds the next one, so the order of the
            // walk is part of the result.
            z = v[p] += xxteaMix(sum, y, z, p, e, key);
        }
        // The last word wraps around and takes the already changed first word as its neighbour.
        y = v[0];
        z = v[n - 1] += xxteaMix(sum, y, z, p, e, key);
    } while (--rounds);
}

void xxteaDecryptWords(std::uint32_t* v, std::size_t n, const std::uint32_t* key)
{
    if (n < 2)
        return;
    std::size_t rounds = 6 + 52 / n;
    // Starts at the sum that encryption ended with, modulo 2^32, and counts back down. The words
    // are also walked from last to first, so each step sees the neighbours that encryption saw.
    std::uint32_t sum = static_cast<std::uint32_t>(rounds * kXxteaDelta);
    std::uint32_t y = v[0];
    std::uint32_t z;
    do {
        std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= xxteaMix(sum, y, z, p, e, key);
        }
        z = v[n - 1];
        y = v[0] -= xxteaMix(sum, y, z, p, e, key);
        sum -= kXxteaDelta;
    } while (--rounds);
}

// Bytes to little-endian words, the last one zero-padded.
std::vector<std::uint32_t> toWords(const unsigned char* bytes, std::size_t length, std::size_t wordCount)
{
    // The caller must provide wordCount * 4 >= length. Bytes 01 02 03 04 05 in two words become
    // 0x04030201 and 0x00000005.
    std::vector<std::uint32_t> words(wordCount, 0);
    for (std::size_t i = 0; i < length; ++i)
        words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << ((i % 4) * 8);
    return words;
}

std::array<std::uint32_t, 4> toKey(const unsigned char* key, std::size_t keyLength)
{
    unsigned char padded[16] = {};
    // Key bytes past the 16th are ignored.
    if (key)
        std::memcpy(padded, key, std::min<std::size_t>(keyLength, sizeof(padded)));
    std::array<std::uint32_t, 4> words{};
    std::vector<std::uint32_t> packed = toWords(padded, sizeof(padded), 4);
    std::copy(packed.begin(), packed.end(), words.begin());
    return words;
}

// ---- encrypted GEZ key stream ----

constexpr std::size_t kKeyStreamWords = 1024;
// The first 512 words of the body (2048 bytes) are all scrambled; after them only one word in 64
// is.
constexpr std::size_t kFullyScrambledUnits = 512;
constexpr std::size_t kSparseScrambleStep = 64;
constexpr std::size_t kGEZHeaderSize = 16;
// Scrambling starts inside the 16-byte header, at the size field. The bytes before it stay
// readable, so a buffer can be recognised without the key.
constexpr std::size_t kGEZScrambleOffset = 12;

using KeyStream = std::array<std::uint32_t, kKeyStreamWords>;

std::mutex s_gezMutex;
std::uint32_t s_gezKey[4] = {0, 0, 0, 0};
KeyStream s_keyStream;
bool s_keyStreamReady = false;

// Returns a copy, so the caller can work on it without the lock even if setGEZKey runs meanwhile.
KeyStream currentKeyStream()
{
    std::lock_guard<std::mutex> lock(s_gezMutex);
    if (!s_keyStreamReady) {
        // The stream is the encryption of 1024 zero words; the refill matters because an earlier
        // stream may still be in the array.
        s_keyStream.fill(0);
        xxteaEncryptWords(s_keyStream.data(), s_keyStream.size(), s_gezKey);
        s_keyStreamReady = true;
    }
    return s_keyStream;
}

std::uint32_t readBigEndian16(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

std::uint32_t readBigEndian32(const unsigned char* p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // an int. Bytes 00 01 00 00 give 65536.
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Shared failure exit. The stream is passed as null when inflateInit2 failed or inflateEnd has
// already run.
std::int64_t failInflate(z_stream* stream, unsigned char* block, unsigned char** out)
{
    if (stream)
        inflateEnd(stream);
    std::free(block);
    *out = nullptr;
    return 0;
}

} // namespace

void ZipUtils::setMaxInflatedSize(std::size_t bytes)
{
    s_maxInflatedSize = bytes;
}

std::size_t ZipUtils::getMaxInflatedSize()
{
    return s_maxInflatedSize;
}

std::int64_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, std::size_t inLength, unsigned char** out,
                                             std::size_t outLengthHint, const Growth& grow)
{
    if (!out)
        return 0;
    *out = nullptr;
    // Read once, so a limit changed by another thread does not affect a call already under way.
    const std::size_t maxSize = getMaxInflatedSize();
    if (!in || inLength == 0 || maxSize == 0)
        return 0;

    // A hint read from a file is as untrusted as the data: keep it in bounds.
    std::size_t blockSize = std::min(std::max(outLengthHint, kMinInflateHint), maxSize);
    if (grow && !grow(blockSize))
        return 0;
    auto* block = static_cast<unsigned char*>(std::malloc(blockSize));
    if (!block)
        return 0;

    z_stream stream{};
    // 15 is the largest window size; adding 32 turns on zlib's detection of zlib and gzip headers.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return failInflate(nullptr, block, out);

    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        // zlib counts in 32 bits: hand over input and room in slices.
        if (stream.avail_in == 0 && consumed < inLength) {
            std::size_t slice = std::min<std::size_t>(inLength - consumed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(in + consumed);
            stream.avail_in = static_cast<uInt>(slice);
            consumed += slice;
        }
        if (stream.avail_out == 0) {
            if (produced == blockSize) {
                if (blockSize >= maxSize)
                    return failInflate(&stream, block, out); // larger than allowed
                // Comparing with half the limit keeps the doubling from overflowing or passing the
                // limit. With a limit of 1000 KiB, 256 KiB grows to 512 and then to 1000.
                std::size_t grown = blockSize > maxSize / 2 ? maxSize : blockSize * 2;
                // Only the increase is requested, since the current block was already granted.
                if (grow && !grow(grown - blockSize))
                    return failInflate(&stream, block, out);
                auto* bigger = static_cast<unsigned char*>(std::realloc(block, grown));
                // A failed realloc leaves the old block allocated, so failInflate can still free
                // it.
                if (!bigger)
                    return failInflate(&stream, block, out);
                block = bigger;
                blockSize = grown;
            }
            // Recomputed from produced because realloc may have moved the block.
            stream.next_out = block + produced;
            stream.avail_out = static_cast<uInt>(std::min<std::size_t>(blockSize - produced, UINT_MAX));
        }

        uInt roomBefore = stream.avail_out;
        int status = inflate(&stream, Z_NO_FLUSH);
        produced += roomBefore - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means that no progress was possible; the next pass supplies more room
        // or input, or the check below ends the loop.
        if (status != Z_OK && status != Z_BUF_ERROR)
            return failInflate(&stream, block, out); // data, dictionary, memory or stream error
        // Room left but no input left: the stream was cut short.
        if (stream.avail_out > 0 && stream.avail_in == 0 && consumed == inLength)
            return failInflate(&stream, block, out);
    }
    inflateEnd(&stream);
    // A valid stream of zero bytes also counts as failure, because 0 is the failure result.
    if (produced == 0)
        return failInflate(nullptr, block, out);
    *out = block;
    return static_cast<std::int64_t>(produced);
}

std::int64_t ZipUtils::inflateMemory(const unsigned char* in, std::size_t inLength, unsigned char** out,
                                     const Growth& grow)
{
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint, grow);
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, std::size_t length)
{
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isGEZBuffer(const unsigned char* buffer, std::size_t length)
{
    // The length test comes before the byte tests and also covers the header fields that
    // inflateGEZBuffer reads, up to offset 15.
    return buffer && length >= kGEZHeaderSize && buffer[0] == 'G' && buffer[1] == 'E' && buffer[2] == 'Z' &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

std::int64_t ZipUtils::inflateGEZBuffer(const unsigned char* buffer, std::size_t length, unsigned char** out,
                                        const Growth& grow)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!isGEZBuffer(buffer, length))
        return -1;
    const bool encrypted = buffer[3] == 'p';
    const std::uint32_t compression = readBigEndian16(buffer + 4);
    const std::uint32_t version = readBigEndian16(buffer + 6);
    // Only compression 0 is accepted, with version 0 for encrypted buffers and 0 to 2 for plain
    // ones.
    if (compression != 0 || (encrypted ? version != 0 : version > 2))
        return -1;

    // Unscramble a copy: the caller's buffer stays readable a second time.
    std::vector<unsigned char> plain;
    const unsigned char* data = buffer;
    if (encrypted) {
        if (grow && !grow(length))
            return -1;
        plain.assign(buffer, buffer + length);
        toggleGEZScramble(plain.data(), plain.size());
        data = plain.data();
    }

    // Read from data, not buffer: in an encrypted container this field is scrambled too.
    const std::uint32_t stated = readBigEndian32(data + 12);
    if (stated == 0 || stated > getMaxInflatedSize())
        return -1;
    // The stated size is only a claim: the block grows as data arrives.
    unsigned char* block = nullptr;
    const std::int64_t unpacked = inflateMemoryWithHint(data + kGEZHeaderSize, length - kGEZHeaderSize, &block,
                                                        std::min<std::size_t>(stated, kDefaultInflateHint), grow);
    // A failed inflate returns 0, which cannot match because stated is not 0; block is then null
    // and free does nothing.
    if (unpacked != static_cast<std::int64_t>(stated)) {
        std::free(block);
        return -1;
    }
    *out = block;
    return stated;
}

void ZipUtils::toggleGEZScramble(unsigned char* buffer, std::size_t length)
{
    if (!buffer || length < kGEZScrambleOffset)
        return;
    const KeyStream keyStream = currentKeyStream();
    // Whole words only: 1 to 3 bytes left at the end are not scrambled.
    const std::size_t units = (length - kGEZScrambleOffset) / 4;
    unsigned char* body = buffer + kGEZScrambleOffset;
    std::size_t keyIndex = 0;
    auto scramble = [&](std::size_t unit) {
        std::uint32_t word;
        // memcpy, because the body need not be aligned for 32-bit access.
        std::memcpy(&word, body + unit * 4, 4);
        word ^= keyStream[keyIndex];
        std::memcpy(body + unit * 4, &word, 4);
        // Advances per scrambled word, not per unit: unit 512 uses key word 512, but the next one,
        // unit 576, uses 513.
        keyIndex = (keyIndex + 1) % kKeyStreamWords;
    };
    const std::size_t dense = std::min(units, kFullyScrambledUnits);
    for (std::size_t unit = 0; unit < dense; ++unit)
        scramble(unit);
    for (std::size_t unit = kFullyScrambledUnits; unit < units; unit += kSparseScrambleStep)
        scramble(unit);
}

void ZipUtils::setGEZKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3)
{
    std::lock_guard<std::mutex> lock(s_gezMutex);
    s_gezKey[0] = k0;
    s_gezKey[1] = k1;
    s_gezKey[2] = k2;
    s_gezKey[3] = k3;
    // The stream is rebuilt on next use; without this the old key would stay in effect.
    s_keyStreamReady = false;
}

std::size_t base64Decode(const unsigned char* in, std::size_t inLength, unsigned char** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!in && inLength > 0)
        return 0;
    // The extra byte covers a short tail: "QQ=" has length 3, so the product is 0, yet it decodes
    // to one byte.
    auto* block = static_cast<unsigned char*>(std::malloc(inLength / 4 * 3 + 1));
    if (!block)
        return 0;

    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Explicitly signed, as plain char may be unsigned and -1 marks bytes outside the alphabet.
    signed char values[256];
    std::memset(values, -1, sizeof(values));
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);

    std::uint32_t bits = 0;
    int pending = 0;
    bool padded = false;
    std::size_t produced = 0;
    for (std::size_t i = 0; i < inLength; ++i) {
        if (in[i] == '=') {
            padded = true;
            break;
        }
        signed char value = values[in[i]];
        if (value < 0)
            continue;
        // Four 6-bit values make 24 bits, which leave as three bytes: "TWFu" becomes 0x4D616E,
        // "Man".
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++pending == 4) {
            block[produced++] = static_cast<unsigned char>(bits >> 16);
            block[produced++] = static_cast<unsigned char>(bits >> 8);
            block[produced++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }
    bool failed = false;
    if (padded) {
        // Three values hold 18 bits, so the lowest 2 are dropped: "TWE=" gives "Ma". Two values
        // hold 12 bits and drop 4. A single value has only 6 bits, too few for a byte.
        if (pending == 3) {
            block[produced++] = static_cast<unsigned char>(bits >> 10);
            block[produced++] = static_cast<unsigned char>(bits >> 2);
        } else if (pending == 2) {
            block[produced++] = static_cast<unsigned char>(bits >> 4);
        } else if (pending == 1) {
            std::fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            failed = true;
        }
    }
    if (failed) {
        std::fputs("Base64Utils: error decoding", stdout);
        std::free(block);
        return 0;
    }
    if (produced == 0) {
        std::free(block);
        return 0;
    }
    *out = block;
    return produced;
}

unsigned char* xxteaDecrypt(const unsigned char* data, std::size_t dataLength, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength)
{
    if (outLength)
        *outLength = 0;
    if (!data || dataLength == 0)
        return nullptr;
    const std::size_t n = (dataLength + 3) / 4;
    std::vector<std::uint32_t> words = toWords(data, dataLength, n);
    const std::array<std::uint32_t, 4> k = toKey(key, keyLength);
    xxteaDecryptWords(words.data(), n, k.data());

    // The last word is the plaintext length; unsigned arithmetic makes n == 1 fail.
    const std::size_t stored = words[n - 1];
    // The length must fall within the last data word: for n = 3 that is 5 to 8. A wrong key
    // usually fails here, but the check does not verify the content.
    if (stored < 4 * n - 7 || stored > 4 * n - 4)
        return nullptr;
    auto* result = static_cast<unsigned char*>(std::malloc(stored + 1));
    if (!result)
        return nullptr;
    for (std::size_t i = 0; i < stored; ++i)
        result[i] = static_cast<unsigned char>(words[i / 4] >> ((i % 4) * 8));
    result[stored] = 0;
    if (outLength)
        *outLength = stored;
    return result;
}

unsigned char* xxteaEncrypt(const unsigned char* data, std::size_t dataLength, const unsigned char* key,
                            std::size_t keyLength, std::size_t* outLength)
{
    if (outLength)
        *outLength = 0;
    // The length has to fit the one 32-bit word that stores it.
    if (!data || dataLength == 0 || dataLength > UINT32_MAX)
        return nullptr;
    // One word more than the data needs, for the length: 5 bytes take 2 words plus 1, giving 12
    // bytes of output. It also keeps n at 2 or more, below which the cipher would leave the words
    // unchanged.
    const std::size_t n = (dataLength + 3) / 4 + 1;
    std::vector<std::uint32_t> words = toWords(data, dataLength, n);
    words[n - 1] = static_cast<std::uint32_t>(dataLength);
    const std::array<std::uint32_t, 4> k = toKey(key, keyLength);
    xxteaEncryptWords(words.data(), n, k.data());

    auto* result = static_cast<unsigned char*>(std::malloc(n * 4));
    if (!result)
        return nullptr;
    for (std::size_t i = 0; i < n * 4; ++i)
        result[i] = static_cast<unsigned char>(words[i / 4] >> ((i % 4) * 8));
    if (outLength)
        *outLength = n * 4;
    return result;
}

} // namespace ge
