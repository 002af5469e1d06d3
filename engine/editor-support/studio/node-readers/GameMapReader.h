#pragma once
// Reads a studio entry that places a TMX tile map. A map whose visible layers
// hold no tile of any tileset becomes a plain node with an error label.
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge::studio {

class GameMapReader : public FieldNodeReader<GameMapReader, Node, csb::GameMapOptions> {
public:
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    GameMapReader();
    friend class SingletonReader<GameMapReader>;
};

} // namespace ge::studio
