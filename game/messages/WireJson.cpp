/*
 * Turns a binary message body into JSON text in two passes, without building the message object.
 * The first pass, read, checks the body against its layout and leaves one note per field: a byte
 * offset, or for nested records the index of a further block of notes. The second pass, run by
 * textSize to count and by write to produce, follows those notes back into the bytes without
 * checking bounds again. So it needs a read that returned true, and the packet bytes and the
 * layout must stay in place until the text is written.
 */
#include "game/messages/WireJson.h"

#include "engine/foundation/Log.h"
#include "game/messages/JsonLayout.h"
#include "game/net/CJsonSerialize.h"
#include "game/net/HttpPacketCodec.h"
#include "game/net/PacketReader.h"

#include <charconv>
#include <cstring>

namespace {

// The note of an absent record or an empty list. Zero could not serve, as it is a valid offset.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

using Field = JsonLayout::Field;

// The first byte ends up highest: 01 02 gives 258. The signed readers below narrow the result, so
// FF FE becomes 65534 and then -2.
uint64_t bigEndian(const unsigned char* p, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

int16_t int16At(const unsigned char* p)
{
    return static_cast<int16_t>(bigEndian(p, 2));
}

int32_t int32At(const unsigned char* p)
{
    return static_cast<int32_t>(bigEndian(p, 4));
}

int64_t int64At(const unsigned char* p)
{
    return static_cast<int64_t>(bigEndian(p, 8));
}

// What a write would append, counted without writing it.
class TextCount {
public:
    // These mirror the std::string calls the writer templates use, so one template both counts and
    // writes. A new kind of append there needs its counterpart here.
    void operator+=(char) { ++_size; }
    void operator+=(const char* text) { _size += std::strlen(text); }
    void operator+=(const std::string& text) { _size += text.size(); }
    void append(const char*, std::size_t length) { _size += length; }
    std::size_t size() const { return _size; }

private:
    std::size_t _size = 0;
};

// The longest value, the lowest int64, takes 20 characters, so 24 are enough and the conversion
// cannot run out of room.
template <class Out, class T>
void appendNumber(Out& out, T value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // By length: an iterator pair goes through the string's general replace.
    out.append(text, static_cast<std::size_t>(result.ptr - text));
}

// In quotes a 64-bit value keeps all its digits even for a reader that holds JSON numbers as
// doubles, which are exact only up to 2^53.
template <class Out>
void appendQuotedNumber(Out& out, int64_t value)
{
    out += '"';
    appendNumber(out, value);
    out += '"';
}

void appendQuoted(std::string& out, const char* begin, const char* end)
{
    appendJsonQuoted(out, begin, end);
}

// Must count exactly what the string overload appends, escapes included, or textSize and write
// disagree.
void appendQuoted(TextCount& out, const char* begin, const char* end)
{
    out.append(begin, jsonQuotedLength(begin, end));
}

// A wire string at p (its length, then its bytes): the text up to the first
// zero byte. Returns the position after it.
template <class Out>
const unsigned char* appendWireString(Out& out, const unsigned char* p)
{
    // The length is known to be non-negative because readObject and readList fail a negative one.
    // With length 5 and the bytes a, b, 0, c, d the text is "ab", yet the position still moves on
    // by 7.
    const int16_t length = int16At(p);
    const char* text = reinterpret_cast<const char*>(p + 2);
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(length));
    appendQuoted(out, text, zero ? static_cast<const char*>(zero) : text + length);
    return p + 2 + length;
}

} // namespace

bool WireJson::read(PacketReader& in, const JsonLayout& layout)
{
    // Notes are offsets from this pointer; the bytes are not copied.
    _data = in.data();
    _layout = &layout;
    _notes.clear();
    _int64s.clear();
    return readObject(in, layout);
}

// The same reads, in the same order, with the same checks as the object
// reader, so a body fails exactly where it would.
bool WireJson::readObject(PacketReader& in, const JsonLayout& layout)
{
    // The object's block is reserved before its fields are read, so nested blocks land behind it
    // and the top object's block starts at 0, where writeObject begins. It is kept as an index
    // because nested reads can grow and move _notes.
    const std::size_t base = _notes.size();
    _notes.resize(base + layout.fields.size());
    for (std::size_t i = 0; i < layout.fields.size() && in.ok(); ++i) {
        const Field& field = layout.fields[i];
        const uint32_t at = static_cast<uint32_t>(in.position());
        _notes[base + i] = at;
        switch (field.type) {
        case CJsonSerialize::kUInt8: in.skip(1); break;
        case CJsonSerialize::kInt16: in.skip(2); break;
        case CJsonSerialize::kInt32: in.skip(4); break;
        case CJsonSerialize::kInt64:
            in.skip(8);
            // Collected for logInt64Fields, those of nested records included; the elements of an
            // int64 list are not.
            _int64s.emplace_back(at, &field);
            break;
        case CJsonSerialize::kString: {
            const int16_t length = in.readInt16();
            if (length < 0)
                in.fail();
            else
                in.skip(length);
            break;
        }
        case CJsonSerialize::kRecord: {
            const uint8_t presence = in.readUInt8();
            if (!in.ok())
                return false;
            if (presence == 0) {
                _notes[base + i] = kAbsent;
            } else {
                // Taken just before the nested call, this size is the base that call will use for
                // its own block.
                _notes[base + i] = static_cast<uint32_t>(_notes.size());
                if (!readObject(in, *field.nested))
                    return false;
            }
            break;
        }
        case CJsonSerialize::kVector:
            if (!readList(in, field.elementKind, field.nested, base + i))
                return false;
            break;
        default:
            // The catalogue registers no other code; reading on would misalign.
            in.fail();
            break;
        }
    }
    return in.ok();
}

// On entry the slot already holds the offset of the list's count, which is what writeList needs
// for plain elements. It is replaced for an empty list and for a list of records.
bool WireJson::readList(PacketReader& in, int elementKind, const JsonLayout* nested, std::size_t slot)
{
    const int count = in.readInt16();
    if (!in.ok())
        return false;
    if (count <= 0) {
        _notes[slot] = kAbsent; // no elements: the text says null
        return true;
    }
    int width = 0;
    switch (elementKind) {
    case CJsonSerialize::kUInt8: width = 1; break;
    case CJsonSerialize::kInt16: width = 2; break;
    case CJsonSerialize::kInt32:
    case CJsonSerialize::kFloat32: width = 4; break;
    case CJsonSerialize::kInt64: width = 8; break;
    case CJsonSerialize::kString:
        // Each string takes at least its two length bytes.
        if (in.remaining() / 2 < static_cast<std::size_t>(count)) {
            in.fail();
            return false;
        }
        for (int e = 0; e < count && in.ok(); ++e) {
            const int16_t length = in.readInt16();
            if (length < 0)
                in.fail();
            else
                in.skip(length);
        }
        return in.ok();
    case CJsonSerialize::kRecord: {
        // Every element takes at least its presence byte.
        if (in.remaining() < static_cast<std::size_t>(count)) {
            in.fail();
            return false;
        }
        const std::size_t block = _notes.size();
        // A record list's block is its count followed by one note per element: three elements at
        // block 10 use notes 10 to 13, and the elements' own blocks follow.
        _notes[slot] = static_cast<uint32_t>(block);
        _notes.resize(block + 1 + count);
        _notes[block] = static_cast<uint32_t>(count);
        for (int e = 0; e < count; ++e) {
            const uint8_t presence = in.readUInt8();
            if (!in.ok())
                return false;
            // An element with presence byte 2, say, becomes null and no body is read for it.
            if (presence != 1) {
                _notes[block + 1 + e] = kAbsent;
            } else {
                _notes[block + 1 + e] = static_cast<uint32_t>(_notes.size());
                if (!readObject(in, *nested))
                    return false;
            }
        }
        return true;
    }
    default: in.fail(); return false;
    }
    // Width is non-zero here, as the other kinds have returned. Three int32 with 11 bytes left
    // fail, since 11 / 4 is 2.
    if (in.remaining() / width < static_cast<std::size_t>(count)) {
        in.fail();
        return false;
    }
    in.skip(count * width);
    return in.ok();
}

// Runs after afterRead, so a session value that a login answer has just set is already recognised
// here.
void WireJson::logInt64Fields() const
{
    if (_int64s.empty())
        return;
    // One line per field, the lines of the body written together.
    HttpPacketCodec* codec = HttpPacketCodec::getInstance();
    std::string lines;
    // The prefix is 25 characters, a value at most 20 and the line end 1, so 48 per line avoids
    // regrowth.
    lines.reserve(_int64s.size() * 48);
    for (const auto& [at, field] : _int64s) {
        const int64_t value = int64At(_data + at);
        lines += "ConvertValue_convertChar:";
        // The session value is a credential: it never reaches the log in the clear.
        if (field->secret || codec->isSessionValue(static_cast<uint64_t>(value)))
            lines += "***";
        else
            appendNumber(lines, value);
        lines += '\n';
    }
    ge::logLines(lines.data(), lines.size());
}

// Walks the body exactly as write does; the extra 1 is the closing line feed.
std::size_t WireJson::textSize() const
{
    TextCount count;
    writeObject(count, *_layout, 0);
    return count.size() + 1;
}

void WireJson::write(std::string& out) const
{
    writeObject(out, *_layout, 0);
    out += '\n';
}

template <class Out>
void WireJson::writeObject(Out& out, const JsonLayout& layout, uint32_t block) const
{
    if (layout.fields.empty()) {
        out += "null";
        return;
    }
    out += '{';
    bool first = true;
    for (std::size_t i : layout.textOrder) {
        if (!first)
            out += ',';
        first = false;
        const Field& field = layout.fields[i];
        out += field.key;
        // Notes stand in wire order, so they are looked up by field index, not by position in the
        // text.
        const uint32_t note = _notes[block + i];
        const unsigned char* p = _data + note;
        switch (field.type) {
        // A single byte is written unsigned: C8 gives 200 here but -56 as a list element.
        case CJsonSerialize::kUInt8: appendNumber(out, static_cast<unsigned>(*p)); break;
        case CJsonSerialize::kInt16: appendNumber(out, int16At(p)); break;
        case CJsonSerialize::kInt32: appendNumber(out, int32At(p)); break;
        case CJsonSerialize::kInt64: appendQuotedNumber(out, int64At(p)); break;
        case CJsonSerialize::kString: appendWireString(out, p); break;
        case CJsonSerialize::kRecord:
            if (note == kAbsent)
                out += "null";
            else
                writeObject(out, *field.nested, note);
            break;
        case CJsonSerialize::kVector: writeList(out, field.elementKind, field.nested, note); break;
        default: break;
        }
    }
    out += '}';
}

template <class Out>
void WireJson::writeList(Out& out, int elementKind, const JsonLayout* nested, uint32_t note) const
{
    if (note == kAbsent) {
        out += "null";
        return;
    }
    out += '[';
    if (elementKind == CJsonSerialize::kRecord) {
        // Records vary in size and may be absent, so their elements are found through the notes;
        // other lists are walked directly in the bytes below.
        const uint32_t count = _notes[note];
        for (uint32_t e = 0; e < count; ++e) {
            if (e)
                out += ',';
            const uint32_t element = _notes[note + 1 + e];
            if (element == kAbsent)
                out += "null";
            else
                writeObject(out, *nested, element);
        }
        out += ']';
        return;
    }
    const int count = int16At(_data + note);
    const unsigned char* p = _data + note + 2;
    for (int e = 0; e < count; ++e) {
        if (e)
            out += ',';
        switch (elementKind) {
        // Bytes are handed out signed.
        case CJsonSerialize::kUInt8: appendNumber(out, static_cast<int>(static_cast<int8_t>(*p++))); break;
        case CJsonSerialize::kInt16:
            appendNumber(out, int16At(p));
            p += 2;
            break;
        case CJsonSerialize::kInt32:
            appendNumber(out, int32At(p));
            p += 4;
            break;
        case CJsonSerialize::kInt64:
            appendQuotedNumber(out, int64At(p));
            p += 8;
            break;
        case CJsonSerialize::kFloat32:
            // A raw 12500 becomes 1.25. The division is done in float, so large raw values are
            // rounded.
            out += formatJsonDouble(static_cast<double>(static_cast<float>(int32At(p)) / 10000.0f));
            p += 4;
            break;
        case CJsonSerialize::kString: p = appendWireString(out, p); break;
        default: break;
        }
    }
    out += ']';
}

// The wider return type keeps -1, for no such field, apart from every 32-bit note, kAbsent
// included. The index into _notes works without a base because the top object's block starts at 0.
long long WireJson::topLevelNote(const char* name, int type) const
{
    for (std::size_t i = 0; i < _layout->fields.size(); ++i)
        if (_layout->fields[i].name == name && _layout->fields[i].type == type)
            return _notes[i];
    return -1;
}

// A missing field and a field holding zero both give 0.
int64_t WireJson::int64Field(const char* name) const
{
    const long long note = topLevelNote(name, CJsonSerialize::kInt64);
    return note < 0 ? 0 : int64At(_data + note);
}

// Fits a list of one-byte elements, as the element count is used as the byte count: 00 03 0A 0B 0C
// gives the last three bytes. A missing or empty list gives an empty vector.
std::vector<unsigned char> WireJson::byteListField(const char* name) const
{
    const long long note = topLevelNote(name, CJsonSerialize::kVector);
    if (note < 0 || note == kAbsent)
        return {};
    const unsigned char* p = _data + note;
    return std::vector<unsigned char>(p + 2, p + 2 + int16At(p));
}
