#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes big-endian values off the front of a received frame. Bounds-checked:
// a read that needs more bytes than are left (or a negative length) fails the
// reader, returns 0 or "" and consumes nothing; the failure is sticky, so a
// caller reads a whole packet and checks ok() once.
class PacketReader {
public:
    PacketReader(const unsigned char* data, size_t size);
    // Reads the bytes in place: they must outlive the reader.
    explicit PacketReader(const std::vector<unsigned char>& bytes);
    PacketReader(std::vector<unsigned char>&&) = delete;

    uint8_t readUInt8();
    int16_t readInt16();
    int32_t readInt32();
    int64_t readInt64();
    // A 32-bit integer divided by 10000 in float arithmetic.
    float readFixedFloat();
    // A signed 16-bit length n, then n bytes; the text ends at the first zero
    // byte among them, all n are consumed.
    std::string readString();
    void skip(int count);

    bool ok() const { return _ok; }
    void fail() { _ok = false; }
    size_t remaining() const { return _size - _position; }
    size_t position() const { return _position; }
    // The whole frame, for reading back bytes already read.
    const unsigned char* data() const { return _data; }

private:
    // The next count bytes, or null (and the reader failed) when they are not there.
    const unsigned char* take(size_t count);
    uint64_t readBigEndian(size_t width);

    const unsigned char* _data;
    size_t _size;
    size_t _position = 0;
    bool _ok = true;
};
