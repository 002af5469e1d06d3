#pragma once
// Reads a studio entry that places a TMX tile map. A map whose visible layers
// hold no tile of any tileset becomes a plain node with an error label.
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

namespace ge::studio {

class GameMapReader : public SingletonReader<GameMapReader> {
public:
    GE_STUDIO_READER_OPERATIONS;
};

} // namespace ge::studio
