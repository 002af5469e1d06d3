/*
 * Reads property lists in binary or XML form into a tree of Value objects, and writes such trees
 * as XML. PropertyList::parse chooses by the first bytes: BinaryReader checks the trailer and then
 * follows object indexes through the offset table, while other input goes through tinyxml2 and
 * readXML. Both readers recurse with a depth limit, and one bad element fails the whole list.
 * Writing runs from writeXMLFile through writeXML to writeXMLValue, which refuses values that have
 * no property-list form.
 */
#include "engine/platform/PropertyList.h"

#include "engine/foundation/StringUtils.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ge {

namespace {

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxDepth = 256;
// Containers may share references, so what a list expands to is bounded by
// the file's size: every object read costs kObjectCost plus its text, against
// kExpansionPerByte per byte of file (and a floor for small files).
constexpr std::uint64_t kObjectCost = 32;
// A 1000-byte file gets 256 * 1000 + 1048576 = 1304576 units, enough for 40768 objects without
// text.
constexpr std::uint64_t kExpansionPerByte = 256;
constexpr std::uint64_t kExpansionFloor = 1u << 20;

// --- binary form ------------------------------------------------------------

class BinaryReader {
public:
    // The bytes are borrowed, not copied, so they must outlive the reader.
    BinaryReader(const unsigned char* data, std::size_t size) : _d(data), _size(size) {}

    // Checks the header and the 32-byte trailer, then reads from the top object down. The budget
    // is not refilled afterwards, so use one reader for one read.
    bool read(Value* out)
    {
        if (_size < 8 + 32 || std::memcmp(_d, "bplist00", 8) != 0)
            return false;
        const unsigned char* trailer = _d + _size - 32;
        _offsetSize = trailer[6];
        _refSize = trailer[7];
        const std::uint64_t count = be(trailer + 8, 8);
        const std::uint64_t top = be(trailer + 16, 8);
        _tableOffset = be(trailer + 24, 8);
        const std::uint64_t tableEnd = _size - 32;
        // Dividing the room by the entry size avoids the overflow that count * _offsetSize could
        // have. Once this passes, an index below count has its whole table entry in front of the
        // trailer, which object() relies on, and the size of _visiting is bounded by the file's
        // size.
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8 || count == 0 || top >= count ||
            _tableOffset < 8 || _tableOffset > tableEnd || count > (tableEnd - _tableOffset) / _offsetSize)
            return false;
        _count = count;
        _visiting.assign(count, false);
        return object(top, 0, out);
    }

private:
    // Big-endian number of n bytes, at most 8: 01 02 gives 258. It does no bounds check, so
    // callers test the range first.
    static std::uint64_t be(const unsigned char* p, unsigned n)
    {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Bytes [pos, pos + n) lie before the offset table.
    bool fits(std::uint64_t pos, std::uint64_t n) const { return pos <= _tableOffset && n <= _tableOffset - pos; }

    // The length of a variable-size object: the marker's low nibble, or an int object after it.
    bool length(std::uint64_t& pos, unsigned info, std::uint64_t* n) const
    {
        // Lengths 0 to 14 sit in the marker itself, and pos then already points at the content.
        if (info != 0xF) {
            *n = info;
            return true;
        }
        // The length object has to be an integer of 1, 2, 4 or 8 bytes, markers 0x10 to 0x13.
        if (!fits(pos, 1) || (_d[pos] & 0xF0) != 0x10 || (_d[pos] & 0x0F) > 3)
            return false;
        const unsigned bytes = 1u << (_d[pos] & 0x0F);
        if (!fits(pos + 1, bytes))
            return false;
        *n = be(_d + pos + 1, bytes);
        // Leaves pos on the first content byte. After marker 0x5F, the bytes 10 14 give length 20
        // and move pos by 2.
        pos += 1 + bytes;
        return true;
    }

    // Callers have already checked that the reference lies in bounds. The test against _count is
    // what lets object() index _visiting and the offset table.
    bool ref(std::uint64_t pos, std::uint64_t* index) const
    {
        *index = be(_d + pos, _refSize);
        return *index < _count;
    }

    bool object(std::uint64_t index, int depth, Value* out)
    {
        // A reference back to an object being read is a cycle.
        if (depth > kMaxDepth || _visiting[index] || !spend(kObjectCost))
            return false;
        // The entry must point past the 8-byte header and before the offset table, so that
        // objectAt can read the marker byte unchecked.
        const std::uint64_t pos0 = be(_d + _tableOffset + index * _offsetSize, _offsetSize);
        if (pos0 < 8 || !fits(pos0, 1))
            return false;
        // The flag is set only while this object is on the current path. An object shared by two
        // containers is therefore read twice and charged twice, whereas one that contains itself
        // is refused.
        _visiting[index] = true;
        const bool ok = objectAt(pos0, depth, out);
        _visiting[index] = false;
        return ok;
    }

    // Decodes one object: the marker's high nibble is the type, the low nibble its size or detail.
    // On false, out may already have been changed; parse discards the result then.
    bool objectAt(std::uint64_t pos, int depth, Value* out)
    {
        const unsigned marker = _d[pos++];
        const unsigned info = marker & 0x0F;
        std::uint64_t n = 0;
        switch (marker >> 4) {
        case 0x0:
            // Markers of this group other than false and true give an empty value and do not fail
            // the list.
            if (marker == 0x08 || marker == 0x09)
                *out = Value(marker == 0x09);
            else
                *out = Value();
            return true;
        case 0x1: {
            if (info > 4)
                return false;
            // The nibble is a power of two: 0x13 announces 8 bytes, and eight FF bytes come out as
            // -1.
            const unsigned bytes = 1u << info;
            if (!fits(pos, bytes))
                return false;
            // 16-byte integers keep their low 64 bits; the value is then cut to 32.
            const std::uint64_t v = be(_d + pos + (bytes > 8 ? bytes - 8 : 0), std::min(bytes, 8u));
            *out = Value(static_cast<int>(static_cast<std::uint32_t>(v)));
            return true;
        }
        case 0x2: {
            if (info == 2 && fits(pos, 4)) {
                // be() assembles the bits as a host integer, so copying them into the float works
                // on either byte order.
                const std::uint32_t bits = static_cast<std::uint32_t>(be(_d + pos, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                *out = Value(f);
                return true;
            }
            if (info == 3 && fits(pos, 8)) {
                const std::uint64_t bits = be(_d + pos, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                *out = Value(d);
                return true;
            }
            return false;
        }
        // Dates, data, UIDs and sets are bounds-checked but read as empty values. They still take
        // their place in a container, so later array elements keep their index.
        case 0x3: // date
            *out = Value();
            return marker == 0x33 && fits(pos, 8);
        case 0x4: // data
            *out = Value();
            return length(pos, info, &n) && fits(pos, n);
        case 0x5: // ASCII
        case 0x7: // UTF-8
            // Text is charged each time it is read, so a long string referenced many times uses up
            // the budget.
            if (!length(pos, info, &n) || !fits(pos, n) || !spend(n))
                return false;
            *out = Value(std::string(reinterpret_cast<const char*>(_d + pos), n));
            return true;
        case 0x6: { // UTF-16 big-endian
            // n counts 16-bit units, not bytes. Testing it against half the table offset first
            // keeps n * 2 from overflowing.
            if (!length(pos, info, &n) || n > _tableOffset / 2 || !fits(pos, n * 2) || !spend(n * 2))
                return false;
            std::string utf8;
            if (!utf16ToUtf8(_d + pos, n, &utf8))
                return false;
            *out = Value(utf8);
            return true;
        }
        case 0x8: // UID
            *out = Value();
            return fits(pos, info + 1);
        case 0xA: { // array
            // The division comes first so that n * _refSize cannot overflow. It also bounds the
            // reserve below, since each element needs a reference stored in the file.
            if (!length(pos, info, &n) || n > _tableOffset / _refSize || !fits(pos, n * _refSize))
                return false;
            ValueVector vector;
            vector.reserve(n);
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint64_t index;
                Value element;
                if (!ref(pos + i * _refSize, &index) || !object(index, depth + 1, &element))
                    return false;
                vector.push_back(std::move(element));
            }
            *out = Value(std::move(vector));
            return true;
        }
        case 0xC: // set
            *out = Value();
            // The references must fit, but they are not followed.
            return length(pos, info, &n) && n <= _tableOffset / _refSize && fits(pos, n * _refSize);
        case 0xD: { // dictionary: n key refs, then n value refs
            if (!length(pos, info, &n) || n > _tableOffset / (2 * _refSize) || !fits(pos, n * 2 * _refSize))
                return false;
            ValueMap map;
            for (std::uint64_t i = 0; i < n; ++i) {
                // Keys and values pair up across the two halves: with n = 3 and 1-byte references,
                // the key at pos + 1 belongs to the value at pos + 4.
                std::uint64_t keyIndex, valueIndex;
                Value key, value;
                if (!ref(pos + i * _refSize, &keyIndex) || !ref(pos + (n + i) * _refSize, &valueIndex) ||
                    !object(keyIndex, depth + 1, &key) || key.getType() != Value::Type::STRING ||
                    !object(valueIndex, depth + 1, &value))
                    return false;
                // When a key occurs twice, the later value replaces the earlier one.
                map[key.asString()] = std::move(value);
            }
            *out = Value(std::move(map));
            return true;
        }
        default: return false;
        }
    }

    // False once the expansion would exceed what the file's size allows.
    bool spend(std::uint64_t cost)
    {
        // Compared before subtracting because the budget is unsigned and would wrap.
        if (cost > _budget)
            return false;
        _budget -= cost;
        return true;
    }

    // Converts big-endian UTF-16 by way of UTF-32. An unpaired surrogate fails the conversion, and
    // with it the list. The caller guarantees 2 * units readable bytes.
    static bool utf16ToUtf8(const unsigned char* p, std::uint64_t units, std::string* out)
    {
        std::u32string text;
        text.reserve(units);
        for (std::uint64_t i = 0; i < units; ++i) {
            char32_t c = (p[2 * i] << 8) | p[2 * i + 1];
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= units)
                    return false;
                const char32_t low = (p[2 * i + 2] << 8) | p[2 * i + 3];
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
                // skips the low half, which would otherwise be refused as unpaired.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return false;
            }
            text.push_back(c);
        }
        return StringUtils::UTF32ToUTF8(text, *out);
    }

    const unsigned char* _d;
    std::size_t _size;
    unsigned _offsetSize = 0;
    unsigned _refSize = 0;
    std::uint64_t _count = 0;
    std::uint64_t _tableOffset = 0;
    // One flag per object, true while that object is being read.
    std::vector<bool> _visiting;
    // Computed from _size, which has to stay declared above it because members are initialised in
    // declaration order.
    std::uint64_t _budget = kExpansionPerByte * static_cast<std::uint64_t>(_size) + kExpansionFloor;
};

// --- XML form ----------------------------------------------------------------

bool readXML(const tinyxml2::XMLElement* e, int depth, Value* out)
{
    if (depth > kMaxDepth)
        return false;
    const char* name = e->Name();
    // GetText gives null for an element without text. An empty string element is then "", while an
    // empty integer or real fails the list.
    const char* text = e->GetText();
    if (std::strcmp(name, "string") == 0 || std::strcmp(name, "key") == 0) {
        *out = Value(text ? text : "");
    } else if (std::strcmp(name, "integer") == 0) {
        if (!text)
            return false;
        char* end = nullptr;
        // As in the binary form, only the low 32 bits are kept: 4294967295 reads as -1.
        const long long v = std::strtoll(text, &end, 10);
        *out = Value(static_cast<int>(static_cast<std::uint32_t>(v)));
    } else if (std::strcmp(name, "real") == 0) {
        if (!text)
            return false;
        const double v = std::strtod(text, nullptr);
        // Our writer marks single-precision values so that they read back as such.
        const char* kind = e->Attribute("type");
        *out = kind && std::strcmp(kind, "float") == 0 ? Value(static_cast<float>(v)) : Value(v);
    } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        *out = Value(name[0] == 't');
    } else if (std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) {
        *out = Value();
    } else if (std::strcmp(name, "array") == 0) {
        ValueVector vector;
        for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            Value element;
            if (!readXML(c, depth + 1, &element))
                return false;
            vector.push_back(std::move(element));
        }
        *out = Value(std::move(vector));
    } else if (std::strcmp(name, "dict") == 0) {
        ValueMap map;
        for (auto* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
            // Children are taken in pairs, a key and the element after it. A missing key or a last
            // key without a value fails the list, and !v is tested before readXML would use the
            // pointer.
            const auto* v = k->NextSiblingElement();
            Value value;
            if (std::strcmp(k->Name(), "key") != 0 || !v || !readXML(v, depth + 1, &value))
                return false;
            map[k->GetText() ? k->GetText() : ""] = std::move(value);
            // Moves onto the value, so that the loop's own step reaches the next key.
            k = v;
        }
        *out = Value(std::move(map));
    } else {
        // An unknown element name is an error and is not skipped.
        return false;
    }
    return true;
}

// Appends s as element text, where these three characters are enough; it is not meant for
// attribute values, which would need quotes escaped too. Each source character is looked at once,
// so the ampersands added here are not escaped again: a<b becomes a&lt;b.
void escape(const std::string& s, std::string* out)
{
    for (char c : s) {
        switch (c) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        default: *out += c;
        }
    }
}

// Appends v to out, indented by depth tabs. On false, out keeps the text written so far, including
// containers that were opened but not closed.
bool writeXMLValue(const Value& v, int depth, std::string* out)
{
    const std::string indent(depth, '\t');
    char number[64];
    switch (v.getType()) {
    // A byte is written like any integer, so it reads back as an int.
    case Value::Type::BYTE:
    case Value::Type::INTEGER: *out += indent + "<integer>" + std::to_string(v.asInt()) + "</integer>\n"; return true;
    // Values above 2147483647 are written in full but come back from readXML as negative ints with
    // the same 32 bits.
    case Value::Type::UNSIGNED:
        *out += indent + "<integer>" + std::to_string(v.asUnsignedInt()) + "</integer>\n";
        return true;
    case Value::Type::FLOAT:
        // Nine significant digits are enough to get the same float back; a double needs the 17
        // used below.
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(v.asFloat()));
        *out += indent + "<real type=\"float\">" + number + "</real>\n";
        return true;
    case Value::Type::DOUBLE:
        std::snprintf(number, sizeof number, "%.17g", v.asDouble());
        *out += indent + "<real>" + number + "</real>\n";
        return true;
    case Value::Type::BOOLEAN: *out += indent + (v.asBool() ? "<true/>\n" : "<false/>\n"); return true;
    case Value::Type::STRING:
        *out += indent + "<string>";
        escape(v.asString(), out);
        *out += "</string>\n";
        return true;
    case Value::Type::VECTOR:
        *out += indent + "<array>\n";
        for (const auto& element : v.asValueVector())
            if (!writeXMLValue(element, depth + 1, out))
                return false;
        *out += indent + "</array>\n";
        return true;
    case Value::Type::MAP: {
        // Sorted keys make the file the same from run to run.
        std::vector<const ValueMap::value_type*> entries;
        // Pointers are sorted in place of entries, so no values are copied; they hold only while
        // the map is unchanged.
        for (const auto& entry : v.asValueMap())
            entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        *out += indent + "<dict>\n";
        for (const auto* entry : entries) {
            *out += indent + "\t<key>";
            escape(entry->first, out);
            *out += "</key>\n";
            if (!writeXMLValue(entry->second, depth + 1, out))
                return false;
        }
        *out += indent + "</dict>\n";
        return true;
    }
    default: // NONE and int-keyed maps have no property-list form
        return false;
    }
}

} // namespace

// Clears out before anything else and fills it only on success, so a failed parse leaves it
// cleared and never half read. out must not be null.
bool PropertyList::parse(const void* bytes, std::size_t size, Value* out)
{
    out->clear();
    if (!bytes || size == 0)
        return false;
    const auto* d = static_cast<const unsigned char*>(bytes);
    Value result;
    bool ok = false;
    // Only the first six characters decide. Another binary version goes to BinaryReader, which
    // insists on "bplist00" and refuses it, and is not tried as XML.
    if (size >= 8 && std::memcmp(d, "bplist", 6) == 0) {
        ok = BinaryReader(d, size).read(&result);
    } else {
        tinyxml2::XMLDocument doc;
        // The size is passed along, so the bytes need no terminating zero. The elements belong to
        // doc, which is why readXML has to finish inside this block.
        if (doc.Parse(static_cast<const char*>(bytes), size) == tinyxml2::XML_SUCCESS && doc.RootElement()) {
            const tinyxml2::XMLElement* top = doc.RootElement();
            if (std::strcmp(top->Name(), "plist") == 0)
                top = top->FirstChildElement();
            // The plist wrapper is optional, but an empty one leaves top null and fails.
            ok = top && readXML(top, 0, &result);
        }
    }
    if (ok)
        *out = std::move(result);
    return ok;
}

// Replaces what out held. On false it is left with incomplete text that must not be used.
bool PropertyList::writeXML(const Value& value, std::string* out)
{
    *out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!writeXMLValue(value, 0, out))
        return false;
    *out += "</plist>\n";
    return true;
}

bool PropertyList::writeXMLFile(const Value& value, const std::string& path)
{
    std::string text;
    if (path.empty())
        return false;
    // The whole text is built before the file is touched, so a value that cannot be written leaves
    // an existing file as it was.
    if (!writeXML(value, &text)) {
        logOnce("PropertyList: cannot write %s: it holds an empty value or a map keyed by numbers, which a "
                "property list has no form for",
                path.c_str());
        return false;
    }
    return FileUtils::replaceFileContents(text, path);
}

} // namespace ge
