// Feeds arbitrary bytes to the FastLZ decoder: the first four bytes give the
// room (little-endian, at most 128 KiB, past level 2's farthest reference),
// the rest is the block. Whatever decodes is compressed again at both levels
// and must come back the same.
#include "FuzzSupport.h"

#include "engine/navigation/FastLZ.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string run = std::string("\x00\x01\x00\x00", 4) + std::string("\x00"
                                                                             "a"
                                                                             "\xE0\xF0\x00",
                                                                             5);
    fuzz::start("fastlz", {{"run", run}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t room = 0;
    std::memcpy(&room, data, 4);
    room %= (1u << 17) + 1;
    std::vector<unsigned char> out(room);
    const int n = ge::fastlz::decompress(data + 4, static_cast<int>(size - 4), out.data(), static_cast<int>(room));
    if (n <= 0)
        return 0;
    std::vector<unsigned char> block(static_cast<std::size_t>(ge::fastlz::maxCompressedSize(n)));
    std::vector<unsigned char> back(static_cast<std::size_t>(n));
    for (int level : {1, 2}) {
        const int m = ge::fastlz::compress(level, out.data(), n, block.data(), static_cast<int>(block.size()));
        if (m <= 0 || ge::fastlz::decompress(block.data(), m, back.data(), n) != n ||
            std::memcmp(back.data(), out.data(), static_cast<std::size_t>(n)) != 0)
            std::abort();
    }
    return 0;
}
