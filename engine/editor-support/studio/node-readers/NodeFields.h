#pragma once
// A node-kind reader declared as data. Node entries come from the editor's
// XML and reach the node through the option table only, so each property is
// one row of the readers' field table with its XML and table columns; the
// common node options nest in the kind's table, written and applied by the
// reader of that part.
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/renderer/RenderTypes.h"

#include <utility>
#include <vector>

namespace ge::studio {

// Rows of node kinds read XML numbers with all their decimals.
constexpr FieldSpec nodeField(FieldKind kind, const char* xml, flatbuffers::voffset_t slot, float xmlDefault = 0,
                              float tableDefault = 0, unsigned flags = 0)
{
    FieldSpec spec{kind, nullptr, xml, slot, flags | AllDecimals};
    spec.xmlDefault = xmlDefault;
    spec.tableDefault = tableDefault;
    return spec;
}

// An Int whose XML text is a name of `choice`'s.
constexpr FieldSpec choiceField(const char* xml, flatbuffers::voffset_t slot, int (*choice)(const char*),
                                unsigned flags = 0)
{
    FieldSpec spec = nodeField(FieldKind::Int, xml, slot, 0, 0, flags);
    spec.xmlChoice = choice;
    return spec;
}

// A Bool, Int or Float read from the attribute `part` of the child element `element`.
constexpr FieldSpec elementField(FieldKind kind, const char* element, const char* part, flatbuffers::voffset_t slot,
                                 float xmlDefault = 0, float tableDefault = 0, unsigned flags = 0)
{
    return withXmlPart(nodeField(kind, element, slot, xmlDefault, tableDefault, flags), part);
}

// A Bool, Int or Float that the XML gives by more than one attribute.
constexpr FieldSpec readField(FieldKind kind, flatbuffers::voffset_t slot, double (*read)(const tinyxml2::XMLElement*),
                              float tableDefault = 0, unsigned flags = 0)
{
    FieldSpec spec = nodeField(kind, nullptr, slot, 0, tableDefault, flags);
    spec.xmlRead = read;
    return spec;
}

constexpr FieldSpec partsField(const char* xml, flatbuffers::voffset_t slot, std::array<const char*, 3> parts,
                               std::array<float, 3> defaults = {}, unsigned flags = 0)
{
    return withParts(nodeField(FieldKind::Parts, xml, slot, 0, 0, flags), parts, defaults);
}

constexpr FieldSpec resourceField(const char* xml, flatbuffers::voffset_t slot, ResourceTypeRule rule,
                                  unsigned flags = 0)
{
    FieldSpec spec = nodeField(FieldKind::Resource, xml, slot, 0, 0, flags);
    spec.resourceRule = rule;
    return spec;
}

// "BlendFunc": source and destination, (1, 771) when absent.
constexpr FieldSpec blendField(flatbuffers::voffset_t slot)
{
    return partsField("BlendFunc", slot, {"Src", "Dst"}, {1, 771}, WholeParts);
}

// The table's whole numbers, taken as unsigned the way they are stored.
inline BlendFunc blendOf(const FieldValue& value)
{
    return BlendFunc{static_cast<std::uint32_t>(static_cast<std::int32_t>(value.parts[0])),
                     static_cast<std::uint32_t>(static_cast<std::int32_t>(value.parts[1]))};
}

// The reader of the common part a kind's table nests, and when it applies.
struct CommonOptions {
    // The nested row that holds it, written with the kind's table (slot 0:
    // the kind has none).
    FieldSpec row{FieldKind::Nested, nullptr, nullptr, 0};
    NodeReaderProtocol* (*reader)() = nullptr;
    // Before the kind's own rows; otherwise after them and the kind's last step.
    bool first = false;
};

// The common node options (name, transform, colour...) at `slot`.
CommonOptions nodeOptionsAt(flatbuffers::voffset_t slot, bool first = false);
// A 3D node's options (its transform and common part) at `slot`.
CommonOptions node3DOptionsAt(flatbuffers::voffset_t slot);

// A reader of the node kind N, made as Made, whose table is Options.
template <class Self, class N, class Options, class Made = N>
class FieldNodeReader : public SingletonReader<Self> {
public:
    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override
    {
        return FieldTableRoad::write(specsOf(_fields, _common.row.slot ? &_common.row : nullptr), objectData, builder);
    }

    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table) override
    {
        if (!node || !table)
            return;
        if (_common.first)
            applyCommon(node, table);
        if (N* target = dynamic_cast<N*>(node)) {
            FieldTableRoad::apply(_fields, *target, table);
            if (_lastStep)
                _lastStep(*target, *reinterpret_cast<const Options*>(table));
        }
        if (!_common.first)
            applyCommon(node, table);
    }

    Node* createNodeWithFlatBuffers(const flatbuffers::Table* table) override
    {
        if (!verifiedOptions<Options>(table))
            return nullptr;
        Made* node = Made::create();
        if (node)
            setPropsWithFlatBuffers(node, table);
        return node;
    }

protected:
    // lastStep: what the table road does after the rows, if anything.
    template <std::size_t Count>
    FieldNodeReader(const Field<N> (&fields)[Count], CommonOptions common = {},
                    void (*lastStep)(N&, const Options&) = nullptr)
        : _fields(fields, fields + Count), _common(common), _lastStep(lastStep)
    {}
    explicit FieldNodeReader(std::vector<Field<N>> fields, CommonOptions common = {},
                             void (*lastStep)(N&, const Options&) = nullptr)
        : _fields(std::move(fields)), _common(common), _lastStep(lastStep)
    {}
    explicit FieldNodeReader(CommonOptions common, void (*lastStep)(N&, const Options&) = nullptr)
        : _common(common), _lastStep(lastStep)
    {}

    const std::vector<Field<N>>& fields() const { return _fields; }

private:
    void applyCommon(Node* node, const flatbuffers::Table* table)
    {
        if (_common.row.slot)
            if (const auto* common = table->GetPointer<const flatbuffers::Table*>(_common.row.slot))
                _common.reader()->setPropsWithFlatBuffers(node, common);
    }

    const std::vector<Field<N>> _fields;
    const CommonOptions _common;
    void (*const _lastStep)(N&, const Options&);
};

} // namespace ge::studio
