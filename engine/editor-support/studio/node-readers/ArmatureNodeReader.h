#pragma once
// Reads a studio entry that places an armature: loads its export file, builds
// the armature named after the file and plays (or poses) its movement.
#include <string>

#include "engine/editor-support/studio/node-readers/ReaderSupport.h"

class ArmatureNodeReader : public ge::studio::SingletonReader<ArmatureNodeReader> {
public:
    using Node = ge::Node;
    GE_STUDIO_READER_OPERATIONS;

    // The file name of a path (after its last "/" or "\") up to its last dot.
    static std::string armatureNameOf(const std::string& path);
};
