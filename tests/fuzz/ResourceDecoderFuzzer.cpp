// Feeds arbitrary bytes to the resource descrambler; a scrambled result must
// scramble back to the input, a plain one must be the input.
#include "FuzzSupport.h"

#include "engine/platform/ResourceDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Startup builds a scrambled seed by XORing the sign and a small text with the repeating key, next
// to a plain one. Each input is then decoded, and the number of bytes dropped from its front tells
// which check applies. Any mismatch or null result aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string key = ge::ResourceDecoder::getKey();
    std::string scrambled = ge::ResourceDecoder::getSign() + "<x a=\"1\"/>";
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ key[i % key.size()]);
    fuzz::start("resource_decoder", {{"scrambled", scrambled}, {"plain", "\x89PNG\r\n\x1a\n"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::int64_t length = 0;
    std::unique_ptr<unsigned char[]> plain(
        ge::ResourceDecoder::getInstance()->decodeBuffer(data, std::int64_t(size), &length));
    if (!plain)
        std::abort();
    const std::size_t skipped = size - std::size_t(length);
    if (skipped == 0) {
        if (std::memcmp(plain.get(), data, size) != 0)
            std::abort();
        return 0;
    }
    const std::string key = ge::ResourceDecoder::getKey();
    // The key runs from the start of the input, dropped bytes included: with 4 skipped, output
    // byte 0 pairs with key index 4 and data[4].
    for (std::int64_t j = 0; j < length; ++j)
        if ((plain[j] ^ static_cast<unsigned char>(key[(j + skipped) % key.size()])) != data[j + skipped])
            std::abort();
    return 0;
}
