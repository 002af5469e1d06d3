#pragma once

#include <cstddef>
#include <string>

namespace ge {

class Value;

// Property lists <-> Value. Reads the XML and the binary form (binary lists
// arrive inside downloaded sprite sheets, so every size and reference is
// checked against the data); writes the XML form.
//
// Reading: strings give STRING, true/false BOOLEAN, integers INTEGER (their
// 32-bit value), 4-byte reals FLOAT, other reals DOUBLE, dictionaries MAP,
// arrays VECTOR; dates, data and anything else give NONE.
class PropertyList {
public:
    // False (with *out NONE) for malformed or hostile input.
    static bool parse(const void* bytes, std::size_t size, Value* out);
    // False when the value holds a NONE or an int-keyed map anywhere (neither
    // has a property-list form); *out is then unspecified.
    static bool writeXML(const Value& value, std::string* out);
    // Writes to a temporary file beside the path and renames it over the path,
    // so a failed write leaves the old file intact.
    static bool writeXMLFile(const Value& value, const std::string& path);
};

} // namespace ge
