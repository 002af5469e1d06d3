#pragma once

class CJsonSerialize;
class PacketBuffer;

// Appends a command's registered fields to its packet, big-endian, in
// registration order: uint8 1 byte, int16 2, int32 4, int64 8, a text as a
// 16-bit byte count and its bytes, a list as a 16-bit element count and its
// elements. A field that does not fit leaves the buffer overflowed.
void writeCommandFields(const CJsonSerialize& command, PacketBuffer& buffer);
