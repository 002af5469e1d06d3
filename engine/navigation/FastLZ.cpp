/*
 * Packs a block of bytes into literal runs and back-references, and unpacks such a block again.
 * The encoder looks up where recent three-byte sequences began in a hash table, flushes pending
 * literals before each match, and writes through a bounded sink whose overflow flag it tests once
 * at the end. The decoder takes the level from the first byte, then follows one control byte at a
 * time and checks both buffers before it copies. Nothing is kept between calls.
 */
#include "engine/navigation/FastLZ.h"

#include <cstring>
#include <vector>

namespace ge {
namespace fastlz {

namespace {

using Byte = std::uint8_t;

constexpr int kMaxLiteralRun = 32;
constexpr int kNearDistance = 8191; // largest (distance - 1) in 13 bits
constexpr int kFarDistance = 65535 + kNearDistance; // level 2: 16 more bits
constexpr int kLevel1MaxMatch = 264; // 9 + one length byte
constexpr int kHashBits = 13;

// Reads three bytes, the shortest match, so the caller must have them available. The
// multiplication spreads them into the upper bits and the shift keeps the top 13, giving a table
// index from 0 to 8191.
int hashOf(const Byte* p)
{
    const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

// Bytes past capacity are dropped and noted in full, so the encoder needs no check at each write.
struct Writer {
    Byte* out;
    int capacity;
    int size = 0;
    bool full = false;

    void put(int b)
    {
        if (size < capacity)
            out[size++] = static_cast<Byte>(b);
        else
            full = true;
    }
};

// The control byte of a run is its length minus one, 0 to 31. 70 literals become runs of 32, 32
// and 6 with control bytes 31, 31 and 5; a count of zero writes nothing, as when two matches
// adjoin.
void putLiterals(Writer& w, const Byte* from, int count)
{
    while (count > 0) {
        const int run = count < kMaxLiteralRun ? count : kMaxLiteralRun;
        w.put(run - 1);
        for (int i = 0; i < run; ++i)
            w.put(from[i]);
        from += run;
        count -= run;
    }
}

// A reference of len bytes (>= 3) starting distance bytes back (>= 1).
void putMatch(Writer& w, int level, int len, int distance)
{
    const int d = distance - 1;
    // At level 2 a near offset of 8191 (31 in the control byte, then 255) is an escape for two
    // more bytes. Distance 10000 gives d 9999 and farD 1808, written as 7 and 16.
    const bool far = level == 2 && d >= kNearDistance;
    const int nearD = far ? kNearDistance : d;
    const int lenCode = len - 2 < 7 ? len - 2 : 7;
    w.put((lenCode << 5) | (nearD >> 8));
    if (lenCode == 7) {
        int rest = len - 9;
        // A level 2 length goes on while its bytes are 255, so a rest of exactly 255 is written as
        // 255 and 0. Level 1 has a single byte, which its match limit of 264 keeps in range.
        if (level == 2) {
            for (; rest >= 255; rest -= 255)
                w.put(255);
        }
        w.put(rest);
    }
    w.put(nearD & 255);
    if (far) {
        const int farD = d - kNearDistance;
        w.put(farD >> 8);
        w.put(farD & 255);
    }
}

} // namespace

int maxCompressedSize(int length)
{
    // One control byte for each started run of 32, plus one: 100 bytes need at most 100 + 4 + 1 =
    // 105.
    return length < 1 ? 0 : length + (length + kMaxLiteralRun - 1) / kMaxLiteralRun + 1;
}

int compress(int level, const void* input, int length, void* out, int capacity)
{
    if (length < 1 || (level != 1 && level != 2) || !input || !out)
        return 0;
    const Byte* in = static_cast<const Byte*>(input);
    Writer w{static_cast<Byte*>(out), capacity};
    std::vector<int> table(1 << kHashBits, -1);
    const int maxDistance = (level == 1 ? kNearDistance : kFarDistance) + 1;
    int literalStart = 0;
    int i = 0;
    while (i + 3 <= length) {
        const int h = hashOf(in + i);
        const int candidate = table[h];
        table[h] = i;
        const int distance = i - candidate;
        // Different sequences can share a hash, so the bytes themselves are compared before a
        // candidate counts as a match.
        if (candidate < 0 || distance > maxDistance || std::memcmp(in + candidate, in + i, 3) != 0) {
            ++i;
            continue;
        }
        int len = 3;
        const int limit = level == 1 && length - i > kLevel1MaxMatch ? kLevel1MaxMatch : length - i;
        while (len < limit && in[candidate + len] == in[i + len])
            ++len;
        // A far reference costs five bytes: not worth it for short matches.
        if (level == 2 && distance - 1 >= kNearDistance && len < 5) {
            ++i;
            continue;
        }
        putLiterals(w, in + literalStart, i - literalStart);
        putMatch(w, level, len, distance);
        i += len;
        literalStart = i;
        // Positions inside a match are not entered in the table, apart from its last byte, which
        // lets a repeat that straddles the end be found.
        if (i + 3 <= length)
            table[hashOf(in + i - 1)] = i - 1;
    }
    putLiterals(w, in + literalStart, length - literalStart);
    if (w.full)
        return 0;
    // The first instruction is always a literal run, whose top bits are free.
    w.out[0] |= static_cast<Byte>((level - 1) << 5);
    return w.size;
}

int compress(const void* input, int length, void* out, int capacity)
{
    return compress(length < 65536 ? 1 : 2, input, length, out, capacity);
}

int decompress(const void* input, int length, void* out, int maxOut)
{
    if (!input || !out || length < 1 || maxOut < 0)
        return 0;
    const Byte* ip = static_cast<const Byte*>(input);
    const Byte* const ipEnd = ip + length;
    Byte* const start = static_cast<Byte*>(out);
    Byte* op = start;
    const long long room = maxOut;
    const int level = (*ip >> 5) + 1;
    if (level != 1 && level != 2)
        return 0;
    int ctrl = *ip++ & 31;
    for (;;) {
        if (ctrl < 32) {
            const int run = ctrl + 1;
            // Compared as remaining sizes, so no pointer is formed past either buffer.
            if (ipEnd - ip < run || room - (op - start) < run)
                return 0;
            std::memcpy(op, ip, static_cast<std::size_t>(run));
            ip += run;
            op += run;
        } else {
            long long len = (ctrl >> 5) + 2;
            long long distance = ((ctrl & 31) << 8) + 1;
            if (len == 9) {
                int code;
                do {
                    if (ip >= ipEnd)
                        return 0;
                    code = *ip++;
                    len += code;
                } while (level == 2 && code == 255 && len <= room);
            }
            if (ip >= ipEnd)
                return 0;
            const int low = *ip++;
            distance += low;
            if (level == 2 && low == 255 && (ctrl & 31) == 31) {
                if (ipEnd - ip < 2)
                    return 0;
                // Undoes the far form of putMatch(): bytes 7 and 16 give 1808 + 8191 + 1 = 10000.
                distance = ((ip[0] << 8) | ip[1]) + kNearDistance + 1;
                ip += 2;
            }
            if (distance > op - start || len > room - (op - start))
                return 0;
            // Byte by byte: a reference may overlap the bytes it produces.
            const Byte* ref = op - distance;
            for (long long k = 0; k < len; ++k)
                *op++ = *ref++;
        }
        if (ip >= ipEnd)
            break;
        ctrl = *ip++;
    }
    return static_cast<int>(op - start);
}

} // namespace fastlz
} // namespace ge
