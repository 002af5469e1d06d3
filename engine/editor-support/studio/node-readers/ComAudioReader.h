#pragma once
// The reader of a layout's sound objects: their editor XML becomes an audio
// option table, and the table becomes a ComAudio component that the layout
// loader attaches to an empty node, which takes the common node options.
// Reached through getInstance, not by class name.
#include "engine/editor-support/studio/ComAudioOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge::studio {

class ComAudio;

// Its kind is the component; the node made for it is the loader's.
class ComAudioReader : public FieldNodeReader<ComAudioReader, ComAudio, csb::ComAudioOptions, Node> {
public:
    // Whether a table read from a verified buffer is a whole audio option table.
    static bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options);

    // Null: the loader makes the node of a sound object itself.
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override { return nullptr; }
    // An autoreleased component with the table's file, loop flag and name.
    ComAudio* createComAudioWithOptions(const flatbuffers::Table* options);

private:
    ComAudioReader();
    friend class SingletonReader<ComAudioReader>;
};

} // namespace ge::studio
