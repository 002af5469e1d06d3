/*
 * Turns records, objects whose members are registered by name, type code and address, into compact
 * JSON text and fills them from such text. registerField builds the table of fields; toJson walks
 * it into a Json::Value tree that writeCompactJson prints, and fromJson parses text into a tree
 * that readFields stores back through the same addresses. Nested records and containers recurse
 * through the same two walks. Fields have to be registered before either direction runs, and with
 * the member's real type, because the addresses are cast unchecked.
 */
#include "game/net/CJsonSerialize.h"

#include "engine/foundation/Log.h"
#include "game/net/HttpPacketCodec.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

namespace {

using Record = std::unique_ptr<CJsonSerialize>;

// Carries a type as an argument: a generic lambda gets it back through decltype(tag)::type.
template <class T>
struct Tag {
    using type = T;
};

// Calls f with the element type that a container of this kind holds.
template <class F>
void withElementType(int kind, F&& f)
{
    // The type chosen here is the one the container's address is cast to, so it has to match the
    // registered member: kind 4 in a vector field means a vector of uint32_t. An unknown kind
    // calls nothing.
    switch (kind) {
    case 1: f(Tag<uint8_t>()); break;
    case 2: f(Tag<int32_t>()); break;
    case 3:
    case 4:
    case 5: f(Tag<uint32_t>()); break;
    case 6: f(Tag<uint8_t>()); break;
    case 7: f(Tag<int16_t>()); break;
    case 8: f(Tag<char>()); break;
    case 9: f(Tag<float>()); break;
    case 10: f(Tag<double>()); break;
    case 11:
    case 12: f(Tag<int64_t>()); break;
    case 13: f(Tag<std::string>()); break;
    case 14: f(Tag<Record>()); break;
    default: break;
    }
}

// Which element kinds each container handles; the others write "" and read
// nothing.
bool containerHandles(int container, int kind)
{
    // Fixed arrays take neither strings (13) nor records (14); records lying side by side have the
    // field type kRecordArray and are reached through recordAt.
    switch (container) {
    case CJsonSerialize::kVector: return kind >= 2 && kind <= 14 && kind != 10;
    case CJsonSerialize::kList: return (kind >= 1 && kind <= 5) || kind == 8 || (kind >= 11 && kind <= 14);
    case CJsonSerialize::kFixedArray: return kind == 2 || (kind >= 4 && kind <= 7) || (kind >= 9 && kind <= 12);
    default: return false;
    }
}

// 64-bit integers go out as text, since a reader that holds numbers as doubles is exact only up to
// 2^53. The longest, -9223372036854775808, takes 20 characters and the terminator.
std::string int64Text(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

// The library's text conversion, but doubles as the compact writer prints them.
std::string textOf(const Json::Value& value)
{
    if (value.type() == Json::realValue)
        return formatJsonDouble(value.asDouble());
    // asString gives an empty text for null and throws for an array or object, which ends as
    // ConversionFailed.
    return value.asString();
}

int64_t leadingInt64(const std::string& text)
{
    // Takes the leading digits and drops the rest: "12ab" gives 12, "ab" gives 0. Values beyond
    // the range stop at its limits.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Element to JSON, by element type and kind.
Json::Value elementToJson(int kind, bool fixed, uint8_t v)
{
    // Kinds 1 and 6 share this overload. For kind 1 any nonzero byte is true; for kind 6 the byte
    // 200 gives -56 from a vector and 200 from a fixed array.
    if (kind == 1)
        return Json::Value(v != 0);
    // Vectors hand bytes out signed; fixed arrays as 0 to 255.
    return fixed ? Json::Value(static_cast<unsigned>(v)) : Json::Value(static_cast<int>(static_cast<int8_t>(v)));
}
Json::Value elementToJson(int, bool, int32_t v)
{
    return Json::Value(v);
}
Json::Value elementToJson(int, bool, uint32_t v)
{
    return Json::Value(v);
}
Json::Value elementToJson(int, bool, int16_t v)
{
    return Json::Value(static_cast<int>(v));
}
Json::Value elementToJson(int, bool, char v)
{
    // Goes through signed char, so that 0xE9 gives -23 also where plain char is unsigned.
    return Json::Value(static_cast<int>(static_cast<signed char>(v)));
}
Json::Value elementToJson(int, bool, float v)
{
    return Json::Value(static_cast<double>(v));
}
Json::Value elementToJson(int, bool, double v)
{
    return Json::Value(v);
}
Json::Value elementToJson(int, bool, int64_t v)
{
    return Json::Value(int64Text(v));
}
Json::Value elementToJson(int, bool, const std::string& v)
{
    return Json::Value(v);
}
Json::Value elementToJson(int, bool, const Record& v)
{
    return v ? v->toJson() : Json::Value();
}

// Element from JSON. Conversions may throw Json::LogicError.
enum class ElementRead {
    Stored,
    Skipped,
    // Ends the loop over the container and fails the read of the record that owns it.
    Failed
};

ElementRead elementFromJson(int kind, const Json::Value& v, uint8_t& out, CJsonSerialize&, const std::string&)
{
    // Narrowing keeps the low 8 bits, so -56 and 200 both store the byte 200 and either written
    // form reads back.
    out = kind == 1 ? (v.asBool() ? 1 : 0) : static_cast<uint8_t>(v.asInt());
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, int32_t& out, CJsonSerialize&, const std::string&)
{
    out = v.asInt();
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, uint32_t& out, CJsonSerialize&, const std::string&)
{
    out = v.asUInt();
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, int16_t& out, CJsonSerialize&, const std::string&)
{
    out = static_cast<int16_t>(v.asInt());
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, char& out, CJsonSerialize&, const std::string&)
{
    out = static_cast<char>(v.asInt());
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, float& out, CJsonSerialize&, const std::string&)
{
    out = v.asFloat();
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, double& out, CJsonSerialize&, const std::string&)
{
    out = v.asDouble();
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, int64_t& out, CJsonSerialize&, const std::string&)
{
    out = leadingInt64(textOf(v));
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, std::string& out, CJsonSerialize&, const std::string&)
{
    out = textOf(v);
    return ElementRead::Stored;
}
ElementRead elementFromJson(int, const Json::Value& v, Record& out, CJsonSerialize& owner, const std::string& name)
{
    // The new record belongs to the unique_ptr from here on, so it is also freed when reading it
    // fails.
    out.reset(owner.createElement(name));
    if (!out)
        return ElementRead::Skipped; // no factory for this list
    return out->fromJsonValue(v) == CJsonSerialize::ReadStatus::Ok ? ElementRead::Stored : ElementRead::Failed;
}

template <class T>
Json::Value sequenceToJson(int kind, bool fixed, const T* first, int count)
{
    // The value becomes an array at the first append, so a count of 0 gives null and not [].
    Json::Value result;
    for (int i = 0; i < count; ++i)
        result.append(elementToJson(kind, fixed, first[i]));
    return result;
}

template <class Container>
Json::Value containerToJson(int kind, const Container& container)
{
    // An empty container gives null too. On the way back readFields finds no array there and
    // leaves the container as it is.
    Json::Value result;
    for (const auto& element : container)
        result.append(elementToJson(kind, false, element));
    return result;
}

Json::Value containerToJson(const CJsonSerialize::Field& field)
{
    if (!containerHandles(field.type, field.elementKind))
        return Json::Value("");
    Json::Value result;
    // The lambda is compiled for each element type with all three container casts, even for pairs
    // that containerHandles refuses. A new element type therefore needs its own overloads of
    // elementToJson and elementFromJson.
    withElementType(field.elementKind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (field.type == CJsonSerialize::kVector)
            result = containerToJson(field.elementKind, *static_cast<const std::vector<T>*>(field.address));
        else if (field.type == CJsonSerialize::kList)
            result = containerToJson(field.elementKind, *static_cast<const std::list<T>*>(field.address));
        else
            result = sequenceToJson(field.elementKind, true, static_cast<const T*>(field.address), field.count);
    });
    return result;
}

// False when an element could not be read.
bool containerFromJson(CJsonSerialize& owner, const CJsonSerialize::Field& field, const Json::Value& array)
{
    if (!containerHandles(field.type, field.elementKind))
        return true;
    if (field.type == CJsonSerialize::kVector && field.elementKind == 9)
        return true; // written to JSON only
    bool ok = true;
    withElementType(field.elementKind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const Json::ArrayIndex size = array.size();
        if (field.type == CJsonSerialize::kFixedArray) {
            // Surplus JSON elements have no slot and are ignored.
            T* slots = static_cast<T*>(field.address);
            // A negative count would turn into a huge unsigned one, -1 into 4294967295, so it is
            // raised to 0 first.
            const Json::ArrayIndex slotCount = static_cast<Json::ArrayIndex>(std::max(field.count, 0));
            for (Json::ArrayIndex i = 0; ok && i < size && i < slotCount; ++i)
                ok = elementFromJson(field.elementKind, array[i], slots[i], owner, field.name) != ElementRead::Failed;
            return;
        }
        // Elements are added behind those the container already holds: 2 present and 3 read make
        // 5. After a failure those read so far stay.
        for (Json::ArrayIndex i = 0; ok && i < size; ++i) {
            T element{};
            ElementRead read = elementFromJson(field.elementKind, array[i], element, owner, field.name);
            ok = read != ElementRead::Failed;
            if (read != ElementRead::Stored)
                continue;
            if (field.type == CJsonSerialize::kVector)
                static_cast<std::vector<T>*>(field.address)->push_back(std::move(element));
            else
                static_cast<std::list<T>*>(field.address)->push_back(std::move(element));
        }
    });
    return ok;
}

// Steps by the registered elementSize, because the elements are larger derived objects and plain
// pointer arithmetic would use the base size: with size 96, index 2 lies 192 bytes on. The
// registered address has to be that of the first element's CJsonSerialize part, since the cast
// adjusts nothing.
CJsonSerialize* recordAt(const CJsonSerialize::Field& field, int index)
{
    return reinterpret_cast<CJsonSerialize*>(static_cast<char*>(field.address) +
                                             static_cast<std::ptrdiff_t>(index) * field.elementSize);
}

// Checks the name and the value, so the session value is masked also when a field of another name
// carries it.
void logInt64(const CJsonSerialize::Field& field, int64_t value, const std::string& text)
{
    // The session value is a credential: it never reaches the log in the clear.
    if (field.name == "uniqu" || HttpPacketCodec::getInstance()->isSessionValue(static_cast<uint64_t>(value)))
        ge::log("ConvertValue_convertChar:%s", "***");
    else
        ge::log("ConvertValue_convertChar:%s", text.c_str());
}

Json::Value fieldToJson(const CJsonSerialize::Field& field)
{
    const void* a = field.address;
    switch (field.type) {
    case CJsonSerialize::kBool: return Json::Value(*static_cast<const uint8_t*>(a) != 0);
    case CJsonSerialize::kInt32: return Json::Value(*static_cast<const int32_t*>(a));
    case CJsonSerialize::kUInt32:
    case CJsonSerialize::kUInt32Alt: return Json::Value(*static_cast<const uint32_t*>(a));
    case CJsonSerialize::kInt16Unsigned:
    case CJsonSerialize::kInt16: return Json::Value(static_cast<int>(*static_cast<const int16_t*>(a)));
    case CJsonSerialize::kUInt8: return Json::Value(static_cast<unsigned>(*static_cast<const uint8_t*>(a)));
    case CJsonSerialize::kCharArray: {
        const char* text = static_cast<const char*>(a);
        // With a capacity the scan ends there, so an array filled to its last byte needs no
        // terminator. Without one the text has to be terminated.
        size_t length = field.count > 0 ? strnlen(text, static_cast<size_t>(field.count)) : std::strlen(text);
        return Json::Value(text, text + length);
    }
    // Widening keeps the float's exact value, so 0.1f is written as 0.10000000149011612.
    case CJsonSerialize::kFloat32: return Json::Value(static_cast<double>(*static_cast<const float*>(a)));
    case CJsonSerialize::kFloat64: return Json::Value(*static_cast<const double*>(a));
    case CJsonSerialize::kInt64:
    case CJsonSerialize::kUInt64: {
        // Unsigned values go through the signed type as well: the largest is written as "-1", and
        // reading "-1" restores the same bits.
        int64_t value = *static_cast<const int64_t*>(a);
        std::string text = int64Text(value);
        logInt64(field, value, text);
        return Json::Value(text);
    }
    case CJsonSerialize::kString: return Json::Value(*static_cast<const std::string*>(a));
    case CJsonSerialize::kRecord: return static_cast<const CJsonSerialize*>(a)->toJson();
    case CJsonSerialize::kVector:
    case CJsonSerialize::kList:
    case CJsonSerialize::kFixedArray: return containerToJson(field);
    case CJsonSerialize::kRecordArray: {
        Json::Value result;
        for (int i = 0; i < field.count; ++i)
            result.append(recordAt(field, i)->toJson());
        return result;
    }
    // Writes the address itself as a number; what it points to is not followed.
    case CJsonSerialize::kPointer: return Json::Value(static_cast<Json::UInt64>(*static_cast<const uintptr_t*>(a)));
    default: return Json::Value();
    }
}

// Appends to one string down the whole tree, without spaces: members b = 1 and a = [true, null]
// come out as {"a":[true,null],"b":1}.
void writeValue(std::string& out, const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue: out += "null"; break;
    case Json::intValue: out += int64Text(value.asLargestInt()); break;
    case Json::uintValue: out += std::to_string(value.asLargestUInt()); break;
    case Json::realValue: out += formatJsonDouble(value.asDouble()); break;
    case Json::booleanValue: out += value.asBool() ? "true" : "false"; break;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Begin and end are taken instead of a C string, so text with a zero byte inside is
        // written whole.
        value.getString(&begin, &end);
        appendJsonQuoted(out, begin, end);
        break;
    }
    case Json::arrayValue: {
        out += '[';
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i)
                out += ',';
            writeValue(out, value[i]);
        }
        out += ']';
        break;
    }
    case Json::objectValue: {
        out += '{';
        bool first = true;
        // The value tree keeps members in byte order of their names.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            const std::string name = it.name();
            appendJsonQuoted(out, name.data(), name.data() + name.size());
            out += ':';
            writeValue(out, *it);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

namespace {

// The two-character escape of a byte JSON text cannot hold as it is, or null
// for one written \u00XX.
const char* shortEscape(unsigned char byte)
{
    switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
    }
}

bool passes(unsigned char byte)
{
    return byte >= 0x20 && byte != '"' && byte != '\\'; // UTF-8 or not
}

} // namespace

void appendJsonQuoted(std::string& out, const char* begin, const char* end)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = begin; // bytes that pass as they are, appended together
    for (const char* c = begin; c != end; ++c) {
        // As a signed char a UTF-8 byte such as 0xC3 would be negative, fall below 0x20 and be
        // escaped.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (passes(byte))
            continue;
        // Whatever passed since the last escape has to go out before this one. For a"b, the a is
        // appended here, then the escaped quote, and b after the loop.
        out.append(run, static_cast<std::size_t>(c - run));
        run = c + 1;
        if (const char* escape = shortEscape(byte)) {
            out += escape;
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

std::size_t jsonQuotedLength(const char* begin, const char* end)
{
    std::size_t length = 2 + static_cast<std::size_t>(end - begin);
    for (const char* c = begin; c != end; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (!passes(byte))
            length += shortEscape(byte) ? 1 : 5;
    }
    return length;
}

std::string formatJsonDouble(double value)
{
    // JSON has no spelling for NaN or infinity: NaN becomes null, and infinity a number too large
    // for a double.
    if (std::isnan(value))
        return "null";
    if (std::isinf(value))
        return value < 0 ? "-1e+9999" : "1e+9999";
    // 17 significant digits bring a finite double back unchanged, at the price of 0.1 printing as
    // 0.10000000000000001. The longest form, such as -1.7976931348623157e+308, has 24 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    // snprintf follows the C locale, which may use a decimal comma; in JSON that would split the
    // number in two.
    for (char* c = text; *c; ++c)
        if (*c == ',')
            *c = '.';
    return text;
}

// The closing newline is part of the text and counts in its length: an empty object gives 3 bytes.
std::string writeCompactJson(const Json::Value& value)
{
    std::string out;
    writeValue(out, value);
    out += '\n';
    return out;
}

CJsonSerialize::~CJsonSerialize() = default;

// With no element made, a list of records gains nothing while the rest of the record is still
// read.
CJsonSerialize* CJsonSerialize::createElement(const std::string&)
{
    return nullptr;
}

// Keeps the bare address, so the member has to stay in place for as long as the record is read or
// written.
void CJsonSerialize::registerField(const std::string& name, int type, void* address, int elementKind, int count,
                                   int elementSize)
{
    _fields.push_back(Field{name, address, type, elementKind, count, elementSize});
}

Json::Value CJsonSerialize::toJson() const
{
    Json::Value result;
    // A null record shows as null in its parent, and so does one without fields, as the value
    // becomes an object at the first member.
    if (_null)
        return result;
    for (const Field& field : _fields) {
        if (field.type < kBool || field.type > kPointer)
            continue;
        result[field.name] = fieldToJson(field);
    }
    return result;
}

std::string CJsonSerialize::toJsonText() const
{
    return writeCompactJson(toJson());
}

// NotParsed leaves the fields untouched. ConversionFailed can come after some of them were stored,
// so a record that failed this way may be half new and half old.
CJsonSerialize::ReadStatus CJsonSerialize::fromJson(const char* text)
{
    if (!text)
        return ReadStatus::NotParsed;
    Json::Value root;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // The reader in its default mode: comments allowed, any root value.
        Json::Reader reader;
#pragma GCC diagnostic pop
        if (!reader.parse(text, text + std::strlen(text), root, true))
            return ReadStatus::NotParsed;
    } catch (const Json::Exception&) {
        return ReadStatus::NotParsed; // nesting too deep for the reader
    }
    return fromJsonValue(root);
}

// Nested records call readFields directly, so a conversion error inside them unwinds to this catch
// and ends the whole read.
CJsonSerialize::ReadStatus CJsonSerialize::fromJsonValue(const Json::Value& value)
{
    try {
        if (readFields(value))
            return ReadStatus::Ok;
    } catch (const Json::Exception&) {
        // The library's conversion error stops here: callers only see a status.
    }
    return ReadStatus::ConversionFailed;
}

bool CJsonSerialize::readFields(const Json::Value& value)
{
    static const Json::Value kFalse(false);
    static const Json::Value kZero(0);
    static const Json::Value kEmpty("");
    static const Json::Value kZeroText("0");

    // Fields are read in registration order. An absent number, bool or text member is overwritten
    // with its default, while absent records and containers keep what they hold. A null value
    // reads as if all members were absent; an array or a number throws.
    for (const Field& field : _fields) {
        void* a = field.address;
        switch (field.type) {
        case kBool: *static_cast<uint8_t*>(a) = value.get(field.name, kFalse).asBool() ? 1 : 0; break;
        case kInt32: *static_cast<int32_t*>(a) = value.get(field.name, kZero).asInt(); break;
        case kUInt32:
        case kUInt32Alt: *static_cast<uint32_t*>(a) = value.get(field.name, kZero).asUInt(); break;
        // The 16 bits are kept as they are: 65535 is stored as 0xFFFF.
        case kInt16Unsigned:
            *static_cast<int16_t*>(a) = static_cast<int16_t>(value.get(field.name, kZero).asUInt());
            break;
        case kUInt8: *static_cast<uint8_t*>(a) = static_cast<uint8_t>(value.get(field.name, kZero).asInt()); break;
        case kInt16: *static_cast<int16_t*>(a) = static_cast<int16_t>(value.get(field.name, kZero).asInt()); break;
        case kCharArray: {
            // The registry's count is the array's capacity: the text is cut to
            // fit with its terminator; without a capacity nothing is written.
            std::string text = textOf(value.get(field.name, kEmpty));
            if (field.count <= 0)
                break;
            // One byte is kept back for the terminator: with a count of 8, "abcdefghij" becomes
            // "abcdefg" and the zero goes to index 7.
            size_t n = std::min(text.size(), static_cast<size_t>(field.count - 1));
            std::memcpy(a, text.data(), n);
            static_cast<char*>(a)[n] = '\0';
            break;
        }
        case kFloat32:
        case kFloat64: break; // never read from JSON
        case kInt64:
        // Accepts a number as well as text: 42 and "42" both store 42.
        case kUInt64: *static_cast<int64_t*>(a) = leadingInt64(textOf(value.get(field.name, kZeroText))); break;
        case kString: *static_cast<std::string*>(a) = textOf(value.get(field.name, kEmpty)); break;
        case kRecord: {
            // On a const value the lookup inserts nothing and gives null for an absent member.
            const Json::Value& member = value[field.name];
            if (member.isNull())
                break;
            // A member of the wrong type fails the read here, whereas the container cases below
            // pass over anything that is not an array.
            if (!member.isObject() || !static_cast<CJsonSerialize*>(a)->readFields(member))
                return false;
            break;
        }
        case kVector:
        case kList:
        case kFixedArray: {
            const Json::Value& member = value[field.name];
            if (member.isArray() && !containerFromJson(*this, field, member))
                return false;
            break;
        }
        case kRecordArray: {
            const Json::Value& member = value[field.name];
            if (!member.isArray())
                break;
            const Json::ArrayIndex slotCount = static_cast<Json::ArrayIndex>(std::max(field.count, 0));
            // Slots beyond the JSON array keep their contents, and elements beyond the slots are
            // ignored. A null element has no members, so its record takes the defaults.
            for (Json::ArrayIndex i = 0; i < member.size() && i < slotCount; ++i)
                if (!recordAt(field, static_cast<int>(i))->readFields(member[i]))
                    return false;
            break;
        }
        case kPointer: *static_cast<uintptr_t*>(a) = value.get(field.name, kZero).asUInt(); break;
        default: break;
        }
    }
    return true;
}
