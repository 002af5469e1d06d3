/*
 * Appends big-endian fields to a zeroed block, where reserve decides before a byte is stored
 * whether the field fits. finish then overwrites the first four bytes with the total length, so a
 * packet must begin with a four-byte placeholder.
 */
#include "game/net/PacketBuffer.h"

#include <cstring>

PacketBuffer::PacketBuffer() : _block(new unsigned char[kCapacity]()) {}

PacketBuffer::~PacketBuffer() = default;

bool PacketBuffer::reserve(int count)
{
    // Subtracting from the capacity keeps a huge count from overflowing int. With 1020 bytes
    // written, 4 more fit and 5 do not.
    if (_overflowed || count < 0 || count > kCapacity - _length) {
        _overflowed = true;
        return false;
    }
    return true;
}

namespace {

void storeBigEndian(unsigned char* at, uint64_t value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        *at++ = static_cast<unsigned char>(value >> shift);
}

} // namespace

void PacketBuffer::writeBigEndian(uint64_t value, int width)
{
    if (!reserve(width))
        return;
    storeBigEndian(_block.get() + _length, value, width);
    _length += width;
}

// Negative values keep their two's-complement low bytes.
void PacketBuffer::writeU8(int value)
{
    writeBigEndian(static_cast<uint64_t>(value), 1);
}
void PacketBuffer::writeU16(int value)
{
    writeBigEndian(static_cast<uint64_t>(value), 2);
}
void PacketBuffer::writeU32(int32_t value)
{
    writeBigEndian(static_cast<uint64_t>(value), 4);
}
void PacketBuffer::writeU64(uint64_t value)
{
    writeBigEndian(value, 8);
}

void PacketBuffer::writeBytes(const void* bytes, int count)
{
    // Prefix and payload are reserved together, so a refused payload leaves no stray count; -1
    // makes reserve refuse.
    if (!reserve(count < 0 ? -1 : 2 + count))
        return;
    writeU16(count);
    if (count > 0)
        std::memcpy(_block.get() + _length, bytes, static_cast<size_t>(count));
    _length += count;
}

void PacketBuffer::writeString(const std::string& text)
{
    if (text.size() > static_cast<size_t>(kCapacity)) {
        _overflowed = true;
        return;
    }
    writeBytes(text.data(), static_cast<int>(text.size()));
}

unsigned char* PacketBuffer::finish()
{
    // Stored without advancing _length, so finishing twice gives the same bytes.
    storeBigEndian(_block.get(), static_cast<uint32_t>(_length), 4);
    return _block.get();
}
