#pragma once

#include <cstddef>

class CJsonSerialize;
class PacketReader;
struct RecordKind;

// The one binary reader of every message and record: walks the object's
// registered fields in registration order and takes each in its wire form
// (an embedded record behind a presence byte, present for any non-zero byte;
// a list behind a signed 16-bit count; a list element of records behind its
// own presence byte, present only for 1).
//
// Bounds-checked: a body that ends early, a negative string length or a count
// that the bytes left cannot hold fails the read before anything is allocated
// for it, and so does a packet whose list elements would cost more registry
// entries than the budget allows. A failed read leaves a half-filled object
// that its destructor still frees whole.
class FieldReader {
public:
    // Registry entries one packet's list elements may cost: keeps a hostile
    // packet of one-byte absent elements from building millions of records.
    static constexpr std::size_t kDefaultBudget = std::size_t(1) << 20;

    explicit FieldReader(PacketReader& in, std::size_t budget = kDefaultBudget);

    bool read(CJsonSerialize& object, const RecordKind& kind);

private:
    bool readList(void* address, int elementKind, const RecordKind* elementRecord);
    bool readRecordList(void* address, int count, const RecordKind& kind);

    PacketReader& _in;
    std::size_t _budget;
};
