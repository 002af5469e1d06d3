#include "engine/editor-support/studio/node-readers/NodeFields.h"

#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"

namespace ge::studio {

CommonOptions nodeOptionsAt(flatbuffers::voffset_t slot, bool first)
{
    return {slot, []() -> NodeReaderProtocol* { return NodeReader::getInstance(); }, first};
}

CommonOptions node3DOptionsAt(flatbuffers::voffset_t slot)
{
    return {slot, []() -> NodeReaderProtocol* { return Node3DReader::getInstance(); }, false};
}

} // namespace ge::studio
