/*
 * Supplies the nested common parts that node kinds put in their tables, pairing the row that
 * writes a part with the reader that applies it. Both are held as functions, so a reader is
 * fetched on use, not while another is being constructed.
 */
#include "engine/editor-support/studio/node-readers/NodeFields.h"

#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"

namespace ge::studio {

namespace {

// The reader of a common part and the writer of its row.
template <class Reader>
NodeReaderProtocol* readerOf()
{
    return Reader::getInstance();
}

template <class Reader>
flatbuffers::uoffset_t writeOptionsOf(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return Reader::getInstance()->createOptionsWithFlatBuffers(objectData, builder).o;
}

} // namespace

CommonOptions nodeOptionsAt(flatbuffers::voffset_t slot, bool first)
{
    return {Row::nested(&writeOptionsOf<NodeReader>).table(slot).flags(WrittenOnly), &readerOf<NodeReader>, first};
}

// Applies after the kind's own rows, and brings the common node options nested inside it.
CommonOptions node3DOptionsAt(flatbuffers::voffset_t slot)
{
    return {Row::nested(&writeOptionsOf<Node3DReader>).table(slot).flags(WrittenOnly), &readerOf<Node3DReader>, false};
}

} // namespace ge::studio
