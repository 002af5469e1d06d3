#pragma once

#include "game/messages/JsonLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PacketReader;

// Writes a message's JSON text straight from its wire bytes, in two passes:
// read() walks the body in wire order, checks every bound and notes where
// each field's bytes are (a few bytes of note per wire byte at most); write()
// then prints the fields in the text's order from those bytes. The text is
// byte for byte what the message object's own conversion gives.
class WireJson {
public:
    // Reads one body of this layout at the reader's position; false (the
    // reader failed, at the same place the object reader would) when the body
    // is not whole. The reader's bytes must stay until write() is done.
    bool read(PacketReader& in, const JsonLayout& layout);

    // After a successful read: one log line per int64 field, in wire order.
    void logInt64Fields() const;
    // After a successful read: the length of the text write() appends,
    // counted without writing it.
    std::size_t textSize() const;
    // After a successful read: appends the text and a line feed.
    void write(std::string& out) const;

    // After a successful read, a top-level field by name (zero or empty when absent).
    int64_t int64Field(const char* name) const;
    std::vector<unsigned char> byteListField(const char* name) const;

private:
    bool readObject(PacketReader& in, const JsonLayout& layout);
    bool readList(PacketReader& in, int elementKind, const JsonLayout* nested, std::size_t slot);
    // Out: a string, or a count of what would be written.
    template <class Out>
    void writeObject(Out& out, const JsonLayout& layout, uint32_t block) const;
    template <class Out>
    void writeList(Out& out, int elementKind, const JsonLayout* nested, uint32_t note) const;
    // The note of a top-level field, or -1.
    long long topLevelNote(const char* name, int type) const;

    const unsigned char* _data = nullptr;
    const JsonLayout* _layout = nullptr;
    // Per object, one note per field in wire order: the position of a scalar,
    // string or scalar list; the note index of a present record or of a list
    // of records (its count, then one note per element); kAbsent for an
    // absent record or an empty list.
    std::vector<uint32_t> _notes;
    std::vector<std::pair<uint32_t, const JsonLayout::Field*>> _int64s; // position, field
};
