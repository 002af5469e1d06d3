/*
 * Turns a tree of plain structs into the bytes of one document. Helpers such as position() and
 * pairValue() write nothing when called: each returns a closure that puts its value into an
 * Encoder later. encode() runs the sequences and then the node tree through one Encoder, which
 * calls those closures in file order and collects strings as it goes. The header is built last,
 * because it carries the finished string table, and is joined in front of the body. Nothing here
 * checks that a type code agrees with the closure beside it, so callers must pair them correctly.
 */
#pragma once
// Writes builder documents for the tests, the fuzz seeds, the sample and the
// benchmark: a document is described as plain records (sequences, node
// records with their properties, keyframes and children) and encoded with the
// same bit layout the reader decodes. The string table is made from the
// strings the records use, in order of first use.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ge::test::builder {

// Elias-gamma varints (least significant bit first, each ending on a byte
// boundary), bytes, packed floats and length-prefixed strings.
class BitWriter {
public:
    void bit(bool value)
    {
        // Zero means no byte is open, either because the last one is full or because it was closed
        // early, so a new one starts.
        if (_bit == 0)
            _bytes.push_back('\0');
        if (value)
            _bytes.back() = static_cast<char>(_bytes.back() | (1 << _bit));
        _bit = (_bit + 1) % 8;
    }
    // Gamma codes cannot express 0, hence the shift by one. Widening first keeps 0xFFFFFFFF from
    // wrapping to 0.
    void varint(std::uint32_t value) { gamma(std::uint64_t(value) + 1); }
    void svarint(std::int32_t value)
    {
        // Interleaves the signs so small magnitudes stay short: 0 gives 1, -1 gives 2, 1 gives 3,
        // -2 gives 4. The negation is done in 64 bits because the lowest 32-bit value has no
        // positive counterpart.
        gamma(value >= 0 ? std::uint64_t(value) * 2 + 1 : std::uint64_t(-std::int64_t(value)) * 2);
    }
    void byte(std::uint8_t value)
    {
        // Drops the rest of a partly filled byte, so the next bit() opens a new one instead of
        // writing into this value.
        _bit = 0;
        _bytes.push_back(static_cast<char>(value));
    }
    // The shortest kind for the value, unless a kind is forced.
    void packedFloat(float value, int forcedKind = -1)
    {
        // A forced kind is not checked against the value: kinds 0 to 3 write the kind byte alone,
        // and 4 drops any fraction.
        int kind = forcedKind;
        if (kind < 0) {
            if (value == 0.0f && !std::signbit(value))
                kind = 0;
            else if (value == 1.0f)
                kind = 1;
            else if (value == -1.0f)
                kind = 2;
            else if (value == 0.5f)
                kind = 3;
            else if (value == std::trunc(value) && std::fabs(value) < 1e9f)
                kind = 4;
            else
                kind = 5;
        }
        // The kind byte comes first and decides what follows: nothing for 0 to 3, a signed varint
        // for 4, four raw bytes from 5 up. So 40 takes three bytes (the kind, then 13 bits of
        // gamma code for 81), while 0.25 takes five.
        byte(static_cast<std::uint8_t>(kind));
        if (kind == 4) {
            svarint(static_cast<std::int32_t>(value));
        } else if (kind >= 5) {
            // Raw floats go out lowest byte first, whatever the byte order of the host.
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            for (int i = 0; i < 4; ++i)
                byte(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    void utf8(const std::string& text)
    {
        // The length is two bytes, high byte first, unlike the raw floats. It counts bytes, not
        // characters, and text must stay below 65536 of them.
        byte(static_cast<std::uint8_t>(text.size() >> 8));
        byte(static_cast<std::uint8_t>(text.size() & 0xFF));
        _bytes += text;
    }
    const std::string& bytes() const { return _bytes; }

private:
    // Writes n zeros, a one, then the n bits below the top bit of v, highest first, where n is the
    // position of that top bit. For v = 5, n is 2 and the bits are 0, 0, 1, 0, 1, which fill one
    // byte as 0x14. v must be at least 1, since 0 would come out the same as 1.
    void gamma(std::uint64_t v)
    {
        int n = 0;
        while ((v >> (n + 1)) != 0)
            ++n;
        for (int i = 0; i < n; ++i)
            bit(false);
        bit(true);
        for (int i = n - 1; i >= 0; --i)
            bit(((v >> i) & 1) != 0);
        // Closes the byte; its unused high bits stay zero.
        _bit = 0;
    }

    std::string _bytes;
    int _bit = 0;
};

// The body of a document plus its string table.
class Encoder : public BitWriter {
public:
    // Writes the table index in place of the text. A repeated string reuses its first index, so
    // the table holds it once.
    void str(const std::string& text)
    {
        auto it = _index.find(text);
        if (it == _index.end()) {
            // The size before the push is the index the new string is about to get, so the map and
            // the vector must grow together.
            it = _index.emplace(text, static_cast<std::uint32_t>(_strings.size())).first;
            _strings.push_back(text);
        }
        varint(it->second);
    }
    const std::vector<std::string>& strings() const { return _strings; }

private:
    std::map<std::string, std::uint32_t> _index;
    std::vector<std::string> _strings;
};

using Write = std::function<void(Encoder&)>;

// Property value type codes.
enum Type {
    // These numbers are written into the document, and the rest count up from here to 27, so
    // inserting or reordering an entry changes the meaning of every later code.
    kPosition = 0,
    kSize,
    kPoint,
    kPointVariant,
    kScale,
    kDegrees,
    kInteger,
    kFloat,
    kFloatWithVariance,
    kBool,
    kSpriteFrame,
    kTexture,
    kByte,
    kColor3,
    kColor4WithVariance,
    kFlip,
    kBlendFunc,
    kBitmapFontFile,
    kText,
    kFontName,
    kChoice,
    kMenuCallback,
    kAnimation,
    kSubDocument,
    kString,
    kControlCallback,
    kScaledFloat,
    kFloatPair
};

struct Property {
    int type;
    std::string name;
    // Runs only when writeNode() reaches the record, which is what gives strings their first-use
    // order. It must not be empty, as it is called without a check.
    Write value;
    std::uint8_t platform = 0;
};

// Property records, one helper per value layout.
inline Property position(float x, float y, int reference = 0, const std::string& name = "position")
{
    // Captures by copy, because the arguments are gone by the time this runs. The comma operator
    // fixes the order of the writes from left to right.
    return {kPosition, name, [=](Encoder& e) { e.packedFloat(x), e.packedFloat(y), e.varint(reference); }};
}
inline Property size(const std::string& name, float w, float h, int reference = 0)
{
    return {kSize, name, [=](Encoder& e) { e.packedFloat(w), e.packedFloat(h), e.varint(reference); }};
}
inline Property pair(int type, const std::string& name, float x, float y)
{
    return {type, name, [=](Encoder& e) { e.packedFloat(x), e.packedFloat(y); }};
}
inline Property scale(float x, float y, int reference = 0, const std::string& name = "scale")
{
    return {kScale, name, [=](Encoder& e) { e.packedFloat(x), e.packedFloat(y), e.varint(reference); }};
}
inline Property number(int type, const std::string& name, float value)
{
    return {type, name, [=](Encoder& e) { e.packedFloat(value); }};
}
inline Property integer(int type, const std::string& name, int value)
{
    return {type, name, [=](Encoder& e) { e.svarint(value); }};
}
inline Property flag(const std::string& name, bool value)
{
    return {kBool, name, [=](Encoder& e) { e.byte(value ? 1 : 0); }};
}
inline Property byteProperty(const std::string& name, std::uint8_t value)
{
    return {kByte, name, [=](Encoder& e) { e.byte(value); }};
}
inline Property color3(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return {kColor3, name, [=](Encoder& e) { e.byte(r), e.byte(g), e.byte(b); }};
}
inline Property color4(const std::string& name, std::vector<float> eight)
{
    return {kColor4WithVariance, name, [=](Encoder& e) {
                // The number of floats is not written, so the vector has to hold exactly eight.
                for (float f : eight)
                    e.packedFloat(f);
            }};
}
inline Property flip(bool x, bool y)
{
    return {kFlip, "flip", [=](Encoder& e) { e.byte(x), e.byte(y); }};
}
inline Property blend(const std::string& name, std::uint32_t source, std::uint32_t destination)
{
    return {kBlendFunc, name, [=](Encoder& e) { e.varint(source), e.varint(destination); }};
}
// BitmapFontFile, Text, FontName, String, Texture and SubDocument: one table string.
inline Property text(int type, const std::string& name, const std::string& value)
{
    return {type, name, [=](Encoder& e) { e.str(value); }};
}
inline Property spriteFrame(const std::string& name, const std::string& sheet, const std::string& frame)
{
    return {kSpriteFrame, name, [=](Encoder& e) { e.str(sheet), e.str(frame); }};
}
inline Property scaledFloat(const std::string& name, float value, int reference = 0)
{
    return {kScaledFloat, name, [=](Encoder& e) { e.packedFloat(value), e.varint(reference); }};
}
inline Property menuCallback(const std::string& callback, int target, const std::string& name = "block")
{
    // The target follows the name and is written even when it is 0, unlike a node's member name,
    // which is left out then.
    return {kMenuCallback, name, [=](Encoder& e) { e.str(callback), e.varint(target); }};
}
inline Property controlCallback(const std::string& callback, int target, int events,
                                const std::string& name = "geControl")
{
    return {kControlCallback, name, [=](Encoder& e) { e.str(callback), e.varint(target), e.varint(events); }};
}

struct Keyframe {
    float time;
    Write value; // empty for types whose keyframes carry none
    int easing = 1;
    // Written only for easings 2 to 7; ignored otherwise.
    float option = 0;
};

// Keyframe values by layout.
inline Write pairValue(float x, float y)
{
    // Just the two floats: a position property ends with a reference varint, but its keyframes do
    // not.
    return [=](Encoder& e) { e.packedFloat(x), e.packedFloat(y); };
}
inline Write floatValue(float value)
{
    return [=](Encoder& e) { e.packedFloat(value); };
}
inline Write byteValue(std::uint8_t value)
{
    return [=](Encoder& e) { e.byte(value); };
}
inline Write colorValue(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return [=](Encoder& e) { e.byte(r), e.byte(g), e.byte(b); };
}
inline Write frameValue(const std::string& sheet, const std::string& frame)
{
    return [=](Encoder& e) { e.str(sheet), e.str(frame); };
}

struct AnimatedProperty {
    std::string name;
    int type;
    std::vector<Keyframe> keyframes;
};

struct NodeRecord {
    std::string className = "GENode";
    std::vector<Property> properties;
    std::vector<NodeRecord> children;
    // Counted apart from the properties, but written straight after them in the same record
    // layout.
    std::vector<Property> extras;
    // Sequence id -> animated properties.
    std::map<int, std::vector<AnimatedProperty>> animations;
    // While this is 0, memberName is not written at all.
    int memberTarget = 0;
    std::string memberName;
    // Written only when the document is script controlled.
    std::string controllerName;
};

// Animations, extras and member fields are set on the result afterwards, and before it goes into a
// parent's list, since that list holds copies.
inline NodeRecord node(const std::string& className, std::vector<Property> properties = {},
                       std::vector<NodeRecord> children = {})
{
    NodeRecord record;
    record.className = className;
    record.properties = std::move(properties);
    record.children = std::move(children);
    return record;
}

struct CallbackKey {
    float time;
    std::string name;
    int target;
};
struct SoundKey {
    float time;
    std::string file;
    float pitch = 1, pan = 0, gain = 1;
};
struct SequenceRecord {
    std::string name;
    int id = 0;
    float duration = 1;
    // Signed on the wire, so that -1 can be written.
    int chained = -1;
    std::vector<CallbackKey> callbacks;
    std::vector<SoundKey> sounds;
};

inline SequenceRecord sequence(const std::string& name, int id, float duration, int chained = -1)
{
    SequenceRecord record;
    record.name = name;
    record.id = id;
    record.duration = duration;
    record.chained = chained;
    return record;
}

struct Document {
    NodeRecord root;
    std::vector<SequenceRecord> sequences;
    int autoPlay = -1;
    bool scriptControlled = false;
    std::uint32_t version = 5;
};

// Writes a node and then its children, depth first. Each list is preceded by its count, as nothing
// marks its end. The flag is handed down unchanged because it decides whether every node carries a
// controller name, and must match the one in the header.
inline void writeNode(Encoder& e, const NodeRecord& node, bool scriptControlled)
{
    e.str(node.className);
    if (scriptControlled)
        e.str(node.controllerName);
    e.varint(static_cast<std::uint32_t>(node.memberTarget));
    if (node.memberTarget != 0)
        e.str(node.memberName);
    e.varint(static_cast<std::uint32_t>(node.animations.size()));
    for (const auto& [id, properties] : node.animations) {
        e.varint(static_cast<std::uint32_t>(id));
        e.varint(static_cast<std::uint32_t>(properties.size()));
        for (const AnimatedProperty& property : properties) {
            e.str(property.name);
            e.varint(static_cast<std::uint32_t>(property.type));
            e.varint(static_cast<std::uint32_t>(property.keyframes.size()));
            for (const Keyframe& keyframe : property.keyframes) {
                e.packedFloat(keyframe.time);
                e.varint(static_cast<std::uint32_t>(keyframe.easing));
                if (keyframe.easing >= 2 && keyframe.easing <= 7)
                    e.packedFloat(keyframe.option);
                // Calling an empty std::function throws, so keyframes without a value have to be
                // skipped.
                if (keyframe.value)
                    keyframe.value(e);
            }
        }
    }
    // Both counts come before either list, so the two lists follow as one unbroken run of records.
    e.varint(static_cast<std::uint32_t>(node.properties.size()));
    e.varint(static_cast<std::uint32_t>(node.extras.size()));
    for (const auto* list : {&node.properties, &node.extras}) {
        for (const Property& property : *list) {
            e.varint(static_cast<std::uint32_t>(property.type));
            e.str(property.name);
            e.byte(property.platform);
            property.value(e);
        }
    }
    e.varint(static_cast<std::uint32_t>(node.children.size()));
    for (const NodeRecord& child : node.children)
        writeNode(e, child, scriptControlled);
}

inline std::string encode(const Document& document)
{
    // The body is encoded first because the string table is complete only once the last node is
    // written.
    Encoder body;
    for (const SequenceRecord& sequence : document.sequences) {
        body.packedFloat(sequence.duration);
        body.str(sequence.name);
        body.varint(static_cast<std::uint32_t>(sequence.id));
        body.svarint(sequence.chained);
        body.varint(static_cast<std::uint32_t>(sequence.callbacks.size()));
        for (const CallbackKey& key : sequence.callbacks) {
            body.packedFloat(key.time);
            body.str(key.name);
            body.varint(static_cast<std::uint32_t>(key.target));
        }
        body.varint(static_cast<std::uint32_t>(sequence.sounds.size()));
        for (const SoundKey& key : sequence.sounds) {
            body.packedFloat(key.time);
            body.str(key.file);
            body.packedFloat(key.pitch);
            body.packedFloat(key.pan);
            body.packedFloat(key.gain);
        }
    }
    body.svarint(document.autoPlay);
    writeNode(body, document.root, document.scriptControlled);

    BitWriter head;
    for (char c : std::string("ibge"))
        head.byte(static_cast<std::uint8_t>(c));
    head.varint(document.version);
    head.byte(document.scriptControlled ? 1 : 0);
    head.varint(static_cast<std::uint32_t>(body.strings().size()));
    for (const std::string& text : body.strings())
        head.utf8(text);
    // The sequence count closes the header, so the body can begin directly with the first
    // sequence.
    head.varint(static_cast<std::uint32_t>(document.sequences.size()));
    // Plain concatenation works because both writers end on a byte boundary.
    return head.bytes() + body.bytes();
}

} // namespace ge::test::builder
