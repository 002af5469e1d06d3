#pragma once

#include <cstdint>
#include <string>

namespace ge {

// Reads resource files that may ship scrambled: a file whose first bytes,
// XORed with the repeating key, spell the sign is unscrambled (the key runs
// on by file offset); any other file is returned as it is. The image loader's
// copy; safe to call from the loading thread.
class ResourceDecoder {
public:
    static ResourceDecoder* getInstance();

    // Whole file through the file utilities (search paths apply). A new[]
    // buffer the caller delete[]s, or null with *size 0 when unreadable.
    unsigned char* decodeFile(const char* path, std::int64_t* size) const;
    // The same over bytes already in memory.
    unsigned char* decodeBuffer(const unsigned char* bytes, std::int64_t length, std::int64_t* size) const;

    // The key and sign are a setting: change them at start-up, before images
    // load. Both must be non-empty; false leaves the current pair.
    static bool setKeyAndSign(const std::string& key, const std::string& sign);
    static std::string getKey();
    static std::string getSign();

private:
    ResourceDecoder() = default;
};

} // namespace ge
