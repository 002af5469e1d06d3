#pragma once
// Readers of timeline bones and of the skeleton at their root: both entries
// carry the bone options (debug-draw length, blend function).
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/node-readers/NodeFields.h"

namespace ge::studio::timeline {
class BoneNode;
class SkeletonNode;
} // namespace ge::studio::timeline

class BoneNodeReader : public ge::studio::FieldNodeReader<BoneNodeReader, ge::studio::timeline::BoneNode,
                                                          ge::studio::csb::BoneNodeOptions> {
protected:
    BoneNodeReader();
    friend class ge::studio::SingletonReader<BoneNodeReader>;
};

class SkeletonNodeReader
    : public ge::studio::FieldNodeReader<SkeletonNodeReader, ge::studio::timeline::BoneNode,
                                         ge::studio::csb::BoneNodeOptions, ge::studio::timeline::SkeletonNode> {
protected:
    SkeletonNodeReader();
    friend class ge::studio::SingletonReader<SkeletonNodeReader>;
};
