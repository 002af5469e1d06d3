/*
 * Writes the header while the object is constructed, so fields that a command adds through
 * buffer() follow it, and copies the finished block out in takePacket.
 */
#include "game/net/stCmdBase.h"

#include "engine/foundation/Log.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketBuffer.h"

#include <cstring>

stCmdHeader::stCmdHeader(short id)
    : _id(id), _sessionValue(HttpPacketCodec::getInstance()->sessionValue()), _buffer(new PacketBuffer())
{
    _buffer->writeU32(0); // patched by PacketBuffer::finish
    _buffer->writeU64(_sessionValue);
    _buffer->writeU16(id);
}

stCmdHeader::~stCmdHeader() = default;

bool stCmdHeader::takePacket(unsigned char** packet, int* length) const
{
    if (_buffer->overflowed()) {
        ge::log("packet %d does not fit in %d bytes: not sent", static_cast<int>(_id), PacketBuffer::kCapacity);
        return false;
    }
    const int size = _buffer->length();
    // A copy, because the block is freed with this object while the caller may keep the packet
    // longer.
    unsigned char* bytes = new unsigned char[static_cast<size_t>(size) + 1];
    std::memcpy(bytes, _buffer->finish(), static_cast<size_t>(size));
    bytes[size] = 0;
    *packet = bytes;
    *length = size;
    return true;
}
