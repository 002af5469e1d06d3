/*
 * Writes the registered fields of a command into a packet buffer, in the order fields() lists
 * them. No names or type marks are added, so that order is part of the format.
 */
#include "game/commands/CommandWriter.h"

#include "game/net/CJsonSerialize.h"
#include "game/net/PacketBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes one value of a scalar type code found at address.
void writeScalar(PacketBuffer& buffer, int type, const void* address)
{
    // The type code must match the object at address, since the casts check nothing. Signed values
    // keep their bits: an int64 of -1 goes out as 0xFFFFFFFFFFFFFFFF.
    switch (type) {
    case CJsonSerialize::kUInt8: buffer.writeU8(*static_cast<const uint8_t*>(address)); break;
    case CJsonSerialize::kInt16: buffer.writeU16(*static_cast<const int16_t*>(address)); break;
    case CJsonSerialize::kInt32: buffer.writeU32(*static_cast<const int32_t*>(address)); break;
    case CJsonSerialize::kInt64: buffer.writeU64(static_cast<uint64_t>(*static_cast<const int64_t*>(address))); break;
    case CJsonSerialize::kString: buffer.writeString(*static_cast<const std::string*>(address)); break;
    default: break;
    }
}

template <class Element>
void writeList(PacketBuffer& buffer, int kind, const void* address)
{
    const auto& elements = *static_cast<const std::vector<Element>*>(address);
    // The count goes first, in 16 bits: a list of 5 and 6 is written as 2, 5, 6.
    buffer.writeU16(static_cast<int>(elements.size() & 0xFFFF));
    for (const Element& element : elements) {
        if (buffer.overflowed())
            return; // the packet is refused anyway; don't walk a huge list
        writeScalar(buffer, kind, &element);
    }
}

} // namespace

void writeCommandFields(const CJsonSerialize& command, PacketBuffer& buffer)
{
    for (const CJsonSerialize::Field& field : command.fields()) {
        if (field.type != CJsonSerialize::kVector) {
            writeScalar(buffer, field.type, field.address);
            continue;
        }
        // The element kind picks the vector type to cast to, so each case must pair a code with
        // its exact C++ type. A kind without a case writes nothing, not even a count.
        switch (field.elementKind) {
        case CJsonSerialize::kUInt8: writeList<uint8_t>(buffer, field.elementKind, field.address); break;
        case CJsonSerialize::kInt32: writeList<int32_t>(buffer, field.elementKind, field.address); break;
        case CJsonSerialize::kInt64: writeList<int64_t>(buffer, field.elementKind, field.address); break;
        default: break;
        }
    }
}
