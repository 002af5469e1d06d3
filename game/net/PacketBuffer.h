#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Big-endian writer of one outgoing packet in a fixed 1024-byte block. A
// write that would not fit is refused whole and marks the buffer overflowed;
// every later write is refused too, so a packet is either complete or known
// to be unusable.
class PacketBuffer {
public:
    static constexpr int kCapacity = 1024;

    PacketBuffer();
    ~PacketBuffer();
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    void writeU8(int value);
    void writeU16(int value);
    void writeU32(int32_t value);
    void writeU64(uint64_t value);
    // A 16-bit byte count, then the bytes.
    void writeBytes(const void* bytes, int count);
    void writeString(const std::string& text);

    int length() const { return _length; }
    bool overflowed() const { return _overflowed; }
    // Patches the length into bytes 0 to 3 and returns the block.
    unsigned char* finish();

private:
    bool reserve(int count);
    // The low width bytes of value, most significant first.
    void writeBigEndian(uint64_t value, int width);

    std::unique_ptr<unsigned char[]> _block;
    int _length = 0;
    bool _overflowed = false;
};
