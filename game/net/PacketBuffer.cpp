#include "game/net/PacketBuffer.h"

#include <cstring>

PacketBuffer::PacketBuffer()
    : _block(new unsigned char[kCapacity]())
{
}

PacketBuffer::~PacketBuffer() = default;

bool PacketBuffer::reserve(int count)
{
    if (_overflowed || count < 0 || count > kCapacity - _length) {
        _overflowed = true;
        return false;
    }
    return true;
}

void PacketBuffer::writeU8(int value)
{
    if (!reserve(1))
        return;
    _block[_length++] = static_cast<unsigned char>(value);
}

void PacketBuffer::writeU16(int value)
{
    if (!reserve(2))
        return;
    _block[_length++] = static_cast<unsigned char>(value >> 8);
    _block[_length++] = static_cast<unsigned char>(value);
}

void PacketBuffer::writeU32(int32_t value)
{
    if (!reserve(4))
        return;
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        _block[_length++] = static_cast<unsigned char>(bits >> shift);
}

void PacketBuffer::writeU64(uint64_t value)
{
    if (!reserve(8))
        return;
    writeU32(static_cast<int32_t>(value >> 32));
    writeU32(static_cast<int32_t>(value & 0xFFFFFFFFu));
}

void PacketBuffer::writeBytes(const void* bytes, int count)
{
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
    const uint32_t length = static_cast<uint32_t>(_length);
    _block[0] = static_cast<unsigned char>(length >> 24);
    _block[1] = static_cast<unsigned char>(length >> 16);
    _block[2] = static_cast<unsigned char>(length >> 8);
    _block[3] = static_cast<unsigned char>(length);
    return _block.get();
}
