#pragma once
// What every reader of a node entry in a studio layout offers: writing the
// entry's option table from an editor XML element, applying a table to a
// node, and creating the node from a table. Readers are found by class name
// through the object factory and cast to this interface.
#include <flatbuffers/flatbuffers.h>

namespace tinyxml2 {
class XMLElement;
}

namespace ge {
class Node;
}

namespace ge::studio {

class NodeReaderProtocol {
public:
    virtual ~NodeReaderProtocol() = default;

    virtual flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) = 0;
    // The table has been verified as the reader's own option table.
    virtual void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) = 0;
    // An autoreleased node, or null.
    virtual Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) = 0;
};

} // namespace ge::studio
