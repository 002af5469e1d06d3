#pragma once
// Reads a studio entry that places an armature: loads its export file, builds
// the armature named after the file and plays (or poses) its movement.
#include "engine/editor-support/studio/StudioArmatureOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

#include <string>

namespace ge::studio {
class Armature;
}

class ArmatureNodeReader : public ge::studio::FieldNodeReader<ArmatureNodeReader, ge::studio::Armature,
                                                              ge::studio::csb::ArmatureNodeOptions> {
public:
    // The file name of a path (after its last "/" or "\") up to its last dot.
    static std::string armatureNameOf(const std::string& path);

protected:
    ArmatureNodeReader();
    friend class ge::studio::SingletonReader<ArmatureNodeReader>;
};
