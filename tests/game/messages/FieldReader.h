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
// for it, and so do list elements that would cost more registry entries than
// the budget has left. A failed read leaves a half-filled object that its
// destructor still frees whole.
class FieldReader {
public:
    // Registry entries the list elements of one frame may cost: one-byte
    // absent elements would otherwise let a hostile frame build millions of
    // records (about 100 MB and most of a second at this bound).
    static constexpr std::size_t kFrameBudget = std::size_t(1) << 20;

    // budget: what is left of the frame's budget, lowered as elements are made.
    FieldReader(PacketReader& in, std::size_t& budget);

    bool read(CJsonSerialize& object, const RecordKind& kind);

private:
    bool readList(void* address, int elementKind, const RecordKind* elementRecord);
    bool readRecordList(void* address, int count, const RecordKind& kind);

    PacketReader& _in;
    std::size_t& _budget;
};
