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

// A row of a node kind: named by its XML attribute, element or prefix (none:
// read by xmlRead), not on the old roads, its XML numbers read with all
// their decimals.
constexpr Row nodeRow(FieldKind kind, const char* xml)
{
    return Row::of(kind).xml(xml).flags(AllDecimals);
}

// "BlendFunc": source and destination, (1, 771) when absent.
constexpr Row blendField(flatbuffers::voffset_t slot)
{
    return nodeRow(FieldKind::Parts, "BlendFunc").table(slot).parts({"Src", "Dst"}, {1, 771}).flags(WholeParts);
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
    FieldSpec row = Row::nested(nullptr);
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
