/*
 * Carries widget fields between layout formats and FieldValue, each field described by one
 * FieldSpec. readJson fills a value in one call, while on the binary road binaryStart gives the
 * starting value and readBinary merges in one child node at a time. FieldTableRoad::write builds a
 * FlatBuffers table from XML and FieldTableRoad::read takes a field back out of such a table. Both
 * must agree on slot, kind, flags and tableDefault. Each road has a default of its own in the
 * spec, so changing one leaves the others alone.
 */
#include "engine/editor-support/studio/common/ReaderFields.h"

#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/common/XmlValues.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>

namespace ge::studio {

namespace {

// The order of these names is the index the part functions below take: part 2 of an inset is
// "Width" here and size.width in insetPart. Reordering one side alone would store values in the
// wrong member.
constexpr const char* InsetParts[] = {"X", "Y", "Width", "Height"};
// The XML names for the same four parts, in the same order, since write passes them on to
// CapInsets by position.
constexpr const char* XmlInsetParts[] = {"OriginX", "OriginY", "Width", "Height"};
constexpr const char* SizeParts[] = {"Width", "Height"};
constexpr const char* ColourParts[] = {"R", "G", "B"};
constexpr const char* VectorParts[] = {"X", "Y"};

// The index is not checked; callers pass 0 to 3, either from a loop or from a partOf result that
// was tested for -1.
float* insetPart(Rect& rect, int i)
{
    float* parts[] = {&rect.origin.x, &rect.origin.y, &rect.size.width, &rect.size.height};
    return parts[i];
}

float* sizePart(Size& size, int i)
{
    return i == 0 ? &size.width : &size.height;
}

// Red, green and blue only. Alpha has no index here, so the JSON and binary roads leave it as
// FieldValue starts it.
std::uint8_t* colourPart(Color4B& colour, int i)
{
    std::uint8_t* parts[] = {&colour.r, &colour.g, &colour.b};
    return parts[i];
}

// Keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
std::uint8_t channel(int value)
{
    return static_cast<std::uint8_t>(value);
}

// Channel i (red, green, blue) of a colour default written 0xRRGGBB.
int defaultChannel(float packed, int i)
{
    // For 0xFF8040 channel 0 shifts by 16 and gives 0xFF, channel 1 shifts by 8 and gives 0x80,
    // channel 2 gives 0x40. A float holds every 24-bit whole number exactly, so no channel is lost
    // in the packed default.
    return (static_cast<int>(packed) >> (16 - 8 * i)) & 0xff;
}

float* vectorPart(Vec2& vector, int i)
{
    return i == 0 ? &vector.x : &vector.y;
}

// The text effects' table fields follow one another from the first slot.
enum EffectField : flatbuffers::voffset_t {
    // The order is the stored layout: each name's position decides its slot through effectSlot.
    // Moving or inserting an entry would make existing tables read wrongly.
    OutlineEnabled,
    OutlineColour,
    OutlineSize,
    ShadowEnabled,
    ShadowColour,
    ShadowOffsetX,
    ShadowOffsetY,
    ShadowBlur,
    Localized,
};

// Neighbouring fields lie two bytes apart in a FlatBuffers vtable. With a first slot of 10,
// OutlineColour is at 12 and Localized, the ninth, at 26.
flatbuffers::voffset_t effectSlot(const FieldSpec& spec, EffectField field)
{
    return static_cast<flatbuffers::voffset_t>(spec.slot + 2 * field);
}

// Struct fields have no default in a table, so an absent colour takes the caller's fallback.
csb::Color tableColour(const flatbuffers::Table* table, flatbuffers::voffset_t slot, const csb::Color& fallback)
{
    const auto* colour = table->GetStruct<const csb::Color*>(slot);
    return colour ? *colour : fallback;
}

// The index of the part whose prefixed key is `key`, or -1.
template <std::size_t N>
int partOf(const std::string& key, const char* prefix, const char* const (&parts)[N])
{
    // Both halves must match in full: with prefix "color", "colorG" gives 1, while "color" and
    // "colorGreen" give -1. A key shorter than the prefix fails the first comparison, so the
    // second one never starts beyond its end.
    const std::size_t length = std::char_traits<char>::length(prefix);
    if (key.compare(0, length, prefix) != 0)
        return -1;
    for (std::size_t i = 0; i < N; ++i)
        if (key.compare(length, std::string::npos, parts[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

// A null element counts as one without the attribute, so callers can pass the result of a failed
// child search straight in.
float xmlNumber(const tinyxml2::XMLElement* element, const std::string& name, float fallback)
{
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    return text ? static_cast<float>(utils::atof(text)) : fallback;
}

// The last child element of that name (the one whose values win), or null.
const tinyxml2::XMLElement* lastChild(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* found = nullptr;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(name); child;
         child = child->NextSiblingElement(name))
        found = child;
    return found;
}

// A Bool, Int or Float as the XML gives it.
double xmlScalar(const FieldSpec& spec, const tinyxml2::XMLElement* objectData)
{
    // A reader of the spec's own replaces all the rules below, including the default.
    if (spec.xmlRead)
        return spec.xmlRead(objectData);
    const char* text = nullptr;
    double fallback = spec.xmlDefault;
    // With a part name the value is an attribute of a child element; without one it is an
    // attribute of the object itself. If xmlDefault is 1, a missing child gives 1, but a child
    // that lacks the attribute gives 0.
    if (spec.parts[0]) {
        if (const tinyxml2::XMLElement* element = spec.xml ? lastChild(objectData, spec.xml) : nullptr) {
            text = element->Attribute(spec.parts[0]);
            fallback = 0;
        }
    } else if (spec.xml) {
        text = objectData->Attribute(spec.xml);
    }
    if (!text)
        return fallback;
    // A double carries the three kinds back to write without loss: a Bool as 0 or 1, and any
    // 32-bit int exactly. An Int with a choice function maps the text itself, for values written
    // as words.
    switch (spec.kind) {
    case FieldKind::Bool: return xml::isTrue(text);
    case FieldKind::Int: return spec.xmlChoice ? spec.xmlChoice(text) : std::atoi(text);
    default: return (spec.flags & AllDecimals) ? xml::toFloat(text) : utils::atof(text);
    }
}

std::size_t partCount(const FieldSpec& spec)
{
    // A spec names two or three parts; a null third name means two.
    return spec.parts[2] ? 3 : 2;
}

// Converts the parts to the stored type and byte order and adds them inline. The array stands in
// for a generated struct: N scalars in a row, aligned like T.
template <class T, std::size_t N>
void addStruct(flatbuffers::FlatBufferBuilder* builder, flatbuffers::voffset_t slot, const std::array<double, 3>& parts)
{
    std::array<T, N> stored;
    for (std::size_t i = 0; i < N; ++i)
        stored[i] = flatbuffers::EndianScalar(static_cast<T>(parts[i]));
    builder->AddStruct(slot, &stored);
}

// Parts are stored as the struct of their number and type.
void addParts(flatbuffers::FlatBufferBuilder* builder, const FieldSpec& spec, const std::array<double, 3>& parts)
{
    // FieldTableRoad::read picks the scalar type by the same flag, so a spec whose WholeParts flag
    // changes would misread tables written before.
    const bool whole = (spec.flags & WholeParts) != 0;
    if (partCount(spec) == 3)
        whole ? addStruct<std::int32_t, 3>(builder, spec.slot, parts) : addStruct<float, 3>(builder, spec.slot, parts);
    else
        whole ? addStruct<std::int32_t, 2>(builder, spec.slot, parts) : addStruct<float, 2>(builder, spec.slot, parts);
}

// A colour of the XML elements of the spec's name, each setting the channels
// it names over the earlier ones and the defaults; alpha 255.
csb::Color channelsOnlyColour(const tinyxml2::XMLElement* objectData, const FieldSpec& spec)
{
    // Later elements add to earlier ones: R="10" on the first and G="20" on the second give red
    // 10, green 20 and the default blue. An ordinary colour in write looks at the last element
    // only.
    std::uint8_t parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = channel(defaultChannel(spec.xmlDefault, i));
    for (const tinyxml2::XMLElement* element = spec.xml ? objectData->FirstChildElement(spec.xml) : nullptr; element;
         element = element->NextSiblingElement(spec.xml))
        for (int i = 0; i < 3; ++i)
            if (const char* text = element->Attribute(ColourParts[i]))
                parts[i] = channel(std::atoi(text));
    return csb::Color(0xff, parts[0], parts[1], parts[2]);
}

// A string as an old road gives it.
std::string oldRoadText(const FieldSpec& spec, const char* text)
{
    // Null text becomes an empty string, since a std::string must not be built from null.
    const std::string value = text ? text : "";
    return (spec.flags & BesideLayout) ? fontBesideLayout(value) : value;
}

} // namespace

std::string fontBesideLayout(const std::string& name)
{
    // Empty names and names that isContainedResourceName refuses come back unchanged, before a
    // path is put together from them.
    if (name.empty() || !isContainedResourceName(name))
        return name;
    // Joined without a separator, so the file path has to bring its own. When no such file exists
    // the plain name is returned and can still be looked up elsewhere.
    const std::string beside = GUIReader::getInstance()->getFilePath() + name;
    return FileUtils::getInstance()->isFileExist(beside) ? beside : name;
}

// Fills the value even where the JSON lacks the key: the default goes in and present tells whether
// the key was written. A key written as null counts as present and still gives the default.
FieldValue FieldReaderBase::readJson(const FieldSpec& spec, const rapidjson::Value& options)
{
    JsonValueHelper& j = *JsonValueHelper::getInstance();
    FieldValue value;
    // Made from the key without a null test, so a spec read on this road must have one; readBinary
    // and collectedOnBinaryRoad do test for it.
    const std::string key = spec.key;
    switch (spec.kind) {
    case FieldKind::Bool:
        value.present = j.hasKey(options, spec.key);
        value.flag = j.getBoolValue(options, spec.key, spec.jsonDefault != 0);
        break;
    case FieldKind::Int:
        value.present = j.hasKey(options, spec.key);
        value.number = j.getIntValue(options, spec.key, static_cast<int>(spec.jsonDefault));
        break;
    case FieldKind::Float:
        value.present = j.hasKey(options, spec.key);
        value.real = j.getFloatValue(options, spec.key, spec.jsonDefault);
        break;
    case FieldKind::Texture:
    case FieldKind::FontFile:
        value.present = j.hasKey(options, spec.key);
        std::tie(value.name, value.type) = jsonResource(options, spec.key);
        break;
    case FieldKind::Insets:
        // The parts are keys of their own, and present holds only if all four exist. The rect is
        // filled either way: a missing X or Y gives 0, a missing width or height jsonDefault.
        value.present = true;
        for (int i = 0; i < 4; ++i) {
            const std::string part = key + InsetParts[i];
            value.present = value.present && j.hasKey(options, part.c_str());
            *insetPart(value.rect, i) = j.getFloatValue(options, part.c_str(), i < 2 ? 0.0f : spec.jsonDefault);
        }
        break;
    case FieldKind::Size:
        value.present = true;
        for (int i = 0; i < 2; ++i) {
            const std::string part = key + SizeParts[i];
            value.present = value.present && j.hasKey(options, part.c_str());
            *sizePart(value.size, i) = j.getFloatValue(options, part.c_str(), spec.jsonDefault);
        }
        break;
    case FieldKind::String: {
        // Asked for with no default, so null shows that no string was there; jsonText steps in
        // only after present is settled. Unlike the kinds above, a member that is null or not a
        // string is not present.
        const char* text = j.getStringValue(options, spec.key);
        value.present = text != nullptr;
        value.name = oldRoadText(spec, text ? text : spec.jsonText);
        break;
    }
    case FieldKind::Colour:
        // A colour always counts as present: channels that are missing come from the packed
        // jsonDefault, so {R: 10} with default 0xFFFFFF gives 10, 255, 255.
        value.present = true;
        for (int i = 0; i < 3; ++i)
            *colourPart(value.colour, i) =
                channel(j.getIntValue(options, (key + ColourParts[i]).c_str(), defaultChannel(spec.jsonDefault, i)));
        break;
    case FieldKind::Byte:
        value.present = j.hasKey(options, spec.key);
        value.number = j.getIntValue(options, spec.key, static_cast<int>(spec.jsonDefault));
        break;
    case FieldKind::Vector:
        // Present only when both parts are there. A missing X gives 0 and a missing Y gives
        // jsonDefault.
        value.present = true;
        for (int i = 0; i < 2; ++i) {
            const std::string part = key + VectorParts[i];
            value.present = value.present && j.hasKey(options, part.c_str());
            *vectorPart(value.vector, i) = j.getFloatValue(options, part.c_str(), i == 0 ? 0.0f : spec.jsonDefault);
        }
        break;
    case FieldKind::TextEffects:
    case FieldKind::Parts:
    case FieldKind::Resource:
    case FieldKind::Nested: break;
    }
    return value;
}

// Insets, sizes, colours and vectors come as several child nodes, one per part, so they are
// complete only after all children were seen. Other kinds join them through their flags. A spec
// without a key is never collected, as no child could match it.
bool FieldReaderBase::collectedOnBinaryRoad(const FieldSpec& spec)
{
    return spec.key &&
           ((spec.flags & (Collected | SharedKey | Grouped)) || spec.kind == FieldKind::Insets ||
            spec.kind == FieldKind::Size || spec.kind == FieldKind::Colour || spec.kind == FieldKind::Vector);
}

FieldValue FieldReaderBase::binaryStart(const FieldSpec& spec)
{
    FieldValue value;
    // NaN marks a field with no starting value. It also has to be caught here, before the
    // conversions to int below, which are undefined for NaN.
    if (std::isnan(spec.binaryDefault))
        return value;
    value.present = true;
    // The kind is not looked at: every form of the value gets the same default, and the later
    // reader picks its own. A default of 1 gives true, 1, 1.0 and a rect, size and vector of ones,
    // while the colour unpacks it as 0xRRGGBB.
    value.flag = spec.binaryDefault != 0;
    value.number = static_cast<int>(spec.binaryDefault);
    value.real = spec.binaryDefault;
    value.rect = Rect(spec.binaryDefault, spec.binaryDefault, spec.binaryDefault, spec.binaryDefault);
    value.size = Size(spec.binaryDefault, spec.binaryDefault);
    for (int i = 0; i < 3; ++i)
        *colourPart(value.colour, i) = channel(defaultChannel(spec.binaryDefault, i));
    value.vector = Vec2(spec.binaryDefault, spec.binaryDefault);
    return value;
}

// Returns true when the child belonged to this field and was stored. On false the value is
// untouched, so the child can be offered to another spec. Parts set by earlier children stay,
// since a call writes one part only.
bool FieldReaderBase::readBinary(const FieldSpec& spec, StudioBinLoader* loader, const stExpBinNode* child,
                                 FieldValue& value) const
{
    if (!spec.key)
        return false;
    const std::string key = child->getName(loader);
    const char* text = child->getValue(loader);
    // Kinds made of parts match on prefix and part name and are refused later if no part fits; the
    // other kinds need the whole key to match here.
    int part = -1;
    if (spec.kind == FieldKind::Insets)
        part = partOf(key, spec.key, InsetParts);
    else if (spec.kind == FieldKind::Size)
        part = partOf(key, spec.key, SizeParts);
    else if (spec.kind == FieldKind::Colour)
        part = partOf(key, spec.key, ColourParts);
    else if (spec.kind == FieldKind::Vector)
        part = partOf(key, spec.key, VectorParts);
    else if (key != spec.key)
        return false;
    switch (spec.kind) {
    case FieldKind::Bool: value.flag = textToBool(text); break;
    case FieldKind::Int:
        // With RealOnBinary the text is parsed as a float first and then made whole, for integers
        // this road writes as real numbers.
        value.number = (spec.flags & RealOnBinary) ? wholeNumber(textToFloat(text), 0) : textToInt(text);
        break;
    case FieldKind::Float: value.real = textToFloat(text); break;
    case FieldKind::Texture:
    case FieldKind::FontFile: std::tie(value.name, value.type) = binaryResource(loader, child); break;
    case FieldKind::Insets:
        if (part < 0)
            return false;
        *insetPart(value.rect, part) = textToFloat(text);
        break;
    case FieldKind::Size:
        if (part < 0)
            return false;
        *sizePart(value.size, part) = textToFloat(text);
        break;
    case FieldKind::String: value.name = oldRoadText(spec, text); break;
    case FieldKind::Colour:
        if (part < 0)
            return false;
        *colourPart(value.colour, part) = channel(textToInt(text));
        break;
    case FieldKind::Byte: value.number = textToInt(text); break;
    case FieldKind::Vector:
        if (part < 0)
            return false;
        *vectorPart(value.vector, part) = textToFloat(text);
        break;
    case FieldKind::TextEffects:
    case FieldKind::Parts:
    case FieldKind::Resource:
    case FieldKind::Nested: return false;
    }
    value.present = true;
    return true;
}

// The table is used without a null test, so the caller must have one. Scalars missing from it read
// as tableDefault and stay present; insets, sizes, vectors and parts have no stored default, so
// their absence clears present.
FieldValue FieldTableRoad::read(const FieldSpec& spec, const flatbuffers::Table* table)
{
    FieldValue value;
    value.present = true;
    switch (spec.kind) {
    case FieldKind::Bool: value.flag = table->GetField<std::uint8_t>(spec.slot, spec.tableDefault != 0) != 0; break;
    case FieldKind::Int:
        value.number = table->GetField<std::int32_t>(spec.slot, static_cast<std::int32_t>(spec.tableDefault));
        break;
    case FieldKind::Float: value.real = table->GetField<float>(spec.slot, spec.tableDefault); break;
    case FieldKind::Insets:
        if (const auto* c = table->GetStruct<const csb::CapInsets*>(spec.slot))
            value.rect = Rect(c->x(), c->y(), c->width(), c->height());
        else
            value.present = false;
        break;
    case FieldKind::Size:
        if (const auto* s = table->GetStruct<const csb::FlatSize*>(spec.slot))
            value.size = Size(s->width(), s->height());
        else
            value.present = false;
        break;
    // An absent string reads as empty and still counts as present.
    case FieldKind::String: {
        const auto* text = table->GetPointer<const flatbuffers::String*>(spec.slot);
        value.name = text ? text->str() : std::string();
        break;
    }
    case FieldKind::Colour:
        if (const auto* c = table->GetStruct<const csb::Color*>(spec.slot))
            value.colour = Color4B(c->r(), c->g(), c->b(), c->a());
        else if (spec.flags & AppliedWhenAbsent)
            value.colour =
                Color4B(channel(defaultChannel(spec.tableDefault, 0)), channel(defaultChannel(spec.tableDefault, 1)),
                        channel(defaultChannel(spec.tableDefault, 2)), 0xff);
        else
            value.present = false;
        break;
    case FieldKind::Byte:
        value.number = table->GetField<std::uint8_t>(spec.slot, static_cast<std::uint8_t>(spec.tableDefault));
        break;
    case FieldKind::Vector:
        if (const auto* v = table->GetStruct<const csb::ColorVector*>(spec.slot))
            value.vector = Vec2(v->vectorX(), v->vectorY());
        else
            value.present = false;
        break;
    case FieldKind::FontFile: {
        // Absent or unusable: the name stays empty and the setter's fallback applies.
        const auto* resource = table->GetPointer<const csb::ResourceData*>(spec.slot);
        value.type = resource ? resource->resourceType() : 0;
        // The type is already stored at this point, but a FileOnly font of any type other than 0
        // leaves with an empty name.
        if (value.type != 0 && (spec.flags & FileOnly))
            break;
        if (const std::string path = pathOf(resource); isUsableFile(path))
            value.name = path;
        break;
    }
    case FieldKind::TextEffects: {
        TextEffectOptions& e = value.effects;
        // The defaults given here (1, 2, -2 and 0) have to equal those in write, because a value
        // equal to its default may be left out of the table.
        e.outline = table->GetField<std::uint8_t>(effectSlot(spec, OutlineEnabled), 0) != 0;
        e.outlineColour = tableColour(table, effectSlot(spec, OutlineColour), e.outlineColour);
        e.outlineSize = table->GetField<std::int32_t>(effectSlot(spec, OutlineSize), 1);
        e.shadow = table->GetField<std::uint8_t>(effectSlot(spec, ShadowEnabled), 0) != 0;
        e.shadowColour = tableColour(table, effectSlot(spec, ShadowColour), e.shadowColour);
        e.shadowOffsetX = table->GetField<float>(effectSlot(spec, ShadowOffsetX), 2);
        e.shadowOffsetY = table->GetField<float>(effectSlot(spec, ShadowOffsetY), -2);
        e.shadowBlur = table->GetField<std::int32_t>(effectSlot(spec, ShadowBlur), 0);
        e.localized = table->GetField<std::uint8_t>(effectSlot(spec, Localized), 0) != 0;
        break;
    }
    // Hands on the table it was given, not the sub-table in the slot; following the slot is left
    // to whoever uses the value.
    case FieldKind::Nested: value.table = table; break;
    // This road does not read textures here, so they are reported as not present.
    case FieldKind::Texture: value.present = false; break;
    case FieldKind::Parts:
        if (const auto* parts = table->GetStruct<const std::uint8_t*>(spec.slot)) {
            for (std::size_t i = 0; i < partCount(spec); ++i) {
                // Whole and real parts are both four bytes wide, so part i starts at 4 * i
                // whichever type the flag selects. ReadScalar takes care of the byte order.
                const std::uint8_t* part = parts + 4 * i;
                value.parts[i] = (spec.flags & WholeParts) ? flatbuffers::ReadScalar<std::int32_t>(part)
                                                           : flatbuffers::ReadScalar<float>(part);
            }
        } else {
            value.present = false;
        }
        break;
    case FieldKind::Resource: {
        const auto* resource = table->GetPointer<const csb::ResourceData*>(spec.slot);
        value.present = resource != nullptr;
        value.name = pathOf(resource);
        value.type = resource ? resource->resourceType() : 0;
        break;
    }
    }
    return value;
}

// Strips the offset of its type, the form a spec's writeNested result has in write. It builds a
// table, so it must run while no other table is open.
flatbuffers::uoffset_t writeWidgetOptions(const tinyxml2::XMLElement* objectData,
                                          flatbuffers::FlatBufferBuilder* builder)
{
    return WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder).o;
}

// Works in two passes over the specs because FlatBuffers does not allow a string or table to be
// created while another table is open. The first pass creates those and keeps their offsets under
// the spec's index; the second opens the table and adds scalars, structs and the kept offsets.
flatbuffers::Offset<flatbuffers::Table> FieldTableRoad::write(const std::vector<const FieldSpec*>& specs,
                                                              const tinyxml2::XMLElement* objectData,
                                                              flatbuffers::FlatBufferBuilder* builder)
{
    // The child element a field is written from; none for a field without one.
    auto childOf = [&](const FieldSpec& spec) { return spec.xml ? lastChild(objectData, spec.xml) : nullptr; };
    // Sub-tables are finished before the table that points at them starts.
    std::vector<flatbuffers::uoffset_t> offsets(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const FieldSpec& spec = *specs[i];
        // Slot 0 marks a field that is not stored in the table; real slots start after the
        // vtable's own header. The second pass skips the same specs.
        if (!spec.slot)
            continue;
        if (spec.kind == FieldKind::Texture) {
            offsets[i] = WidgetReader::createResourceData(builder, childOf(spec), true).o;
        } else if (spec.kind == FieldKind::FontFile && (spec.flags & KeepsType)) {
            offsets[i] = WidgetReader::createResourceData(builder, childOf(spec), false).o;
        } else if (spec.kind == FieldKind::FontFile) {
            // A font is always a file of its own.
            const tinyxml2::XMLElement* element = childOf(spec);
            const char* path = element ? element->Attribute("Path") : nullptr;
            const char* plist = element ? element->Attribute("Plist") : nullptr;
            const auto pathOffset = builder->CreateString(path ? path : "");
            const auto plistOffset = builder->CreateString(plist ? plist : "");
            offsets[i] = csb::CreateResourceData(*builder, pathOffset, plistOffset, 0).o;
        } else if (spec.kind == FieldKind::String) {
            const char* text = spec.xml ? objectData->Attribute(spec.xml) : nullptr;
            // Only a missing attribute takes xmlText; an attribute written as empty stays empty.
            offsets[i] = builder->CreateString(text ? text : spec.xmlText).o;
        } else if (spec.kind == FieldKind::Resource) {
            ResourceRef file = readResourceChild(objectData, spec.xml, spec.resourceRule);
            // Cleared before the resource is written, so a NoSheet field never points at a plist.
            if (spec.flags & NoSheet)
                file.plist.clear();
            offsets[i] = writeResource(*builder, file).o;
        } else if (spec.kind == FieldKind::Nested) {
            offsets[i] = spec.writeNested(objectData, builder);
        }
    }

    const auto start = builder->StartTable();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const FieldSpec& spec = *specs[i];
        if (!spec.slot)
            continue;
        const char* text = spec.xml ? objectData->Attribute(spec.xml) : nullptr;
        switch (spec.kind) {
        case FieldKind::Bool:
            // The builder normally leaves out a value equal to the last argument, and the reader
            // then supplies tableDefault. Both sides therefore have to use the same default, here
            // and in the Int, Float and Byte cases.
            builder->AddElement<std::uint8_t>(spec.slot, xmlScalar(spec, objectData) != 0, spec.tableDefault != 0);
            break;
        case FieldKind::Int:
            builder->AddElement<std::int32_t>(spec.slot, static_cast<std::int32_t>(xmlScalar(spec, objectData)),
                                              static_cast<std::int32_t>(spec.tableDefault));
            break;
        case FieldKind::Float:
            builder->AddElement<float>(spec.slot, static_cast<float>(xmlScalar(spec, objectData)), spec.tableDefault);
            break;
        case FieldKind::Texture:
        case FieldKind::FontFile:
        case FieldKind::String:
        case FieldKind::Resource:
        case FieldKind::Nested:
            // The offset was made in the first pass; this kind list has to match the kinds handled
            // there. An offset of 0 adds no field.
            builder->AddOffset(spec.slot, flatbuffers::Offset<flatbuffers::Table>(offsets[i]));
            break;
        case FieldKind::Colour: {
            if (spec.flags & ChannelsOnly) {
                const csb::Color colour = channelsOnlyColour(objectData, spec);
                builder->AddStruct(spec.slot, &colour);
                break;
            }
            const tinyxml2::XMLElement* element = childOf(spec);
            auto part = [&](const char* name, float fallback) {
                // Each channel falls back on its own, with or without the element: alpha to 255,
                // the others to their byte of xmlDefault. This differs from Size, where an
                // attribute missing from an existing element gives 0.
                const char* text = element ? element->Attribute(name) : nullptr;
                return channel(text ? std::atoi(text) : static_cast<int>(fallback));
            };
            const csb::Color colour(part("A", 0xff), part("R", defaultChannel(spec.xmlDefault, 0)),
                                    part("G", defaultChannel(spec.xmlDefault, 1)),
                                    part("B", defaultChannel(spec.xmlDefault, 2)));
            builder->AddStruct(spec.slot, &colour);
            break;
        }
        case FieldKind::Byte:
            builder->AddElement<std::uint8_t>(spec.slot,
                                              channel(text ? std::atoi(text) : static_cast<int>(spec.xmlDefault)),
                                              static_cast<std::uint8_t>(spec.tableDefault));
            break;
        case FieldKind::Vector: {
            const tinyxml2::XMLElement* element = childOf(spec);
            // A missing ScaleX gives 0 and a missing ScaleY xmlDefault, whether the attribute or
            // the whole element is absent.
            const csb::ColorVector vector(xmlNumber(element, "ScaleX", 0),
                                          xmlNumber(element, "ScaleY", spec.xmlDefault));
            builder->AddStruct(spec.slot, &vector);
            break;
        }
        case FieldKind::TextEffects: {
            TextEffectOptions e;
            // Each attribute of the object is offered to the options, which start from their own
            // defaults. The colours follow from child elements, the last of each name counting.
            for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next())
                e.readAttribute(a->Name(), a->Value());
            e.readColours(lastChild(objectData, "OutlineColor"), lastChild(objectData, "ShadowColor"));
            builder->AddElement<std::uint8_t>(effectSlot(spec, OutlineEnabled), e.outline, 0);
            builder->AddStruct(effectSlot(spec, OutlineColour), &e.outlineColour);
            builder->AddElement<std::int32_t>(effectSlot(spec, OutlineSize), e.outlineSize, 1);
            builder->AddElement<std::uint8_t>(effectSlot(spec, ShadowEnabled), e.shadow, 0);
            builder->AddStruct(effectSlot(spec, ShadowColour), &e.shadowColour);
            builder->AddElement<float>(effectSlot(spec, ShadowOffsetX), e.shadowOffsetX, 2);
            builder->AddElement<float>(effectSlot(spec, ShadowOffsetY), e.shadowOffsetY, -2);
            builder->AddElement<std::int32_t>(effectSlot(spec, ShadowBlur), e.shadowBlur, 0);
            builder->AddElement<std::uint8_t>(effectSlot(spec, Localized), e.localized, 0);
            break;
        }
        case FieldKind::Insets: {
            // Insets are attributes of the object itself, not of a child: a prefix "Cap" reads
            // "CapOriginX" to "CapHeight". Without a prefix the bare part names are read.
            const std::string prefix = spec.xml ? spec.xml : "";
            float parts[4];
            for (int p = 0; p < 4; ++p)
                parts[p] = xmlNumber(objectData, prefix + XmlInsetParts[p], spec.xmlDefault);
            const csb::CapInsets insets(parts[0], parts[1], parts[2], parts[3]);
            builder->AddStruct(spec.slot, &insets);
            break;
        }
        case FieldKind::Size: {
            // An absent element gives the defaults, an absent side of one 0.
            const tinyxml2::XMLElement* element = childOf(spec);
            const bool named = (spec.flags & SidesNamed) != 0;
            // NaN means no separate height default, so xmlDefault serves both sides. With
            // xmlDefault 100 and height default 40, an absent element gives 100 by 40.
            const float height = std::isnan(spec.xmlDefaultHeight) ? spec.xmlDefault : spec.xmlDefaultHeight;
            const csb::FlatSize size = element ? csb::FlatSize(xmlNumber(element, named ? "Width" : "X", 0),
                                                               xmlNumber(element, named ? "Height" : "Y", 0))
                                               : csb::FlatSize(spec.xmlDefault, height);
            builder->AddStruct(spec.slot, &size);
            break;
        }
        case FieldKind::Parts: {
            std::array<double, 3> parts;
            // With PartsOnObject the parts are attributes of the object, named by the spec's xml
            // name plus the part name; otherwise they are plain part names on the last matching
            // child.
            const tinyxml2::XMLElement* element = (spec.flags & PartsOnObject) ? objectData : childOf(spec);
            for (std::size_t p = 0; p < partCount(spec); ++p) {
                const char* part = nullptr;
                if (element && (spec.flags & PartsOnObject))
                    part = element->Attribute((std::string(spec.xml) + spec.parts[p]).c_str());
                else if (element)
                    part = element->Attribute(spec.parts[p]);
                // Each missing part takes its own default, so one given part does not reset the
                // others. WholeParts is tested before AllDecimals and wins when both flags are
                // set.
                parts[p] = !part                        ? spec.partDefaults[p]
                           : (spec.flags & WholeParts)  ? xml::toInt(part)
                           : (spec.flags & AllDecimals) ? xml::toFloat(part)
                                                        : utils::atof(part);
            }
            addParts(builder, spec, parts);
            break;
        }
        }
    }
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

} // namespace ge::studio
