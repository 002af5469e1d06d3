#pragma once

#include <cstdint>

// The game's own copy of the resource descrambler, used by the XML module. It
// shares the key, the sign and the unscrambling with the image loader's copy
// (ge::ResourceDecoder), so files prepared once read alike on both roads.
class ResourceDecoder {
public:
    static ResourceDecoder* getInstance();

    // The plain content of the whole file as a new[] buffer the caller
    // delete[]s, with its length in *size; null and 0 when unreadable.
    unsigned char* decodeFile(const char* path, std::int64_t* size) const;

private:
    ResourceDecoder() = default;
};
