/*
 * Fills a message object from wire bytes by walking its registered fields: read() takes scalars
 * and embedded records, readList() takes lists, and readRecordList() calls read() again for each
 * present element. The recursion follows the RecordKind tree, so the object and the kind passed in
 * must describe the same class. One PacketReader is shared throughout, and its ok() state carries
 * a failure up through the calls as false.
 */
#include "tests/game/messages/FieldReader.h"

#include "game/messages/CatalogueFields.h"
#include "game/net/PacketReader.h"

namespace {

// Reads count elements of a fixed width after checking they are all there,
// so a bogus count never sizes an allocation.
template <class T, class ReadOne>
bool readElements(PacketReader& in, void* address, int count, std::size_t width, ReadOne readOne)
{
    // Dividing the bytes left avoids an overflow that count * width could meet. With 9 bytes left
    // and width 4, 9 / 4 = 2, so a count of 2 passes and 3 fails.
    if (in.remaining() / width < static_cast<std::size_t>(count)) {
        in.fail();
        return false;
    }
    auto& list = *static_cast<std::vector<T>*>(address);
    list.reserve(list.size() + count);
    for (int i = 0; i < count; ++i)
        list.push_back(readOne());
    // For strings the width is only a minimum, so a read inside the loop can still fail; this is
    // where it is noticed.
    return in.ok();
}

} // namespace

FieldReader::FieldReader(PacketReader& in) : _in(in) {}

bool FieldReader::read(CJsonSerialize& object, const RecordKind& kind)
{
    const std::vector<CJsonSerialize::Field>& fields = object.fields();
    // Scalar cases don't check their own read; the loop condition stops at the first failure. The
    // index i also selects kind.nested[i], so both lists must keep the same order.
    for (std::size_t i = 0; i < fields.size() && _in.ok(); ++i) {
        const CJsonSerialize::Field& field = fields[i];
        void* address = field.address;
        switch (field.type) {
        case CJsonSerialize::kUInt8: *static_cast<uint8_t*>(address) = _in.readUInt8(); break;
        case CJsonSerialize::kInt16: *static_cast<int16_t*>(address) = _in.readInt16(); break;
        case CJsonSerialize::kInt32: *static_cast<int32_t*>(address) = _in.readInt32(); break;
        case CJsonSerialize::kInt64: *static_cast<int64_t*>(address) = _in.readInt64(); break;
        case CJsonSerialize::kString: *static_cast<std::string*>(address) = _in.readString(); break;
        case CJsonSerialize::kRecord: {
            auto* record = static_cast<CJsonSerialize*>(address);
            const uint8_t presence = _in.readUInt8();
            if (!_in.ok())
                return false;
            if (presence == 0)
                record->setNullFlag(1);
            else if (!read(*record, *kind.nested[i]))
                return false;
            break;
        }
        case CJsonSerialize::kVector:
            if (!readList(address, field.elementKind, kind.nested[i]))
                return false;
            break;
        default:
            // The catalogue registers no other code; reading on would misalign.
            _in.fail();
            break;
        }
    }
    return _in.ok();
}

bool FieldReader::readList(void* address, int elementKind, const RecordKind* elementRecord)
{
    const int count = _in.readInt16();
    if (!_in.ok())
        return false;
    // The list stays empty and nothing after the count is consumed, so the next field starts right
    // behind these two bytes.
    if (count <= 0)
        return true;
    switch (elementKind) {
    case CJsonSerialize::kUInt8:
        return readElements<uint8_t>(_in, address, count, 1, [this] { return _in.readUInt8(); });
    case CJsonSerialize::kInt16:
        return readElements<int16_t>(_in, address, count, 2, [this] { return _in.readInt16(); });
    case CJsonSerialize::kInt32:
        return readElements<int32_t>(_in, address, count, 4, [this] { return _in.readInt32(); });
    case CJsonSerialize::kInt64:
        return readElements<int64_t>(_in, address, count, 8, [this] { return _in.readInt64(); });
    case CJsonSerialize::kFloat32:
        return readElements<float>(_in, address, count, 4, [this] { return _in.readFixedFloat(); });
    case CJsonSerialize::kString:
        // Each string takes at least its two length bytes.
        return readElements<std::string>(_in, address, count, 2, [this] { return _in.readString(); });
    case CJsonSerialize::kRecord: return readRecordList(address, count, *elementRecord);
    default: _in.fail(); return false;
    }
}

bool FieldReader::readRecordList(void* address, int count, const RecordKind& kind)
{
    // Every element takes at least its presence byte.
    if (_in.remaining() < static_cast<std::size_t>(count)) {
        _in.fail();
        return false;
    }
    auto& list = *static_cast<std::vector<std::unique_ptr<CJsonSerialize>>*>(address);
    for (int i = 0; i < count; ++i) {
        // Appended before it is read, so a failed read still frees it with the list.
        list.emplace_back(kind.make());
        CJsonSerialize& element = *list.back();
        const uint8_t presence = _in.readUInt8();
        if (!_in.ok())
            return false;
        // The element stays in the list, flagged null, so positions are kept. With count 2 and a
        // first byte of 2, the next byte is already the second element's presence byte.
        if (presence != 1)
            element.setNullFlag(1);
        else if (!read(element, kind))
            return false;
    }
    return true;
}
