/*
 * Decodes big-endian fields from borrowed bytes by moving one position forward. Every read and
 * skip goes through take, which either hands out the next bytes and advances, or fails the reader
 * for good.
 */
#include "game/net/PacketReader.h"

#include <cstring>

// Null data counts as size 0, so reading a field fails instead of dereferencing it.
PacketReader::PacketReader(const unsigned char* data, size_t size) : _data(data), _size(data ? size : 0) {}

PacketReader::PacketReader(const std::vector<unsigned char>& bytes) : PacketReader(bytes.data(), bytes.size()) {}

const unsigned char* PacketReader::take(size_t count)
{
    if (!_ok || count > remaining()) {
        _ok = false;
        return nullptr;
    }
    const unsigned char* bytes = _data + _position;
    _position += count;
    return bytes;
}

uint64_t PacketReader::readBigEndian(size_t width)
{
    const unsigned char* bytes = take(width);
    uint64_t value = 0;
    for (size_t i = 0; bytes && i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

uint8_t PacketReader::readUInt8()
{
    return static_cast<uint8_t>(readBigEndian(1));
}

int16_t PacketReader::readInt16()
{
    // The bytes FF FE give 65534, which as a signed 16-bit value is -2.
    return static_cast<int16_t>(readBigEndian(2));
}

int32_t PacketReader::readInt32()
{
    return static_cast<int32_t>(readBigEndian(4));
}

int64_t PacketReader::readInt64()
{
    return static_cast<int64_t>(readBigEndian(8));
}

float PacketReader::readFixedFloat()
{
    return static_cast<float>(readInt32()) / 10000.0f;
}

std::string PacketReader::readString()
{
    const int16_t length = readInt16();
    if (length < 0) {
        _ok = false;
        return std::string();
    }
    const unsigned char* bytes = take(static_cast<size_t>(length));
    // A failed length read arrives here as length 0 and a failed take as null bytes; both must
    // leave before memchr.
    if (!_ok || length == 0)
        return std::string();
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
    // For five bytes "ab", 0, "cd" the text is "ab", though take has already passed all five.
    const size_t used = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes) : length;
    return std::string(reinterpret_cast<const char*>(bytes), used);
}

void PacketReader::skip(int count)
{
    if (count < 0) {
        _ok = false;
        return;
    }
    take(static_cast<size_t>(count));
}
