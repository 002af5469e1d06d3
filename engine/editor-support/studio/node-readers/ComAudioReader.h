#pragma once
// The reader of a layout's sound objects: their editor XML becomes an audio
// option table, and the table becomes a ComAudio component that the layout
// loader attaches to an empty node. Reached through getInstance, not by class
// name.
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/foundation/Ref.h"

namespace ge::studio {

class ComAudio;

class ComAudioReader : public Ref, public NodeReaderProtocol {
public:
    // Created on first use; lives until the process ends.
    static ComAudioReader* getInstance();
    // Whether a table read from a verified buffer is a whole audio option table.
    static bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options);

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override;
    // Applies the node options through the node reader.
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;
    // Null: the loader makes the node of a sound object itself.
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override { return nullptr; }
    // An autoreleased component with the table's file, loop flag and name.
    ComAudio* createComAudioWithOptions(const flatbuffers::Table* options);

private:
    ComAudioReader() = default;
};

} // namespace ge::studio
