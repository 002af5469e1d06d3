#pragma once
// A reader declared as data: each property of a kind is one row of a
// field table (its key on the JSON and binary JSON roads, its attribute or
// element in the editor's XML, its field in the option table, its defaults
// per road and its setter), and one walker per road serves every kind.
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/node-readers/TextEffectOptions.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/widgets/Widget.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ge::studio {

enum class FieldKind : std::uint8_t {
    Bool,
    Int,
    Float,
    // A file or sprite frame: a resource object on the old roads, a child
    // element in XML, a resource table in the option table.
    Texture,
    // Nine-slice cap insets: keys and attributes named by a prefix plus
    // "X"/"Y"/"Width"/"Height" (XML: "OriginX"/"OriginY"/"Width"/"Height").
    Insets,
    // A size: keys named by a prefix plus "Width"/"Height"; in XML a child
    // element's "X" and "Y" (with SidesNamed its "Width" and "Height").
    Size,
    // An 8-bit number in the option table, an int elsewhere.
    Byte,
    // A gradient direction: keys named by a prefix plus "X"/"Y"; in XML a
    // child element's "ScaleX" and "ScaleY"; x defaults to 0 everywhere, y
    // to the road's default.
    Vector,
    String,
    // A colour: keys named by a prefix plus "R"/"G"/"B"; in XML a child
    // element's "A" (255 when absent), "R", "G" and "B". Its defaults are
    // written 0xRRGGBB.
    Colour,
    // A font file: a resource on the old roads; in XML a child element
    // written as a plain file; from the option table only when it may be used.
    FontFile,
    // Outline, shadow and localisation of a text: XML attributes and colour
    // elements, nine consecutive table fields from the slot on.
    TextEffects,
    // A table struct of two or three numbers (a position, a scale; floats,
    // or whole numbers with WholeParts): in XML the attributes `parts` of the
    // child element `xml` (with PartsOnObject the object's own attributes,
    // `xml` followed by each part's name); an absent element or part gives
    // its default.
    Parts,
    // A file reference child element, its "Type" read by `resourceRule`.
    Resource,
    // A sub-table or vector of the option table that the row writes from
    // the XML entry (FieldSpec::writeNested); its setter reads it from the
    // table that holds it (FieldValue::table).
    Nested,
};

enum FieldFlags : unsigned {
    // The option table road applies it after the common widget options.
    AfterOptions = 1u << 0,
    // The binary road collects it over the walk and applies it after; with
    // no key and no binary default it is left unset.
    Collected = 1u << 1,
    // A texture missing as a file may be a cached frame of that name.
    FrameFallback = 1u << 2,
    // The converter writes it into the option table, but the table road
    // does not apply it.
    WrittenOnly = 1u << 3,
    // A font name: on the old roads a file of that name beside the layout wins.
    BesideLayout = 1u << 4,
    // Its binary keys are common ones too: the row collects them and leaves
    // them to the common pass as well.
    SharedKey = 1u << 5,
    // The XML element of a size names its sides "Width" and "Height".
    SidesNamed = 1u << 6,
    // The parts are whole numbers.
    WholeParts = 1u << 7,
    // The parts are attributes of the object itself.
    PartsOnObject = 1u << 8,
    // An XML number keeps all its decimals, as node entries read them.
    AllDecimals = 1u << 9,
    // A resource is written without its sheet.
    NoSheet = 1u << 10,
    // One of the consecutive rows a kind applies together with one setter
    // (its group setter): each road collects their values, present or not,
    // and the setter takes them in row order where the last of them stands.
    Grouped = 1u << 11,
    // An integer the binary road reads as a real, truncated toward zero.
    RealOnBinary = 1u << 12,
    // A colour whose XML alpha is always 255, each element of its name (in
    // document order) setting the channels "R", "G" and "B" it names.
    ChannelsOnly = 1u << 13,
    // A font file whose resource type in the option table is its XML
    // element's "Type", not always a file's.
    KeepsType = 1u << 14,
    // A colour an option table without it gives as its table default.
    AppliedWhenAbsent = 1u << 15,
    // A font file an option table gives only as a file: under another
    // resource type no file of its name is looked for.
    FileOnly = 1u << 16,
};

// The shape of a kind's binary road.
struct BinaryRoad {
    // The base's whole pass runs before the kind's own.
    bool commonPassFirst = false;
    // Collected fields apply after the pass's common values, not before.
    bool collectedLast = false;
};

// Marks a road default that leaves an absent property unset.
constexpr float NotApplied = std::numeric_limits<float>::quiet_NaN();

struct FieldSpec {
    FieldKind kind;
    const char* key = nullptr; // JSON and binary JSON; null: not on those roads
    const char* xml = nullptr; // XML attribute, child element or prefix (as the kind says); null: none
    flatbuffers::voffset_t slot = 0; // option table field; 0: none
    unsigned flags = 0;
    float jsonDefault = 0;
    float xmlDefault = 0;
    float tableDefault = 0; // the schema's default
    float binaryDefault = NotApplied; // binary JSON road, collected fields only
    // Maps an XML enumeration name to its number; null: the text is a number.
    int (*xmlChoice)(const char*) = nullptr;
    const char* jsonText = nullptr; // a string's JSON default when the key is absent
    const char* xmlText = ""; // a string's XML default
    // A size's height when its XML element is absent; NotApplied: xmlDefault.
    float xmlDefaultHeight = NotApplied;
    // The attribute names of the parts; for a Bool, Int or Float, parts[0]
    // names the attribute of the child element `xml` it is read from (an
    // absent element gives xmlDefault, an absent attribute 0).
    std::array<const char*, 3> parts = {};
    std::array<float, 3> partDefaults = {};
    ResourceTypeRule resourceRule = ResourceTypeRule::Serializer;
    // A Bool, Int or Float that XML gives by more than one attribute: its
    // value read from the whole object.
    double (*xmlRead)(const tinyxml2::XMLElement*) = nullptr;
    // Writes a nested row from the XML entry.
    flatbuffers::uoffset_t (*writeNested)(const tinyxml2::XMLElement*, flatbuffers::FlatBufferBuilder*) = nullptr;
};

// A row's spec with each value named where the row is written:
//   Row::size("inner").xml("InnerNodeSize").table(SO::VT_INNERSIZE).jsonDefault(200)
// The factory names the kind and its key on the JSON and binary JSON roads
// (none: the row is not on them); what is not named keeps FieldSpec's default.
class Row {
public:
    static constexpr Row of(FieldKind kind, const char* key = nullptr) { return Row(kind, key); }
    static constexpr Row boolean(const char* key = nullptr) { return Row(FieldKind::Bool, key); }
    static constexpr Row integer(const char* key = nullptr) { return Row(FieldKind::Int, key); }
    static constexpr Row real(const char* key = nullptr) { return Row(FieldKind::Float, key); }
    static constexpr Row texture(const char* key = nullptr) { return Row(FieldKind::Texture, key); }
    static constexpr Row insets(const char* key = nullptr) { return Row(FieldKind::Insets, key); }
    static constexpr Row size(const char* key = nullptr) { return Row(FieldKind::Size, key); }
    static constexpr Row byte(const char* key = nullptr) { return Row(FieldKind::Byte, key); }
    static constexpr Row vector(const char* key = nullptr) { return Row(FieldKind::Vector, key); }
    static constexpr Row string(const char* key = nullptr) { return Row(FieldKind::String, key); }
    static constexpr Row colour(const char* key = nullptr) { return Row(FieldKind::Colour, key); }
    static constexpr Row fontFile(const char* key = nullptr) { return Row(FieldKind::FontFile, key); }
    static constexpr Row textEffects() { return Row(FieldKind::TextEffects, nullptr); }
    static constexpr Row parts() { return Row(FieldKind::Parts, nullptr); }
    static constexpr Row resource() { return Row(FieldKind::Resource, nullptr); }
    // A sub-table or vector of the option table written by `write` from the XML entry.
    static constexpr Row nested(flatbuffers::uoffset_t (*write)(const tinyxml2::XMLElement*,
                                                                flatbuffers::FlatBufferBuilder*))
    {
        Row row(FieldKind::Nested, nullptr);
        row._spec.writeNested = write;
        return row;
    }

    constexpr Row xml(const char* name) const
    {
        return with([&](FieldSpec& s) { s.xml = name; });
    }
    constexpr Row table(flatbuffers::voffset_t slot) const
    {
        return with([&](FieldSpec& s) { s.slot = slot; });
    }
    // Adds to the flags named so far.
    constexpr Row flags(unsigned flags) const
    {
        return with([&](FieldSpec& s) { s.flags |= flags; });
    }
    constexpr Row jsonDefault(float value) const
    {
        return with([&](FieldSpec& s) { s.jsonDefault = value; });
    }
    constexpr Row xmlDefault(float value) const
    {
        return with([&](FieldSpec& s) { s.xmlDefault = value; });
    }
    // A size's XML default when its element is absent.
    constexpr Row xmlDefault(float width, float height) const
    {
        return with([&](FieldSpec& s) {
            s.xmlDefault = width;
            s.xmlDefaultHeight = height;
        });
    }
    constexpr Row tableDefault(float value) const
    {
        return with([&](FieldSpec& s) { s.tableDefault = value; });
    }
    constexpr Row binaryDefault(float value) const
    {
        return with([&](FieldSpec& s) { s.binaryDefault = value; });
    }
    constexpr Row xmlChoice(int (*choice)(const char*)) const
    {
        return with([&](FieldSpec& s) { s.xmlChoice = choice; });
    }
    constexpr Row jsonText(const char* text) const
    {
        return with([&](FieldSpec& s) { s.jsonText = text; });
    }
    constexpr Row xmlText(const char* text) const
    {
        return with([&](FieldSpec& s) { s.xmlText = text; });
    }
    // A Bool, Int or Float read from the attribute `part` of the child element `xml`.
    constexpr Row xmlPart(const char* part) const
    {
        return with([&](FieldSpec& s) { s.parts = {part, nullptr, nullptr}; });
    }
    // A struct of parts: their attribute names and defaults.
    constexpr Row parts(std::array<const char*, 3> names, std::array<float, 3> defaults = {}) const
    {
        return with([&](FieldSpec& s) {
            s.parts = names;
            s.partDefaults = defaults;
        });
    }
    constexpr Row resourceRule(ResourceTypeRule rule) const
    {
        return with([&](FieldSpec& s) { s.resourceRule = rule; });
    }
    constexpr Row xmlRead(double (*read)(const tinyxml2::XMLElement*)) const
    {
        return with([&](FieldSpec& s) { s.xmlRead = read; });
    }

    constexpr operator FieldSpec() const { return _spec; }

private:
    constexpr Row(FieldKind kind, const char* key) : _spec{kind, key} {}

    template <class Set>
    constexpr Row with(const Set& set) const
    {
        Row row = *this;
        set(row._spec);
        return row;
    }

    FieldSpec _spec;
};

// Writes the common widget options of an XML entry (the writer of the nested
// row that holds them; the reader applies them itself).
flatbuffers::uoffset_t writeWidgetOptions(const tinyxml2::XMLElement* objectData,
                                          flatbuffers::FlatBufferBuilder* builder);

// One property as read on any road.
struct FieldValue {
    bool present = false; // the key or table field was there
    bool flag = false;
    int number = 0;
    float real = 0;
    std::string name; // a string, or a texture's or font's resolved name
    int type = 0; // a texture's resource type
    Rect rect;
    Size size;
    Color4B colour;
    Vec2 vector;
    TextEffectOptions effects;
    std::array<double, 3> parts = {};
    const flatbuffers::Table* table = nullptr; // a nested field's option table

    ui::Widget::TextureResType textureType() const { return static_cast<ui::Widget::TextureResType>(type); }
    float part(std::size_t i) const { return static_cast<float>(parts[i]); }
    Vec2 pair() const { return Vec2(part(0), part(1)); }
};

// A font name: the file beside the layout being read when there is one,
// else the name as it is.
std::string fontBesideLayout(const std::string& name);

template <class W>
struct Field {
    FieldSpec spec;
    void (*apply)(W&, const FieldValue&); // null for a grouped row
};

// A kind's group setter: the values of its grouped rows, in row order.
template <class W>
using GroupSetter = void (*)(W&, const FieldValue* values);

// The setter of a texture row.
template <class W, void (W::*Load)(const std::string&, ui::Widget::TextureResType)>
void loadTextureField(W& widget, const FieldValue& value)
{
    (widget.*Load)(value.name, value.textureType());
}

inline const FieldSpec& specOf(const FieldSpec& spec)
{
    return spec;
}

template <class T>
const FieldSpec& specOf(const Field<T>& field)
{
    return field.spec;
}

// The specs of a list of rows (or of specs), for the XML road; `first`,
// when given, ahead of them.
template <class Rows>
std::vector<const FieldSpec*> specsOf(const Rows& rows, const FieldSpec* first = nullptr)
{
    std::vector<const FieldSpec*> specs;
    if (first)
        specs.push_back(first);
    for (const auto& row : rows)
        specs.push_back(&specOf(row));
    return specs;
}

// The XML and option-table roads, which node kinds and plain node readers
// walk too.
struct FieldTableRoad {
    // The value of a field of an option table (textures are loaded apart).
    static FieldValue read(const FieldSpec& spec, const flatbuffers::Table* table);
    // The option table of an XML entry, its nested rows written before it.
    static flatbuffers::Offset<flatbuffers::Table> write(const std::vector<const FieldSpec*>& specs,
                                                         const tinyxml2::XMLElement* objectData,
                                                         flatbuffers::FlatBufferBuilder* builder);

    // Applies the rows of one pass (late: those flagged AfterOptions)
    // through apply(row index, value); a grouped row applies even when
    // absent.
    template <class Rows, class Apply>
    static void applyRows(const Rows& rows, const flatbuffers::Table* table, bool late, const Apply& apply)
    {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const FieldSpec& spec = rows[i].spec;
            if (!spec.slot || (spec.flags & WrittenOnly) || late != ((spec.flags & AfterOptions) != 0))
                continue;
            if (spec.kind == FieldKind::Texture) {
                WidgetReader::loadCheckedTexture(table->GetPointer<const csb::ResourceData*>(spec.slot),
                                                 (spec.flags & FrameFallback) != 0,
                                                 [&](const std::string& path, int type) {
                                                     FieldValue value;
                                                     value.present = true;
                                                     value.name = path;
                                                     value.type = type;
                                                     apply(i, value);
                                                 });
            } else if (const FieldValue value = read(spec, table); value.present || (spec.flags & Grouped)) {
                apply(i, value);
            }
        }
    }

    // Applies the rows a table carries to the target, in row order (rows
    // neither grouped nor applied after common options).
    template <class Rows, class T>
    static void apply(const Rows& rows, T& target, const flatbuffers::Table* table)
    {
        applyRows(rows, table, false, [&](std::size_t i, const FieldValue& value) { rows[i].apply(target, value); });
    }
};

// The roads' walkers that do not depend on the widget kind.
class FieldReaderBase : public WidgetReader {
public:
    // The kind's rows in table order (for tests that walk every row).
    virtual std::vector<FieldSpec> fieldSpecs() const = 0;

protected:
    FieldReaderBase() = default;

    static FieldValue readJson(const FieldSpec& spec, const rapidjson::Value& options);
    // Folds one binary record into the value when its key belongs to the
    // field; false when it does not.
    bool readBinary(const FieldSpec& spec, StudioBinLoader* loader, const stExpBinNode* child, FieldValue& value) const;
    static FieldValue binaryStart(const FieldSpec& spec);
    static bool collectedOnBinaryRoad(const FieldSpec& spec);
};

// A reader whose kind W (created as Made) is wholly described by its field
// table; Options is the kind's option table.
template <class W, class Options, class Made = W>
class FieldWidgetReader : public FieldReaderBase {
public:
    void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) override
    {
        WidgetReader::setPropsFromJsonDictionary(widget, options);
        if (W* w = dynamic_cast<W*>(widget)) {
            std::vector<FieldValue> values(_fields.size());
            for (std::size_t i = 0; i < _fields.size(); ++i)
                if (_fields[i].spec.key)
                    applyField(*w, i, readJson(_fields[i].spec, options), values);
        }
        setColorPropsFromJsonDictionary(widget, options);
    }

    void setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options) override
    {
        if (_binaryRoad.commonPassFirst)
            WidgetReader::setPropsFromBinary(widget, loader, options);
        W* w = dynamic_cast<W*>(widget);
        std::vector<FieldValue> collected;
        for (const Field<W>& field : _fields)
            collected.push_back(binaryStart(field.spec));
        beginBinaryPass(widget);
        forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
            for (std::size_t i = 0; w && i < _fields.size(); ++i)
                if (_fields[i].spec.flags & SharedKey)
                    readBinary(_fields[i].spec, loader, child, collected[i]);
            if (applyCommonBinaryKey(widget, loader, child, true) || !w)
                return;
            for (std::size_t i = 0; i < _fields.size(); ++i) {
                const FieldSpec& spec = _fields[i].spec;
                if (collectedOnBinaryRoad(spec)) {
                    if (readBinary(spec, loader, child, collected[i]))
                        return;
                } else if (FieldValue value; readBinary(spec, loader, child, value)) {
                    applyField(*w, i, value, collected);
                    return;
                }
            }
        });
        auto applyCollected = [&] {
            for (std::size_t i = 0; w && i < _fields.size(); ++i)
                if (collectedOnBinaryRoad(_fields[i].spec) &&
                    (collected[i].present || (_fields[i].spec.flags & Grouped)))
                    applyField(*w, i, collected[i], collected);
        };
        if (!_binaryRoad.collectedLast)
            applyCollected();
        endBinaryPass(widget);
        if (_binaryRoad.collectedLast)
            applyCollected();
    }

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override
    {
        static constexpr FieldSpec common =
            Row::nested(&writeWidgetOptions).table(Options::VT_WIDGETOPTIONS).flags(WrittenOnly);
        return FieldTableRoad::write(specsOf(_fields, &common), objectData, builder);
    }

    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table) override
    {
        W* w = dynamic_cast<W*>(node);
        if (!w || !table)
            return;
        std::vector<FieldValue> values(_fields.size());
        for (bool late : {false, true}) {
            if (late)
                applyCommonOptions(*w, table->GetPointer<const csb::WidgetOptions*>(Options::VT_WIDGETOPTIONS));
            FieldTableRoad::applyRows(_fields, table, late, [&](std::size_t i, const FieldValue& value) {
                applyField(*w, i, value, values);
            });
        }
        if (_tableFinish)
            _tableFinish(*w);
    }

    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override
    {
        return createVerified<Made>(options);
    }

    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override
    {
        return verifyAs<Options>(verifier, options);
    }

    std::vector<FieldSpec> fieldSpecs() const override
    {
        std::vector<FieldSpec> specs;
        for (const Field<W>& field : _fields)
            specs.push_back(field.spec);
        return specs;
    }

protected:
    // How the kind takes the common widget options of its table.
    virtual void applyCommonOptions(W& widget, const csb::WidgetOptions* common)
    {
        applyWidgetOptions(&widget, common);
    }

    // tableFinish: what the option table road does last, if anything;
    // group: the setter of the rows flagged Grouped.
    template <std::size_t N>
    explicit FieldWidgetReader(const Field<W> (&fields)[N], BinaryRoad binaryRoad = {},
                               void (*tableFinish)(W&) = nullptr, GroupSetter<W> group = nullptr)
        : FieldWidgetReader(std::vector<Field<W>>(fields, fields + N), binaryRoad, tableFinish, group)
    {}
    explicit FieldWidgetReader(std::vector<Field<W>> fields, BinaryRoad binaryRoad = {},
                               void (*tableFinish)(W&) = nullptr, GroupSetter<W> group = nullptr)
        : _fields(std::move(fields)), _binaryRoad(binaryRoad), _tableFinish(tableFinish), _group(group)
    {
        for (std::size_t i = 0; i < _fields.size(); ++i)
            if (_fields[i].spec.flags & Grouped) {
                _firstGrouped = std::min(_firstGrouped, i);
                _lastGrouped = i;
            }
    }

private:
    // Applies a row's value; a grouped row's is kept in `values` (one per
    // row), and the group applies at its last row.
    void applyField(W& widget, std::size_t i, const FieldValue& value, std::vector<FieldValue>& values) const
    {
        if (!(_fields[i].spec.flags & Grouped)) {
            _fields[i].apply(widget, value);
            return;
        }
        if (&values[i] != &value)
            values[i] = value;
        if (i == _lastGrouped && _group)
            _group(widget, &values[_firstGrouped]);
    }

    const std::vector<Field<W>> _fields;
    const BinaryRoad _binaryRoad;
    void (*const _tableFinish)(W&);
    const GroupSetter<W> _group;
    std::size_t _firstGrouped = std::numeric_limits<std::size_t>::max();
    std::size_t _lastGrouped = 0;
};

// What a reader made of a field table declares: its one instance.
#define GE_STUDIO_FIELD_READER(Reader)                                                                                 \
public:                                                                                                                \
    static Reader* getInstance();                                                                                      \
    static Ref* createInstance();                                                                                      \
                                                                                                                       \
protected:                                                                                                             \
    Reader();                                                                                                          \
    friend class WidgetReader

} // namespace ge::studio
