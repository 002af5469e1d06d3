#pragma once

#include <cstddef>

class CJsonSerialize;
class PacketReader;
struct RecordKind;

// The reference the decoder's text is checked against: reads a body into the
// message object itself, field by registered field in registration order,
// each in its wire form (an embedded record behind a presence byte, present
// for any non-zero byte; a list behind a signed 16-bit count; a list element
// of records behind its own presence byte, present only for 1), so that the
// object's own conversion gives the tree-built text.
//
// Bounds-checked: a body that ends early, a negative string length or a count
// that the bytes left cannot hold fails the read before anything is allocated
// for it. A failed read leaves a half-filled object that its destructor still
// frees whole.
class FieldReader {
public:
    explicit FieldReader(PacketReader& in);

    bool read(CJsonSerialize& object, const RecordKind& kind);

private:
    bool readList(void* address, int elementKind, const RecordKind* elementRecord);
    bool readRecordList(void* address, int count, const RecordKind& kind);

    PacketReader& _in;
};
