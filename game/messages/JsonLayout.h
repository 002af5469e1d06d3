#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CJsonSerialize;
struct RecordKind;

// What the decoder needs to write a message or record class's JSON text
// straight from the wire: its fields in wire (registration) order, and the
// order the text lists them in, which is the byte order of their names.
struct JsonLayout {
    struct Field {
        int type; // CJsonSerialize type code
        int elementKind; // of a list
        const JsonLayout* nested; // of a record field or a list of records
        std::string name;
        std::string key; // the quoted name and the colon
        bool secret; // an int64 whose log line never shows its value
    };
    std::vector<Field> fields;
    // Indices into fields, by name; a name registered twice shows its last field.
    std::vector<std::size_t> textOrder;

    // The layout of the class of prototype, built on first use and kept; the
    // records it holds get theirs the same way.
    static const JsonLayout& of(const CJsonSerialize& prototype, const RecordKind& kind);
};
