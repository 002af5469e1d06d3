#pragma once
// Reads the properties every node of a studio layout has (name, transform,
// colour, tag, the timeline's action tag, relative layout). It writes and
// applies the common table of the other node-kind readers, and builds a plain
// node for the class "Node".
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/foundation/Ref.h"

namespace ge::studio {

class NodeReader : public Ref, public NodeReaderProtocol {
public:
    static NodeReader* getInstance();
    static Ref* createInstance();

    // Writes a WidgetOptions table.
    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override;
    // options is a WidgetOptions table.
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
};

} // namespace ge::studio
