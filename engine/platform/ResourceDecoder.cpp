/*
 * Turns resource bytes, scrambled or plain, into a fresh buffer of plain bytes. Decoding a file
 * loads it whole and hands it to the in-memory decoder, which tests for the sign, strips it and
 * XORs the rest with the repeating key. The key and sign are shared by the whole process and
 * guarded by one mutex, so a change affects only decodes that begin after it.
 */
#include "engine/platform/ResourceDecoder.h"

#include "engine/foundation/FileUtils.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace ge {

namespace {

std::mutex s_settingMutex;
std::string s_key = "Rq7vK2";
std::string s_sign = "GeScr4mbl";

} // namespace

ResourceDecoder* ResourceDecoder::getInstance()
{
    // A function-local static is created once even when the first images load
    // on two threads at once.
    static ResourceDecoder instance;
    return &instance;
}

bool ResourceDecoder::setKeyAndSign(const std::string& key, const std::string& sign)
{
    // An empty key would make the decoder take a remainder by zero, and an empty sign would match
    // all data.
    if (key.empty() || sign.empty())
        return false;
    std::lock_guard<std::mutex> lock(s_settingMutex);
    s_key = key;
    s_sign = sign;
    return true;
}

std::string ResourceDecoder::getKey()
{
    std::lock_guard<std::mutex> lock(s_settingMutex);
    return s_key;
}

std::string ResourceDecoder::getSign()
{
    std::lock_guard<std::mutex> lock(s_settingMutex);
    return s_sign;
}

unsigned char* ResourceDecoder::decodeFile(const char* path, std::int64_t* size) const
{
    *size = 0;
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!path || !fileUtils)
        return nullptr;
    std::int64_t length = 0;
    unsigned char* file = fileUtils->getFileData(path, "rb", &length);
    if (!file)
        return nullptr;
    unsigned char* result = decodeBuffer(file, length, size);
    std::free(file);
    return result;
}

unsigned char* ResourceDecoder::decodeBuffer(const unsigned char* bytes, std::int64_t length, std::int64_t* size) const
{
    *size = 0;
    if (!bytes || length < 0)
        return nullptr;
    std::string key, sign;
    {
        // Both strings are copied under one lock, so a concurrent change cannot pair an old key
        // with a new sign.
        std::lock_guard<std::mutex> lock(s_settingMutex);
        key = s_key;
        sign = s_sign;
    }
    const std::size_t signLength = sign.size(), keyLength = key.size();
    // Data shorter than the sign counts as plain, which also keeps the loop below within the
    // bytes.
    bool scrambled = std::uint64_t(length) >= signLength;
    for (std::size_t i = 0; scrambled && i < signLength; ++i)
        scrambled = (bytes[i] ^ static_cast<unsigned char>(key[i % keyLength])) == static_cast<unsigned char>(sign[i]);

    const std::size_t skip = scrambled ? signLength : 0;
    const std::size_t outLength = std::size_t(length) - skip;
    // At least one byte so that an empty result is still a buffer.
    unsigned char* out = new (std::nothrow) unsigned char[outLength ? outLength : 1];
    if (!out)
        return nullptr;
    if (outLength)
        std::memcpy(out, bytes + skip, outLength);
    if (scrambled) {
        // The key carries on from where the sign ended: with a 9-byte sign and a 6-byte key, the
        // first output byte uses key[9 % 6], which is key[3].
        for (std::size_t j = 0; j < outLength; ++j)
            out[j] ^= static_cast<unsigned char>(key[(j + signLength) % keyLength]);
    }
    *size = std::int64_t(outLength);
    return out;
}

} // namespace ge
